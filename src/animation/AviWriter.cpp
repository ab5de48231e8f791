/*
 * Builds an AVI file with one video stream in memory and writes it to disk at the end. The
 * constructor checks the format and lays down the headers, with zeros where sizes and frame counts
 * are not yet known. AddFrame appends each sample and notes its place for the index. Finish
 * appends the index, fills in the zeros through the remembered offsets and commits the file. It is
 * to be called once, after the last frame, since it adds an index each time.
 */
#include "animation/AviWriter.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/dib/Dib.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <optional>

namespace tessaly {
namespace {

// This and kStrhSize must equal the bytes that WriteHeaders puts out for each header; for avih
// that is 14 fields of 4 bytes.
constexpr std::uint32_t kAvihSize = 56;
constexpr std::uint32_t kStrhSize = 56;
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint64_t kRiffLimit = std::numeric_limits<std::uint32_t>::max();

// Little-endian appends to the file's bytes.
class Out {
public:
    explicit Out(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void FourCC(const char (&code)[5]) { bytes_.insert(bytes_.end(), code, code + 4); }
    void U16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Chunk data is padded to an even length.
    void PadToEven() {
        // Testing the size of the whole file is enough, because every chunk starts at an even
        // offset.
        if (bytes_.size() % 2 != 0)
            bytes_.push_back(0);
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t>& bytes_;
};

// The room a chunk's data takes with its pad byte: 5 gives 6, and 6 stays 6.
std::uint32_t Padded(std::size_t size) {
    return static_cast<std::uint32_t>(size + size % 2);
}

} // namespace

AviWriter::AviWriter(const std::filesystem::path& file_name, const AviStreamInfo& info,
                     std::span<const std::uint8_t> format, std::size_t expected_frames,
                     OutputMode mode)
    : file_name_(file_name), mode_(mode), info_(info) {
    const std::optional<BitmapInfoHeader> header = BitmapInfoHeader::Read(format);
    if (!header || header->biSize < BitmapInfoHeader::kSize || format.size() < header->biSize)
        throw Error("the stream format is no DIB header", file_name);
    // WriteHeaders divides by both values, so neither may be 0.
    if (info.rate == 0 || info.scale == 0)
        throw Error("the stream has no frame rate", file_name);
    width_ = header->biWidth;
    height_ = header->biHeight;
    // An estimate that spares regrowing the buffer: 256 bytes for the headers, and per frame 8 for
    // the chunk header and 16 for the index entry. It sets no limit on the frames added.
    const std::uint64_t expected =
        format.size() + 256 + expected_frames * (std::uint64_t{info.suggested_buffer_size} + 24);
    bytes_.reserve(static_cast<std::size_t>(std::min(expected, kRiffLimit)));
    index_.reserve(expected_frames);
    WriteHeaders(format);
}

void AviWriter::WriteHeaders(std::span<const std::uint8_t> format) {
    const std::uint32_t format_size = static_cast<std::uint32_t>(format.size());
    // A list's size counts its 4-byte type and its chunks with their 8-byte headers. A format of
    // 40 bytes gives 4 + 64 + 48 = 116 here and 4 + 64 + 124 = 192 for hdrl.
    const std::uint32_t strl_size = 4 + (8 + kStrhSize) + (8 + Padded(format_size));
    const std::uint32_t hdrl_size = 4 + (8 + kAvihSize) + (8 + strl_size);

    Out c(bytes_);
    c.FourCC("RIFF");
    c.U32(0); // patched by Finish
    c.FourCC("AVI ");

    c.FourCC("LIST");
    c.U32(hdrl_size);
    c.FourCC("hdrl");

    c.FourCC("avih");
    c.U32(kAvihSize);
    avih_at_ = c.Size();
    // A rate of 25 with scale 1 gives 40000 microseconds per frame.
    const std::uint64_t us_per_frame = 1000000ull * info_.scale / info_.rate;
    c.U32(static_cast<std::uint32_t>(us_per_frame));
    const std::uint64_t bytes_per_second =
        std::uint64_t{info_.suggested_buffer_size} * info_.rate / info_.scale;
    c.U32(static_cast<std::uint32_t>(std::min(bytes_per_second, kRiffLimit)));
    c.U32(0); // dwPaddingGranularity
    c.U32(kAvifHasIndex);
    c.U32(0); // dwTotalFrames, patched by Finish
    c.U32(0); // dwInitialFrames
    c.U32(1); // dwStreams
    c.U32(info_.suggested_buffer_size);
    c.U32(static_cast<std::uint32_t>(width_));
    c.U32(static_cast<std::uint32_t>(height_));
    for (int i = 0; i < 4; ++i)
        c.U32(0); // dwReserved

    c.FourCC("LIST");
    c.U32(strl_size);
    c.FourCC("strl");

    c.FourCC("strh");
    c.U32(kStrhSize);
    strh_at_ = c.Size();
    c.FourCC("vids");
    c.U32(0); // fccHandler: no compressor
    c.U32(0); // dwFlags
    c.U16(0); // wPriority
    c.U16(0); // wLanguage
    c.U32(0); // dwInitialFrames
    c.U32(info_.scale);
    c.U32(info_.rate);
    c.U32(0); // dwStart
    c.U32(0); // dwLength, patched by Finish
    c.U32(info_.suggested_buffer_size);
    c.U32(0); // dwQuality
    c.U32(0); // dwSampleSize: samples of varying size, one frame each
    c.U16(0); // rcFrame left, top, right, bottom
    c.U16(0);
    c.U16(static_cast<std::uint16_t>(info_.frame_right));
    c.U16(static_cast<std::uint16_t>(info_.frame_bottom));

    c.FourCC("strf");
    // The size leaves out the pad byte that may follow, whereas strl_size includes it.
    c.U32(format_size);
    c.Bytes(format);
    c.PadToEven();

    movi_list_at_ = c.Size();
    c.FourCC("LIST");
    c.U32(0); // patched by Finish
    c.FourCC("movi");
}

void AviWriter::AddFrame(std::span<const std::uint8_t> sample) {
    // The whole file, with this sample and an index entry for every sample, must stay within
    // the 32-bit sizes of RIFF.
    const std::uint64_t after = std::uint64_t{bytes_.size()} + 8 + Padded(sample.size()) + 8 +
                                16 * (std::uint64_t{index_.size()} + 1);
    if (after > kRiffLimit)
        throw Error(ErrorKind::OutputTooLarge,
                    fmt::format("Could not add frame ({}: the file would exceed 4 GiB)",
                                file_name_.string()));
    try {
        Out c(bytes_);
        // Index offsets count from the word "movi", 8 bytes into its list, so the first frame's
        // offset is 4.
        const std::size_t offset = c.Size() - (movi_list_at_ + 8);
        c.FourCC("00db");
        c.U32(static_cast<std::uint32_t>(sample.size()));
        c.Bytes(sample);
        c.PadToEven();
        index_.push_back(
            {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(sample.size())});
    } catch (const std::bad_alloc&) {
        throw Error(fmt::format("Could not add frame ({}: out of memory)", file_name_.string()));
    }
}

void AviWriter::Finish() {
    // Taken before the index is appended, because idx1 follows the movi list and must not count in
    // its size.
    const std::size_t movi_end = bytes_.size();
    Out c(bytes_);
    c.FourCC("idx1");
    c.U32(static_cast<std::uint32_t>(16 * index_.size()));
    for (const IndexEntry& entry : index_) {
        c.FourCC("00db");
        c.U32(kKeyFrame);
        c.U32(entry.offset);
        c.U32(entry.size);
    }
    // RIFF sizes leave out the 8 bytes of the name and the size field itself.
    put_u32(bytes_.data() + 4, static_cast<std::uint32_t>(bytes_.size() - 8));
    put_u32(bytes_.data() + movi_list_at_ + 4,
            static_cast<std::uint32_t>(movi_end - movi_list_at_ - 8));
    // The frame count lies 16 bytes into avih, after four 4-byte fields, and 32 bytes into strh.
    // Adding or moving a header field means changing these offsets too.
    put_u32(bytes_.data() + avih_at_ + 16, FrameCount());
    put_u32(bytes_.data() + strh_at_ + 32, FrameCount());
    // The output file is opened only now, so a failure while frames are being added does not touch
    // the disk.
    OutputFile file(file_name_, {mode_});
    file.write(bytes_);
    file.commit();
}

} // namespace tessaly
