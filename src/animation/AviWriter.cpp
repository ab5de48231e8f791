#include "animation/AviWriter.h"

#include "decode/ByteReader.h"
#include "decode/Error.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessaly {
namespace {

constexpr std::uint32_t kAvihSize = 56;
constexpr std::uint32_t kStrhSize = 56;
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint64_t kRiffLimit = std::numeric_limits<std::uint32_t>::max();

// Little-endian bytes of the file's chunks, built up in order.
class Chunk {
public:
    void FourCC(const char (&code)[5]) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(code[i]));
    }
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
    void PadToEven() {
        if (bytes_.size() % 2 != 0)
            bytes_.push_back(0);
    }
    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> View() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

std::uint32_t Padded(std::size_t size) {
    return static_cast<std::uint32_t>(size + size % 2);
}

std::array<std::uint8_t, 4> Le32(std::uint32_t v) {
    std::array<std::uint8_t, 4> bytes{};
    put_u32(bytes.data(), v);
    return bytes;
}

} // namespace

AviWriter::AviWriter(const std::filesystem::path& file_name, const AviStreamInfo& info,
                     std::span<const std::uint8_t> format)
    : file_(file_name), info_(info) {
    ByteReader reader(format);
    std::uint32_t header_size = 0, width = 0, height = 0;
    if (!reader.try_u32(header_size) || !reader.try_u32(width) || !reader.try_u32(height) ||
        header_size < 40 || format.size() < header_size)
        throw Error(file_name.string() + ": the stream format is no DIB header");
    if (info.rate == 0 || info.scale == 0)
        throw Error(file_name.string() + ": the stream has no frame rate");
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    WriteHeaders(format);
}

void AviWriter::WriteHeaders(std::span<const std::uint8_t> format) {
    const std::uint32_t format_size = static_cast<std::uint32_t>(format.size());
    const std::uint32_t strl_size = 4 + (8 + kStrhSize) + (8 + Padded(format_size));
    const std::uint32_t hdrl_size = 4 + (8 + kAvihSize) + (8 + strl_size);

    Chunk c;
    c.FourCC("RIFF");
    c.U32(0); // patched by Finish
    c.FourCC("AVI ");

    c.FourCC("LIST");
    c.U32(hdrl_size);
    c.FourCC("hdrl");

    c.FourCC("avih");
    c.U32(kAvihSize);
    avih_at_ = c.Size();
    const std::uint64_t us_per_frame = 1000000ull * info_.scale / info_.rate;
    c.U32(static_cast<std::uint32_t>(us_per_frame));
    const std::uint64_t bytes_per_second =
        std::uint64_t{info_.suggested_buffer_size} * info_.rate / info_.scale;
    c.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_per_second, kRiffLimit)));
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
    c.U32(format_size);
    c.Bytes(format);
    c.PadToEven();

    movi_list_at_ = c.Size();
    c.FourCC("LIST");
    c.U32(0); // patched by Finish
    c.FourCC("movi");

    file_.Write(c.View());
}

void AviWriter::AddFrame(std::span<const std::uint8_t> sample) {
    try {
        // The whole file, with this sample and an index entry for every sample, must stay
        // within the 32-bit sizes of RIFF.
        const std::uint64_t after =
            file_.Size() + 8 + Padded(sample.size()) + 8 + 16 * (std::uint64_t{index_.size()} + 1);
        if (after > kRiffLimit)
            throw Error(file_.Path().string() + ": the file would exceed 4 GiB");
        const std::uint64_t offset = file_.Size() - (movi_list_at_ + 8);
        Chunk c;
        c.FourCC("00db");
        c.U32(static_cast<std::uint32_t>(sample.size()));
        file_.Write(c.View());
        file_.Write(sample);
        if (sample.size() % 2 != 0) {
            const std::uint8_t pad = 0;
            file_.Write({&pad, 1});
        }
        index_.push_back(
            {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(sample.size())});
    } catch (const Error& error) {
        throw Error(std::string("Could not add frame (") + error.what() + ")");
    }
}

void AviWriter::Finish() {
    const std::uint64_t movi_end = file_.Size();
    Chunk c;
    c.FourCC("idx1");
    c.U32(static_cast<std::uint32_t>(16 * index_.size()));
    for (const IndexEntry& entry : index_) {
        c.FourCC("00db");
        c.U32(kKeyFrame);
        c.U32(entry.offset);
        c.U32(entry.size);
    }
    file_.Write(c.View());

    const std::uint32_t frames = FrameCount();
    file_.WriteAt(4, Le32(static_cast<std::uint32_t>(file_.Size() - 8)));
    file_.WriteAt(movi_list_at_ + 4,
                  Le32(static_cast<std::uint32_t>(movi_end - movi_list_at_ - 8)));
    file_.WriteAt(avih_at_ + 16, Le32(frames));
    file_.WriteAt(strh_at_ + 32, Le32(frames));
    file_.Commit();
}

} // namespace tessaly
