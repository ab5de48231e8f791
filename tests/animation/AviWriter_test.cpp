// The AVI and BMP files of the animation box, read back by outside readers: ffprobe and
// ffmpeg for the AVI files, stb_image for the BMP files, and a plain RIFF walk for the header
// fields no reader reports.
#include "animation/AnimationModel.h"
#include "animation/AviWriter.h"
#include "animation/ColourMap.h"
#include "archive/ArchiveReader.h"
#include "base/ByteReader.h"
#include "base/Error.h"
#include "support/AnimationFrames.h"
#include "support/ErrorMessage.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::FrameListOf;
using test::PalettedFrame;
using test::TempDir;

using Rgb = std::vector<std::uint8_t>; // R, G, B per pixel, rows top-down

// Runs a shell command and gives its standard output; the exit status goes to `status`.
std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    // The deleter closes the pipe if appending to the string throws. When popen fails the function
    // returns an empty string and leaves `status` as the caller set it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    char buffer[65536];
    std::size_t n = 0;
    // Appending by count keeps zero bytes, which raw video output is full of.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    // The pipe is released first so that pclose runs once, here, where its result can be read.
    // That result is a wait status: it is 0 when the command exits with 0, but otherwise it is not
    // the plain exit code.
    const int rc = ::pclose(pipe.release());
    if (status != nullptr)
        *status = rc;
    return out;
}

// Single quotes keep the shell from splitting or expanding the path. The path itself must not
// contain a single quote.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Gives the expected pixels in the byte order that ffmpeg's rgb24 and stb_image use, so the tests
// can compare whole frames with ==.
Rgb RgbOf(const Bitmap& b) {
    Rgb rgb;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x * b.bytes_per_pixel());
            // An 8-bit pixel is looked up in the bitmap's own palette. Deeper pixels are stored B,
            // G, R and are turned round here; the fourth byte of a 32-bit pixel is ignored.
            if (b.bits == 8) {
                const PaletteEntry& e = b.palette[*p];
                rgb.insert(rgb.end(), {e.r, e.g, e.b});
            } else {
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    return rgb;
}

// The reference pictures of the three animation frames as 8-bit frames on one palette built
// from the colours they use.
std::vector<Bitmap> FixtureFrames() {
    std::vector<Rgb> pictures;
    int width = 0, height = 0;
    for (const char* name : {"008_ANIM1.png", "009_ANIM2.png", "010_ANIM3.png"}) {
        const fs::path path = test::FixturePath(std::string("reference/png/FIXA_ALD/") + name);
        int channels = 0;
        // The last argument makes stb_image deliver three bytes per pixel whatever the PNG holds.
        // The smart pointer frees the buffer on the early return as well.
        std::unique_ptr<stbi_uc, void (*)(void*)> data(
            stbi_load(path.c_str(), &width, &height, &channels, 3), stbi_image_free);
        // ASSERT macros need a function that returns void, so a picture that fails to load is
        // reported with EXPECT and an empty list goes back. The caller then stops on its count of
        // three.
        EXPECT_TRUE(data) << path;
        if (!data)
            return {};
        pictures.emplace_back(data.get(), data.get() + width * height * 3);
    }
    // Colours are numbered in the order they first appear over all three pictures, under the key R
    // << 16 | G << 8 | B. One shared table is what lets the frames form an 8-bit stream.
    std::map<std::uint32_t, std::uint8_t> index_of;
    std::array<PaletteEntry, 256> palette{};
    for (const Rgb& rgb : pictures)
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            const std::uint32_t key = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
            if (!index_of.contains(key)) {
                const std::size_t n = index_of.size();
                // An index is one byte, so the three pictures together may use at most 256
                // colours.
                EXPECT_LT(n, 256u);
                palette[n] = {rgb[i], rgb[i + 1], rgb[i + 2]};
                index_of[key] = static_cast<std::uint8_t>(n);
            }
        }
    std::vector<Bitmap> frames;
    for (const Rgb& rgb : pictures) {
        Bitmap b;
        // The width and height are those of the picture loaded last, so the three pictures have to
        // be of one size.
        b.reset(width, height, 8);
        b.palette = palette;
        // Byte i of the picture belongs to pixel i / 3, counted as one run; this relies on bitmap
        // rows that follow each other without padding.
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            b.pixels[i / 3] = index_of[(rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]];
        frames.push_back(b);
    }
    return frames;
}

// ffprobe's view of the first stream. The rate stays the fraction that ffprobe prints, such as
// "7/1", so no rounding gets into the comparison.
struct Probe {
    int streams = 0;
    std::string codec;
    std::string pix_fmt;
    int width = 0;
    int height = 0;
    int frames = 0;
    std::string rate;
};

Probe ProbeFile(const fs::path& file) {
    int status = 0;
    // -count_frames makes ffprobe go through the stream and fill nb_read_frames, so the number
    // comes from the samples found and not from a header. The log level keeps everything but
    // errors quiet.
    const std::string out =
        Run("ffprobe -v error -count_frames -show_streams -show_format -of json " + Quoted(file),
            &status);
    EXPECT_EQ(status, 0) << out;
    // Output that is not JSON throws here, which GoogleTest reports as a failure of the running
    // test.
    const nlohmann::json j = nlohmann::json::parse(out);
    Probe p;
    p.streams = j["format"]["nb_streams"].get<int>();
    const auto& s = j["streams"][0];
    p.codec = s["codec_name"].get<std::string>();
    p.pix_fmt = s["pix_fmt"].get<std::string>();
    p.width = s["width"].get<int>();
    p.height = s["height"].get<int>();
    // ffprobe writes this count as a JSON string, hence the conversion.
    p.frames = std::stoi(s["nb_read_frames"].get<std::string>());
    p.rate = s["r_frame_rate"].get<std::string>();
    return p;
}

// Every frame of the file as ffmpeg decodes it to RGB.
std::vector<Rgb> DecodeFrames(const fs::path& file, int width, int height) {
    int status = 0;
    const std::string out =
        Run("ffmpeg -v error -i " + Quoted(file) + " -f rawvideo -pix_fmt rgb24 -", &status);
    EXPECT_EQ(status, 0);
    // The raw output has no headers or separators, so only the size tells where a frame ends: 30 x
    // 20 pixels take 1800 bytes.
    const std::size_t frame_size = static_cast<std::size_t>(width * height * 3);
    std::vector<Rgb> frames;
    for (std::size_t at = 0; at + frame_size <= out.size(); at += frame_size)
        frames.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(at),
                            out.begin() + static_cast<std::ptrdiff_t>(at + frame_size));
    // The loop takes whole frames only; bytes left over mean that the size passed in does not fit
    // the stream.
    EXPECT_EQ(out.size() % frame_size, 0u);
    return frames;
}

// The fields of the file that no reader reports, found by walking its chunks.
struct AviFields {
    std::string riff_type;
    std::uint32_t riff_size = 0;
    std::uint64_t file_size = 0;
    std::uint32_t total_frames = 0;
    std::string fcc_type;
    // Fields that should be 0 in a good file start at 99 here, so that a stream header that was
    // never found fails the comparison.
    std::uint32_t fcc_handler = 99;
    std::uint32_t scale = 0, rate = 0, length = 0, buffer_size = 0, quality = 99, sample_size = 99;
    std::uint32_t flags = 99;
    std::array<std::uint16_t, 4> frame{};
    std::vector<std::uint8_t> format;
    // sample_ids and sample_sizes grow together, one entry for each sample chunk in file order.
    // The index vectors do the same for the entries of idx1.
    std::vector<std::string> sample_ids;
    std::vector<std::uint32_t> sample_sizes;
    std::vector<std::uint32_t> index_flags;
    std::vector<std::uint32_t> index_sizes;
    // This stays true when the file has no index or too short a one. The tests that check it
    // therefore also compare index_flags with the expected number of samples.
    bool index_offsets_match = true;
};

// Gives an empty string when fewer than four bytes are left; that matches no chunk name, so
// callers need no check of their own.
std::string FourCC(ByteReader& r) {
    std::span<const std::uint8_t> b;
    if (!r.try_bytes(4, b))
        return "";
    return std::string(b.begin(), b.end());
}

// Walks the file as one flat sequence of chunks. Lists are entered and not skipped, so headers,
// samples and index all pass through the same loop however deep they are nested.
AviFields WalkAvi(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
    AviFields f;
    f.file_size = bytes.size();
    ByteReader r(bytes);
    EXPECT_EQ(FourCC(r), "RIFF");
    f.riff_size = r.u32();
    f.riff_type = FourCC(r);
    std::size_t movi_at = 0;
    // The true places of the samples, collected on the way through the movie data and compared
    // with idx1, which comes after it.
    std::vector<std::size_t> sample_offsets;
    // Into every list, past every other chunk.
    while (!r.at_end() && !r.overrun()) {
        const std::string id = FourCC(r);
        const std::uint32_t size = r.u32();
        const std::size_t data_at = r.position();
        if (id == "LIST") {
            const std::string type = FourCC(r);
            // Index offsets count from the word "movi" itself, not from the start of the list or
            // of the file, so the position of that word is kept.
            if (type == "movi")
                movi_at = data_at;
            // Only the list's type has been read, so the next round starts at the first chunk
            // inside the list.
            continue;
        }
        const std::span<const std::uint8_t> all(bytes);
        // The chunk's own reader ends at the end of the file even if the stored size claims more.
        ByteReader c{all.subspan(data_at, std::min<std::size_t>(size, bytes.size() - data_at))};
        if (id == "avih") {
            // Four 32-bit fields come before the frame count in the main header.
            c.seek(16);
            f.total_frames = c.u32();
        } else if (id == "strh") {
            // The stream header is read strictly in order. The fields without a use are still
            // read, because dropping one would shift everything after it.
            f.fcc_type = FourCC(c);
            f.fcc_handler = c.u32();
            f.flags = c.u32();
            c.u32(); // priority, language
            c.u32(); // initial frames
            f.scale = c.u32();
            f.rate = c.u32();
            c.u32(); // start
            f.length = c.u32();
            f.buffer_size = c.u32();
            f.quality = c.u32();
            f.sample_size = c.u32();
            for (auto& v : f.frame)
                v = c.u16();
        } else if (id == "strf") {
            f.format.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data_at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(data_at + size));
        } else if (id == "00db" || id == "00dc") {
            f.sample_ids.push_back(id);
            f.sample_sizes.push_back(size);
            // An offset points at the sample's chunk header, eight bytes before its data. The
            // first sample directly after the word "movi" gets 4; if it holds 640 bytes, the next
            // one gets 4 + 8 + 640 = 652.
            sample_offsets.push_back(data_at - 8 - movi_at);
        } else if (id == "idx1") {
            // An index entry takes 16 bytes: chunk name, flags, offset and size.
            for (std::size_t n = 0; n < size / 16; ++n) {
                EXPECT_EQ(FourCC(c), "00db");
                f.index_flags.push_back(c.u32());
                const std::uint32_t offset = c.u32();
                f.index_sizes.push_back(c.u32());
                // The first test catches an index with more entries than there are samples and
                // keeps the second from reading past the vector.
                if (n >= sample_offsets.size() || sample_offsets[n] != offset)
                    f.index_offsets_match = false;
            }
        }
        // Chunks start at even positions, so an odd size is followed by one byte that the size
        // does not count: data of 5 bytes moves the walk by 6.
        r.seek(data_at + size + size % 2);
    }
    return f;
}

struct Saved {
    TempDir dir;
    fs::path file;
};

// 10 pattern frames of 30 × 20 in a box with the given range and rate, saved as an AVI file.
void SaveRange(const fs::path& file, int count, int top, int end, int rate, int width = 30,
               int height = 20) {
    std::vector<Bitmap> frames;
    // The frame number goes into the pattern and the last argument is the same for each frame, so
    // a test can rebuild frame k with the same call and compare it with the decoded sample.
    for (int k = 0; k < count; ++k)
        frames.push_back(PalettedFrame(width, height, k, 5));
    const FrameList list = FrameListOf(frames);
    AnimationModel box;
    box.SetFrames(&list);
    box.SetTopIndex(top);
    box.SetEndIndex(end);
    box.SetFrameRate(rate);
    box.SaveToAVI(file);
}

TEST(SaveToAVI, SamplesFollowThePlayingRange) {
    struct Case {
        std::string name;
        int top;
        int end;
        std::vector<int> want; // the frames of samples 0, 1, …
    };
    // With ten frames a plain range has end - top + 1 samples. A range whose top lies past its end
    // runs to frame 9 and goes on from frame 0: top 7 and end 2 give 3 + 3 = 6.
    const Case cases[] = {
        {"wrapped range", 7, 2, {7, 8, 9, 0, 1, 2}},
        {"plain range", 2, 5, {2, 3, 4, 5}},
        {"one frame", 4, 4, {4}},
        {"all frames", 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"wrapped from the last frame", 9, 0, {9, 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / "range.avi";
        SaveRange(file, 10, c.top, c.end, 7);

        const Probe p = ProbeFile(file);
        EXPECT_EQ(p.streams, 1) << c.name;
        EXPECT_EQ(p.codec, "rawvideo") << c.name;
        EXPECT_EQ(p.pix_fmt, "pal8") << c.name;
        EXPECT_EQ(p.width, 30) << c.name;
        EXPECT_EQ(p.height, 20) << c.name;
        EXPECT_EQ(p.frames, static_cast<int>(c.want.size())) << c.name;
        EXPECT_EQ(p.rate, "7/1") << c.name;

        const std::vector<Rgb> decoded = DecodeFrames(file, 30, 20);
        // The counts must agree before the loop uses n for both the decoded frames and the wanted
        // ones.
        ASSERT_EQ(decoded.size(), c.want.size()) << c.name;
        for (std::size_t n = 0; n < decoded.size(); ++n)
            EXPECT_TRUE(decoded[n] == RgbOf(PalettedFrame(30, 20, c.want[n], 5)))
                << c.name << ": sample " << n << " is not frame " << c.want[n];

        const AviFields f = WalkAvi(file);
        // The number of frames is stored twice, in the stream header and in the main header, and
        // both must follow the range and not the size of the box.
        EXPECT_EQ(f.length, c.want.size()) << c.name;
        EXPECT_EQ(f.total_frames, c.want.size()) << c.name;
        // 0x10 marks a key frame. Uncompressed samples do not depend on each other, so each one
        // carries the flag.
        EXPECT_EQ(f.index_flags, std::vector<std::uint32_t>(c.want.size(), 0x10)) << c.name;
        EXPECT_TRUE(f.index_offsets_match) << c.name;
    }
}

TEST(SaveToAVI, StreamHeaderAndFormat) {
    struct Case {
        std::string name;
        int width, height, rate;
        std::uint32_t want_rate, want_image_size;
    };
    // The box limits the rate: 20 is stored as 18 and 0 as 1, while 7 passes unchanged. Rows of
    // 8-bit pixels are padded to a multiple of 4 bytes, so width 30 gives 32 x 20 = 640 and width
    // 3 gives 4 x 5 = 20.
    const Case cases[] = {
        {"30 x 20 at 20 fps", 30, 20, 20, 18, 640},
        {"32 x 32 at 7 fps", 32, 32, 7, 7, 1024},
        {"odd width at 0 fps", 3, 5, 0, 1, 20},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / "stream.avi";
        SaveRange(file, 3, 0, 2, c.rate, c.width, c.height);
        const AviFields f = WalkAvi(file);
        EXPECT_EQ(f.riff_type, "AVI ") << c.name;
        // The RIFF size leaves out its own eight bytes of name and size.
        EXPECT_EQ(f.riff_size + 8, f.file_size) << c.name;
        EXPECT_EQ(f.fcc_type, "vids") << c.name;
        EXPECT_EQ(f.fcc_handler, 0u) << c.name;
        EXPECT_EQ(f.flags, 0u) << c.name;
        EXPECT_EQ(f.scale, 1u) << c.name;
        EXPECT_EQ(f.rate, c.want_rate) << c.name;
        EXPECT_EQ(f.buffer_size, c.want_image_size) << c.name;
        EXPECT_EQ(f.quality, 0u) << c.name;
        EXPECT_EQ(f.sample_size, 0u) << c.name;
        EXPECT_EQ(f.frame, (std::array<std::uint16_t, 4>{0, 0, static_cast<std::uint16_t>(c.width),
                                                         static_cast<std::uint16_t>(c.height)}))
            << c.name;
        // 1064 bytes are a 40-byte header and 256 colours of 4 bytes each. The ASSERT also
        // protects the direct reads of the table below.
        ASSERT_EQ(f.format.size(), 1064u) << c.name;
        ByteReader h(f.format);
        // The header fields in order: its own size, width, height, planes, bits per pixel,
        // compression and image size. The height is positive, which in a DIB means rows stored
        // bottom-up, and compression 0 means plain pixels.
        EXPECT_EQ(h.u32(), 40u) << c.name;
        EXPECT_EQ(h.u32(), static_cast<std::uint32_t>(c.width)) << c.name;
        EXPECT_EQ(h.u32(), static_cast<std::uint32_t>(c.height)) << c.name;
        EXPECT_EQ(h.u16(), 1) << c.name;
        EXPECT_EQ(h.u16(), 8) << c.name;
        EXPECT_EQ(h.u32(), 0u) << c.name;
        EXPECT_EQ(h.u32(), c.want_image_size) << c.name;
        EXPECT_EQ(f.sample_ids, std::vector<std::string>(3, "00db")) << c.name;
        EXPECT_EQ(f.sample_sizes, std::vector<std::uint32_t>(3, c.want_image_size)) << c.name;
        // The index must repeat the size found in the sample chunks.
        EXPECT_EQ(f.index_sizes, f.sample_sizes) << c.name;
        // The colour table is frame 0's palette, B, G, R, 0.
        const Bitmap first = PalettedFrame(c.width, c.height, 0, 5);
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint8_t* e = f.format.data() + 40 + 4 * i;
            ASSERT_EQ((PaletteEntry{e[2], e[1], e[0]}), first.palette[i]) << c.name << " " << i;
            ASSERT_EQ(e[3], 0) << c.name;
        }
        EXPECT_EQ(DecodeFrames(file, c.width, c.height).size(), 3u) << c.name;
    }
}

// Frames that all share frame 0's palette make an 8-bit stream in it; any other run makes a
// 24-bit stream. Either way every pixel decodes to its own colour.
TEST(SaveToAVI, EveryFrameKeepsItsColours) {
    // Builds a frame without a palette. With `table_colours` the blue and green bytes are
    // multiples of 51: x = 1, y = 2, k = 0 gives blue 153, green 102 and red 102. Without it the
    // values spread over the byte range, and none of the sums wraps at 12 x 8 pixels.
    auto deep = [](int bits, int k, bool table_colours) {
        Bitmap b;
        b.reset(12, 8, bits);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                std::uint8_t* p = b.row(y) + x * (bits / 8);
                const int v = table_colours ? 51 * ((x + y + k) % 6) : (x * 21 + k * 9) % 256;
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(table_colours ? 51 * (y % 6) : y * 30);
                p[2] = static_cast<std::uint8_t>(255 - v);
                if (bits == 32)
                    p[3] = static_cast<std::uint8_t>(x * 20); // alpha: dropped, shown opaque
            }
        return b;
    };
    // An 8-bit frame of 48 x 32 whose palette is its own: colour i is (i, i * seed, 255 - i).
    auto own_palette = [](int seed) {
        // Seeds 3 and 7 give palettes that differ only in green, such as (1, 3, 254) and (1, 7,
        // 254) for colour 1. Frames written with the wrong one of the two would show wrong
        // colours.
        Bitmap b;
        b.reset(48, 32, 8);
        for (int i = 0; i < 256; ++i)
            b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                      static_cast<std::uint8_t>(i * seed),
                                                      static_cast<std::uint8_t>(255 - i)};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                b.row(y)[x] = static_cast<std::uint8_t>(x * 5 + y * seed);
        return b;
    };
    // A 16-bit picture as the plug-in gives it: 32 bits, opaque, colours of 5, 6 and 5 bits.
    auto sixteen_bit = [](int width, int height) {
        Bitmap b;
        b.reset(width, height, 32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = b.row(y) + 4 * x;
                // Each value is stretched from its 5 or 6 bits to the full byte in whole numbers:
                // 16 of 31 becomes 16 * 255 / 31 = 131, and 32 of 63 becomes 129.
                p[0] = static_cast<std::uint8_t>(((x * 3 + y) % 32) * 255 / 31);
                p[1] = static_cast<std::uint8_t>(((x + y * 2) % 64) * 255 / 63);
                p[2] = static_cast<std::uint8_t>(((x * y) % 32) * 255 / 31);
                p[3] = 255;
            }
        return b;
    };

    std::vector<Bitmap> anim = FixtureFrames();
    // Stops here when the pictures did not load, before anim[1] and anim[2] are used.
    ASSERT_EQ(anim.size(), 3u);
    // Frame 1 in another palette order, frame 2 without a palette: same colours.
    Bitmap reordered = anim[1];
    // Colour i moves to place 255 - i and each pixel value is mirrored in the same way. A pixel of
    // value 3 becomes 252 and still finds its old colour there, so the picture is unchanged while
    // the palette is not.
    for (std::size_t i = 0; i < 256; ++i)
        reordered.palette[255 - i] = anim[1].palette[i];
    for (std::uint8_t& p : reordered.pixels)
        p = static_cast<std::uint8_t>(255 - p);
    Bitmap unpaletted;
    unpaletted.reset(anim[2].width, anim[2].height, 24);
    const Rgb rgb2 = RgbOf(anim[2]);
    // RgbOf gives R, G, B, while a 24-bit bitmap stores B, G, R, so the outer two bytes change
    // places.
    for (std::size_t i = 0; i < rgb2.size() / 3; ++i) {
        unpaletted.pixels[3 * i] = rgb2[3 * i + 2];
        unpaletted.pixels[3 * i + 1] = rgb2[3 * i + 1];
        unpaletted.pixels[3 * i + 2] = rgb2[3 * i];
    }

    struct Case {
        std::string name;
        std::vector<Bitmap> frames;
        std::string want_pix_fmt;
    };
    // The format depends on how the frames are stored, not on how many colours they show. The
    // second row shows the same pictures as the first and still wants 24 bits, as does the row
    // whose frames use only a few table colours.
    const Case cases[] = {
        {"animation frames on one palette", anim, "pal8"},
        {"later frames in another palette or none", {anim[0], reordered, unpaletted}, "bgr24"},
        {"8-bit, 8-bit and 16-bit frames of 48 x 32",
         {own_palette(3), own_palette(7), sixteen_bit(48, 32)},
         "bgr24"},
        {"a 16-bit picture alone", {sixteen_bit(40, 24)}, "bgr24"},
        {"24-bit frames in the fixed colours", {deep(24, 0, true), deep(24, 1, true)}, "bgr24"},
        {"32-bit frames in other colours", {deep(32, 0, false), deep(32, 1, false)}, "bgr24"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / "colours.avi";
        const FrameList list = FrameListOf(c.frames);
        AnimationModel box;
        box.SetFrames(&list);
        // No range is set, so the count below also shows that a box saves all its frames by
        // default.
        box.SaveToAVI(file);
        const Probe p = ProbeFile(file);
        EXPECT_EQ(p.pix_fmt, c.want_pix_fmt) << c.name;
        EXPECT_EQ(p.frames, static_cast<int>(c.frames.size())) << c.name;
        const std::vector<Rgb> decoded = DecodeFrames(file, list.Width(), list.Height());
        ASSERT_EQ(decoded.size(), c.frames.size()) << c.name;
        // RgbOf leaves alpha out, so a 32-bit frame is expected with its stored colours, not mixed
        // with a background.
        for (std::size_t n = 0; n < decoded.size(); ++n)
            EXPECT_TRUE(decoded[n] == RgbOf(c.frames[n])) << c.name << ": sample " << n;
    }
}

// The 24-bit stream's headers follow from the frames as the 8-bit one's do: a 40-byte format
// block without a colour table, samples of whole padded rows.
TEST(SaveToAVI, TwentyFourBitStreamHeaders) {
    struct Case {
        std::string name;
        int width, height, rate;
        std::uint32_t want_image_size; // rows of width × 3 bytes padded to 4
    };
    // Width 30 needs 90 bytes a row, padded to 92; width 3 needs 9, padded to 12.
    const Case cases[] = {
        {"30 x 20 at 7 fps", 30, 20, 7, 92 * 20},
        {"odd width 3 x 5 at 12 fps", 3, 5, 12, 12 * 5},
    };
    for (const Case& c : cases) {
        // A single 24-bit frame between two paletted ones is enough to make the whole stream
        // 24-bit, so the paletted frames have to be converted as well.
        std::vector<Bitmap> frames = {PalettedFrame(c.width, c.height, 0, 5)};
        Bitmap deep;
        deep.reset(c.width, c.height, 24);
        deep.pixels.assign(deep.pixels.size(), 0x5A);
        frames.push_back(deep);
        frames.push_back(PalettedFrame(c.width, c.height, 2, 5));
        const FrameList list = FrameListOf(frames);
        AnimationModel box;
        box.SetFrames(&list);
        box.SetFrameRate(c.rate);
        TempDir dir;
        const fs::path file = dir.path() / "deep.avi";
        box.SaveToAVI(file);

        const AviFields f = WalkAvi(file);
        EXPECT_EQ(f.riff_size + 8, f.file_size) << c.name;
        EXPECT_EQ(f.rate, static_cast<std::uint32_t>(c.rate)) << c.name;
        EXPECT_EQ(f.scale, 1u) << c.name;
        EXPECT_EQ(f.length, 3u) << c.name;
        EXPECT_EQ(f.total_frames, 3u) << c.name;
        EXPECT_EQ(f.buffer_size, c.want_image_size) << c.name;
        // The format block ends with the header, since 24-bit samples carry their colours
        // themselves.
        ASSERT_EQ(f.format.size(), 40u) << c.name;
        ByteReader h(f.format);
        EXPECT_EQ(h.u32(), 40u) << c.name;
        EXPECT_EQ(h.u32(), static_cast<std::uint32_t>(c.width)) << c.name;
        EXPECT_EQ(h.u32(), static_cast<std::uint32_t>(c.height)) << c.name;
        EXPECT_EQ(h.u16(), 1) << c.name;
        EXPECT_EQ(h.u16(), 24) << c.name;
        EXPECT_EQ(h.u32(), 0u) << c.name;
        EXPECT_EQ(h.u32(), c.want_image_size) << c.name;
        // The reader stands at offset 24 after the image size; this jumps over the two resolution
        // fields.
        h.seek(32);
        EXPECT_EQ(h.u32(), 0u) << c.name; // biClrUsed
        EXPECT_EQ(f.sample_sizes, std::vector<std::uint32_t>(3, c.want_image_size)) << c.name;
        // The three samples have equal sizes although the frames come in different depths, and the
        // index has to agree with each of them.
        EXPECT_EQ(f.index_sizes, f.sample_sizes) << c.name;
        EXPECT_EQ(f.index_flags, std::vector<std::uint32_t>(3, 0x10)) << c.name;
        EXPECT_TRUE(f.index_offsets_match) << c.name;
        const Probe p = ProbeFile(file);
        EXPECT_EQ(p.pix_fmt, "bgr24") << c.name;
        EXPECT_EQ(p.rate, std::to_string(c.rate) + "/1") << c.name;
        const std::vector<Rgb> decoded = DecodeFrames(file, c.width, c.height);
        ASSERT_EQ(decoded.size(), 3u) << c.name;
        for (std::size_t n = 0; n < 3; ++n)
            EXPECT_TRUE(decoded[n] == RgbOf(frames[n])) << c.name << ": sample " << n;
    }
}

// Runs of one palette are written byte for byte as the 8-bit writer always wrote them (the
// digests of files that writer made).
TEST(SaveToAVI, EightBitStreamsKeepTheirBytes) {
    struct Case {
        std::string name;
        int width, height, count, top, end, rate;
        std::string want_sha256;
    };
    // The two rows cover different paths: a wrapped range with an even width, and a plain range
    // with padded rows and a rate of 0 that has to be raised.
    const Case cases[] = {
        {"10 frames of 30 x 20, wrapped, 7 fps", 30, 20, 10, 7, 2, 7,
         "5b9f36ff838e27b6917ecdf7fbb70fc496ee299727fd2ac4ea75b1e03dbd7785"},
        {"4 frames of 3 x 5 at 0 fps", 3, 5, 4, 0, 3, 0,
         "cc712fc9d409d21a7e5234fc11f0f9309fd48179a8edf8893f9e9a8dc7ca0e4f"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / "same.avi";
        SaveRange(file, c.count, c.top, c.end, c.rate, c.width, c.height);
        // The digest covers headers, padding, samples and index, so a change of any byte fails
        // here. A change to the test pattern would change the digests too.
        EXPECT_EQ(test::Sha256Hex(test::ReadFileBytes(file)), c.want_sha256) << c.name;
    }
}

// The animation frames of the fixture archive, decoded by the archive reader, come out of the
// AVI file as the reference pictures show them, in the order of a wrapped range.
TEST(SaveToAVI, FixtureFramesFromTheArchive) {
    TUnAld archive(test::FixturePath("archives/FIXA.ALD"));
    FrameList list;
    for (const char* name : {"ANIM1.PMS", "ANIM2.PMS", "ANIM3.PMS"}) {
        bool found = false;
        // Entries are numbered from 1. The loop ends as soon as the name matches, which leaves the
        // found entry selected for LoadImage below.
        for (std::int32_t k = 1; k <= archive.Count() && !found; ++k) {
            archive.SelectEntry(k);
            found = archive.EntryName() == name;
        }
        ASSERT_TRUE(found) << name;
        Bitmap frame;
        ASSERT_TRUE(archive.LoadImage(frame, {})) << name;
        ASSERT_EQ(frame.bits, 8) << name;
        // The first frame sets the size of the list before anything is added to it.
        if (list.Count() == 0)
            list.Reset(frame.width, frame.height);
        list.Add(frame);
    }
    AnimationModel box;
    box.SetFrames(&list);
    // With three frames, a start of 1 and an end of 0 play 1, 2, 0, which is the order of the
    // reference names below.
    box.SetTopIndex(1);
    box.SetEndIndex(0);
    TempDir dir;
    const fs::path file = dir.path() / "anim.avi";
    box.SaveToAVI(file);

    const std::vector<Rgb> decoded = DecodeFrames(file, 32, 32);
    // Also protects decoded[n] in the loop, which runs over a fixed three pictures.
    ASSERT_EQ(decoded.size(), 3u);
    const char* want[] = {"009_ANIM2.png", "010_ANIM3.png", "008_ANIM1.png"};
    for (std::size_t n = 0; n < 3; ++n) {
        const fs::path png = test::FixturePath(std::string("reference/png/FIXA_ALD/") + want[n]);
        int width = 0, height = 0, channels = 0;
        std::unique_ptr<stbi_uc, void (*)(void*)> data(
            stbi_load(png.c_str(), &width, &height, &channels, 3), stbi_image_free);
        ASSERT_TRUE(data) << png;
        EXPECT_TRUE(decoded[n] == Rgb(data.get(), data.get() + width * height * 3))
            << "sample " << n << " is not " << want[n];
    }
}

// A box can be without frames in two ways: no list was ever set, or the list it was given is
// empty. Both must fail with the same reason and without creating a file.
TEST(SaveToAVI, BoxWithoutFramesWritesNoFile) {
    TempDir dir;
    const fs::path file = dir.path() / "empty.avi";
    AnimationModel box;
    EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveToAVI(file); }),
              file.string() + ": there are no frames to save");
    FrameList none;
    box.SetFrames(&none);
    // The error is caught by hand to look at its file and reason fields, which the full message
    // alone would not tell apart.
    try {
        box.SaveToAVI(file);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.File(), file);
        EXPECT_EQ(e.Reason(), "there are no frames to save");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SaveToAVI, FailedWritesLeaveNothingBehind) {
    struct Case {
        std::string name;
        std::string target; // relative to the temporary folder
        bool make_folder;
    };
    // The first path cannot be opened because its folder is missing. The second is already taken
    // by a folder, which a file must not replace.
    const Case cases[] = {
        {"folder that does not exist", "missing/out.avi", false},
        {"path that is a folder", "taken.avi", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / c.target;
        if (c.make_folder)
            fs::create_directory(file);
        try {
            SaveRange(file, 10, 7, 2, 10);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            // The message has to name the path asked for, not some temporary name used on the way.
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << c.name << ": " << error.what();
        }
        // Nothing but what was there before: no temporary file, the folder still a folder.
        std::vector<fs::path> left;
        // The walk is recursive so that a file left inside the folder "taken.avi" would be seen as
        // well.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            left.push_back(e.path());
        if (c.make_folder) {
            EXPECT_EQ(left, std::vector<fs::path>{file}) << c.name;
            EXPECT_TRUE(fs::is_directory(file)) << c.name;
        } else {
            EXPECT_TRUE(left.empty()) << c.name;
        }
    }
}

TEST(SaveToAVI, ReplacesAnExistingFile) {
    TempDir dir;
    const fs::path file = dir.path() / "again.avi";
    // The old file is far larger than the new one, which holds only frames 1 and 2.
    test::WriteFileBytes(file, std::vector<std::uint8_t>(100000, 0xAB));
    SaveRange(file, 10, 1, 2, 5);
    EXPECT_EQ(ProbeFile(file).frames, 2);
    // One entry means that the new file took the old one's name and nothing temporary stayed
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Asked never to replace, the save leaves a file that has the name as it was.
TEST(SaveToAVI, NeverReplacingKeepsAnExistingFile) {
    TempDir dir;
    const fs::path file = dir.path() / "kept.avi";
    const std::vector<std::uint8_t> old(1000, 0xAB);
    test::WriteFileBytes(file, old);
    const FrameList list = FrameListOf({PalettedFrame(8, 8, 0, 5), PalettedFrame(8, 8, 1, 5)});
    AnimationModel box;
    box.SetFrames(&list);
    EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveToAVI(file, OutputMode::NeverReplace); }),
              file.string() + ": the file already exists; it is not replaced");
    EXPECT_EQ(test::ReadFileBytes(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The mode refuses only names that are taken; a free name is written as usual.
    box.SaveToAVI(dir.path() / "new.avi", OutputMode::NeverReplace);
    EXPECT_EQ(ProbeFile(dir.path() / "new.avi").frames, 2);
}

// The error names the file as its file field, the message "FILE: REASON".
TEST(AviWriter, RefusesAFormatThatIsNoDibHeader) {
    TempDir dir;
    const fs::path file = dir.path() / "x.avi";
    // A block that is valid by size: a 40-byte header and 256 colours. The other blocks are made
    // from it by changing only the header's size field, so each one breaks a single rule.
    std::vector<std::uint8_t> good(1064, 0);
    put_u32(good.data(), 40);
    std::vector<std::uint8_t> small_size = good;
    put_u32(small_size.data(), 39);
    std::vector<std::uint8_t> large_size = good;
    // One more than the 1064 bytes that are there, the smallest size that reaches past the block.
    put_u32(large_size.data(), 1065);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> format;
        AviStreamInfo info;
        std::string want;
    };
    // The limits are tried right at their edges: 39 bytes is one short of a header, and 39 in the
    // size field is one below the smallest header. In the last two rows the format is good and
    // only the rate or the scale is 0.
    const Case cases[] = {
        {"20 bytes", std::vector<std::uint8_t>(20, 0), {}, "the stream format is no DIB header"},
        {"39 bytes",
         std::vector<std::uint8_t>(good.begin(), good.begin() + 39),
         {},
         "the stream format is no DIB header"},
        {"a header size below 40", small_size, {}, "the stream format is no DIB header"},
        {"a header size past the block", large_size, {}, "the stream format is no DIB header"},
        {"no frame rate", good, AviStreamInfo{0, 1, 0, 0, 0}, "the stream has no frame rate"},
        {"no frame scale", good, AviStreamInfo{5, 0, 0, 0, 0}, "the stream has no frame rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor itself must throw, so a refused stream is found before any frame is
            // added.
            AviWriter writer(file, c.info, c.format);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Reason(), c.want);
            EXPECT_EQ(e.File(), file);
            EXPECT_EQ(std::string(e.what()), file.string() + ": " + c.want);
        }
    }
    // The check comes after all the rows, so a file created by any of the refused writers would
    // show here.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AviWriter, UnfinishedWriterLeavesNoFile) {
    TempDir dir;
    const fs::path file = dir.path() / "unfinished.avi";
    std::vector<std::uint8_t> format(1064, 0);
    // Header size, width and height lie at offsets 0, 4 and 8. The sample size of 640 used below
    // is 20 rows of 30 pixels padded to 32.
    put_u32(format.data(), 40);
    put_u32(format.data() + 4, 30);
    put_u32(format.data() + 8, 20);
    {
        // The inner block ends the writer's life without the file having been finished, so its
        // destructor has run before the folder is checked.
        AviWriter writer(file, AviStreamInfo{5, 1, 640, 30, 20}, format);
        writer.AddFrame(std::vector<std::uint8_t>(640, 1));
        EXPECT_EQ(writer.FrameCount(), 1u);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The BMP of the frame shown, read back by stb_image.
TEST(SaveFrameToBMP, WritesTheCurrentFrameOnly) {
    struct Case {
        std::string name;
        int bits;
        int want_bit_count;
    };
    const Case cases[] = {
        {"8-bit frames", 8, 8}, {"24-bit frames", 24, 24}, {"32-bit as 24", 32, 24}};
    for (const Case& c : cases) {
        std::vector<Bitmap> frames;
        for (int k = 0; k < 6; ++k) {
            // Each depth starts from the same paletted pattern, so the expected colours are equal
            // in all three rows and only the storage differs.
            Bitmap f = PalettedFrame(30, 20, k, 5);
            if (c.bits != 8) {
                Bitmap deep;
                deep.reset(30, 20, c.bits);
                const Rgb rgb = RgbOf(f);
                for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
                    std::uint8_t* p = deep.pixels.data() + i * static_cast<std::size_t>(c.bits / 8);
                    p[0] = rgb[3 * i + 2];
                    p[1] = rgb[3 * i + 1];
                    p[2] = rgb[3 * i];
                    // A low alpha would darken the picture if it were applied; the colours must
                    // come out as stored and the file must have 24 bits.
                    if (c.bits == 32)
                        p[3] = 0x40;
                }
                f = deep;
            }
            frames.push_back(f);
        }
        const FrameList list = FrameListOf(frames);
        AnimationModel box;
        box.SetFrames(&list);
        // A frame in the middle of six, so that a save of the first or the last one would be
        // noticed.
        box.SetFrameIndex(3);

        TempDir dir;
        const fs::path file = dir.path() / "frame.bmp";
        box.SaveFrameToBMP(file);
        const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
        // 54 bytes are the 14-byte file header and the 40-byte picture header, which the reads
        // below need.
        ASSERT_GE(bytes.size(), 54u) << c.name;
        ByteReader r(bytes);
        EXPECT_EQ(r.u16(), 0x4D42) << c.name; // "BM"
        EXPECT_EQ(r.u32(), bytes.size()) << c.name;
        // The bit count lies 14 bytes into the picture header, which itself starts at 14.
        r.seek(28);
        EXPECT_EQ(r.u16(), c.want_bit_count) << c.name;

        int width = 0, height = 0, channels = 0;
        std::unique_ptr<stbi_uc, void (*)(void*)> data(
            stbi_load(file.c_str(), &width, &height, &channels, 3), stbi_image_free);
        ASSERT_TRUE(data) << c.name << ": " << stbi_failure_reason();
        EXPECT_EQ(width, 30) << c.name;
        EXPECT_EQ(height, 20) << c.name;
        const Rgb got(data.get(), data.get() + width * height * 3);
        EXPECT_TRUE(got == RgbOf(frames[3])) << c.name;
        // Shows that neighbouring frames really differ, without which the match with frame 3 would
        // prove little.
        EXPECT_FALSE(got == RgbOf(frames[2])) << c.name;
    }
}

TEST(SaveFrameToBMP, BoxWithoutFramesWritesNoFile) {
    TempDir dir;
    AnimationModel box;
    const fs::path file = dir.path() / "none.bmp";
    // The reason here differs from the one for animations, as it speaks of a single frame.
    try {
        box.SaveFrameToBMP(file);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.File(), file);
        EXPECT_EQ(std::string(e.what()), file.string() + ": there is no frame to save");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SaveFrameToBMP, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    const FrameList list = FrameListOf({PalettedFrame(8, 8, 0, 5)});
    AnimationModel box;
    box.SetFrames(&list);
    EXPECT_THROW(box.SaveFrameToBMP(dir.path() / "missing" / "f.bmp"), Error);
    // A folder with the wanted name blocks the save and must still be a folder afterwards.
    fs::create_directory(dir.path() / "folder.bmp");
    EXPECT_THROW(box.SaveFrameToBMP(dir.path() / "folder.bmp"), Error);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.bmp"));
    // The one entry is that folder: neither failed save left a file, and "missing" was not
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace tessaly
