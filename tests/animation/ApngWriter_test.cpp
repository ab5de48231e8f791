// Animated PNG files of the animation box, read back by outside readers: ffprobe and ffmpeg
// (every frame, alpha included), libpng through the project's PNG reader and stb_image (the
// default picture, which is frame 0), and a walk over the chunks for what no reader reports.
#include "animation/AnimationModel.h"
#include "animation/ApngWriter.h"
#include "base/ByteReader.h"
#include "picture/png/PngFile.h"
#include "support/AnimationFrames.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::FrameListOf;
using test::PalettedFrame;
using test::TempDir;

// A 24- or 32-bit frame of noise-like colours (thousands of them); at 32 bits alpha runs
// through every value.
Bitmap Deep(int width, int height, int bits, int k) {
    Bitmap b;
    b.reset(width, height, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * (bits / 8);
            // The casts keep the low byte, so each ramp wraps: at x = 7 and k = 0 the first byte
            // is 259, stored as 3. The frame number k shifts bytes 0 and 2, so frames of one size
            // differ. In a 16 x 16 frame the alpha sum takes each value from 0 to 255 exactly
            // once, because y * 3 runs through all sixteen remainders and x * 16 through all
            // sixteen steps above them.
            p[0] = static_cast<std::uint8_t>(x * 37 + k * 11);
            p[1] = static_cast<std::uint8_t>(y * 53 + x * 7);
            p[2] = static_cast<std::uint8_t>(x * y + k * 90);
            if (bits == 32)
                p[3] = static_cast<std::uint8_t>(x * 16 + y * 3 + k);
        }
    return b;
}

// The -1 defaults cannot pass for a value read from the file, where dispose and blend are single
// bytes and 0 is the answer the test wants.
struct FrameControl {
    std::uint32_t width = 0, height = 0, x = 0, y = 0;
    std::uint16_t delay_num = 0, delay_den = 0;
    int dispose = -1, blend = -1;
};
// What WalkPng collects from one file. Fields whose expected value could be 0 start at something
// else: plays starts at 99, so a file without an acTL chunk cannot pass as one that plays forever.
struct PngWalk {
    bool signature = false;
    int colour_type = -1;
    std::uint32_t frames = 0;
    std::uint32_t plays = 99;
    bool palette = false;
    std::vector<FrameControl> controls;
    // fcTL and fdAT share one running number, which is why both go into a single list; its order
    // shows gaps, repeats and swaps.
    std::vector<std::uint32_t> sequence; // of fcTL and fdAT, in file order
    int idat = 0;
    bool crcs_match = true;
    bool iend = false;
};

std::uint32_t BigEndian(ByteReader& r) {
    // PNG stores its numbers with the high byte first. The declarators are evaluated one after
    // another, so the bytes are taken in file order: 00 00 00 1A gives 26.
    const std::uint32_t b0 = r.u8(), b1 = r.u8(), b2 = r.u8(), b3 = r.u8();
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

// Walks chunk by chunk from byte 8, just past the signature. A chunk is a length, a four-letter
// type, the data and a CRC, and the length counts the data alone.
PngWalk WalkPng(const std::vector<std::uint8_t>& bytes) {
    PngWalk walk;
    walk.signature = IsPng(bytes);
    ByteReader r(bytes, 8);
    while (!r.at_end() && !r.overrun()) {
        const std::uint32_t length = BigEndian(r);
        // The CRC covers the type and the data but not the length, so the place where the type
        // starts is kept for it.
        const std::size_t type_at = r.position();
        std::span<const std::uint8_t> type_bytes;
        // The data and its four CRC bytes must still fit in the file. A file cut short ends the
        // walk here, and iend then stays false.
        if (!r.try_bytes(4, type_bytes) || bytes.size() - r.position() < length + 4u)
            break;
        const std::string type(type_bytes.begin(), type_bytes.end());
        const std::size_t data_at = r.position();
        const uLong crc = crc32(0, bytes.data() + type_at, static_cast<uInt>(length + 4));
        // A second reader limited to this chunk's data lets each branch read as much as it needs
        // without moving the main reader.
        ByteReader c{std::span<const std::uint8_t>(bytes).subspan(data_at, length)};
        if (type == "IHDR") {
            // IHDR holds width and height in four bytes each and the bit depth in one, which puts
            // the colour type at offset 9.
            c.seek(9);
            walk.colour_type = c.u8();
        } else if (type == "acTL") {
            walk.frames = BigEndian(c);
            walk.plays = BigEndian(c);
        } else if (type == "PLTE") {
            walk.palette = true;
        } else if (type == "fcTL") {
            // The sequence number comes first in fcTL, ahead of the frame's rectangle.
            walk.sequence.push_back(BigEndian(c));
            FrameControl f;
            f.width = BigEndian(c);
            f.height = BigEndian(c);
            f.x = BigEndian(c);
            f.y = BigEndian(c);
            f.delay_num = static_cast<std::uint16_t>(c.u8() << 8 | c.u8());
            f.delay_den = static_cast<std::uint16_t>(c.u8() << 8 | c.u8());
            f.dispose = c.u8();
            f.blend = c.u8();
            walk.controls.push_back(f);
        } else if (type == "fdAT") {
            // The compressed data behind the number is left alone; the decoders in the tests judge
            // the pixels.
            walk.sequence.push_back(BigEndian(c));
        } else if (type == "IDAT") {
            ++walk.idat;
        } else if (type == "IEND") {
            walk.iend = true;
        }
        // Goes to the CRC from the chunk's own length, whichever branch ran and however much of
        // the data it read.
        r.seek(data_at + length);
        walk.crcs_match = walk.crcs_match && BigEndian(r) == crc;
    }
    return walk;
}

fs::path SaveApng(const TempDir& dir, const std::vector<Bitmap>& frames, int rate, int top = 0) {
    // The list is declared before the box that gets its address, so it outlives the box. The file
    // lies in the caller's temporary folder, which must stay alive as long as the returned path is
    // used.
    const FrameList list = FrameListOf(frames);
    AnimationModel box;
    box.SetFrames(&list);
    box.SetFrameRate(rate);
    box.SetTopIndex(top);
    const fs::path file = dir.path() / "anim.apng";
    box.SaveToAPNG(file);
    return file;
}

TEST(SaveToAPNG, FramesComeBackExactlyWithTheirAlpha) {
    struct Case {
        std::string name;
        std::vector<Bitmap> frames;
        int rate;
        int want_colour_type; // 3 palette, 2 RGB, 6 RGBA
    };
    // The expected colour type follows from the whole run. Runs of 8-bit frames on one palette
    // want 3, a run with a 24-bit frame in it wants 2 even when its other frames are paletted, and
    // 32-bit frames whose alpha varies want 6.
    const Case cases[] = {
        {"8-bit frames of one palette",
         {PalettedFrame(30, 20, 0, 5), PalettedFrame(30, 20, 1, 5), PalettedFrame(30, 20, 2, 5)},
         10,
         3},
        {"8-bit, 8-bit and 16-bit frames of 48 x 32",
         {PalettedFrame(48, 32, 0, 3), PalettedFrame(48, 32, 1, 7), Deep(48, 32, 24, 2)},
         7,
         2},
        {"24-bit frames of thousands of colours",
         {Deep(40, 30, 24, 0), Deep(40, 30, 24, 1)},
         18,
         2},
        {"32-bit frames with every alpha value",
         {Deep(16, 16, 32, 0), Deep(16, 16, 32, 1), Deep(16, 16, 32, 2)},
         3,
         6},
        {"opaque 32-bit frames", {Deep(16, 8, 24, 0), PalettedFrame(16, 8, 0, 2)}, 1, 2},
        {"a single frame", {PalettedFrame(9, 7, 0, 2)}, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = SaveApng(dir, c.frames, c.rate);
        const int width = c.frames[0].width, height = c.frames[0].height;
        const int count = static_cast<int>(c.frames.size());

        const test::VideoProbe probe = test::ProbeVideo(file);
        // An ASSERT leaves the whole test, not just this row, so the rows after a file that cannot
        // be probed are not tried.
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(probe.format, "apng");
        EXPECT_EQ(probe.codec, "apng");
        EXPECT_EQ(probe.width, width);
        EXPECT_EQ(probe.height, height);
        EXPECT_EQ(probe.frames, count);
        // Frame n starts at n / rate seconds.
        const std::vector<double> times = test::FrameTimes(file);
        // The sizes must agree before the loop below uses one index for both the times and the
        // expected frames.
        ASSERT_EQ(times.size(), c.frames.size());
        for (std::size_t n = 0; n < times.size(); ++n)
            EXPECT_NEAR(times[n], static_cast<double>(n) / c.rate, 0.0001) << n;
        // Four bytes per pixel are asked for, so that alpha is compared together with the colours.
        const auto decoded = test::DecodeVideoFrames(file, width, height, 4);
        ASSERT_EQ(decoded.size(), c.frames.size());
        for (std::size_t n = 0; n < decoded.size(); ++n)
            EXPECT_TRUE(decoded[n] == test::BitmapRgba(c.frames[n])) << "frame " << n;

        // The default picture is frame 0 for readers that know no animation.
        const Bitmap read = ReadPng(test::ReadFileBytes(file));
        // Two separate PNG readers must agree on frame 0, so a fault that one decoder tolerates
        // can still show in the other.
        EXPECT_EQ(test::BitmapRgba(read), test::BitmapRgba(c.frames[0]));
        EXPECT_EQ(test::LoadImageRgba(file).rgba, test::BitmapRgba(c.frames[0]));

        const PngWalk walk = WalkPng(test::ReadFileBytes(file));
        EXPECT_TRUE(walk.signature);
        EXPECT_TRUE(walk.crcs_match);
        EXPECT_TRUE(walk.iend);
        EXPECT_EQ(walk.colour_type, c.want_colour_type);
        // A palette chunk must be there for colour type 3 and must be missing for the others.
        EXPECT_EQ(walk.palette, c.want_colour_type == 3);
        EXPECT_EQ(walk.frames, c.frames.size());
        EXPECT_EQ(walk.plays, 0u); // forever
        EXPECT_EQ(walk.idat, 1);
        ASSERT_EQ(walk.controls.size(), c.frames.size());
        for (std::size_t n = 0; n < walk.sequence.size(); ++n)
            EXPECT_EQ(walk.sequence[n], n);
        // Each frame has one fcTL, and each frame but the first has one fdAT, since frame 0 lies
        // in IDAT. Three frames give 3 + 2 = 5 numbers, 0 to 4. A writer that split a frame over
        // several fdAT chunks would need another count here.
        EXPECT_EQ(walk.sequence.size(), 2 * c.frames.size() - 1);
        for (const FrameControl& f : walk.controls) {
            EXPECT_EQ(f.delay_num, 1);
            EXPECT_EQ(f.delay_den, c.rate);
            // Dispose 0 leaves the picture standing for the next frame and blend 0 overwrites
            // pixels instead of mixing them. Frames that store only a changed rectangle rely on
            // both.
            EXPECT_EQ(f.dispose, 0);
            EXPECT_EQ(f.blend, 0);
        }
        // Frame 0 is also the default picture, so its rectangle has to cover the full canvas.
        EXPECT_EQ(walk.controls[0].width, static_cast<std::uint32_t>(width));
        EXPECT_EQ(walk.controls[0].height, static_cast<std::uint32_t>(height));
    }
}

// Later frames store the rectangle that changed, alpha too: a pixel that turns transparent is
// replaced, not blended.
TEST(SaveToAPNG, LaterFramesStoreWhatChanged) {
    Bitmap base = Deep(20, 10, 32, 0);
    // The loops below set alpha to 0 in columns 3 to 6 of rows 2 to 4 and leave the colour bytes
    // as they are. In the base frame alpha runs from 54 to 108 there, so every pixel of the 4 x 3
    // block really changes.
    Bitmap cleared = base;
    for (int y = 2; y < 5; ++y)
        for (int x = 3; x < 7; ++x)
            cleared.row(y)[4 * x + 3] = 0;
    const Bitmap same = cleared;
    TempDir dir;
    const fs::path file = SaveApng(dir, {base, cleared, same}, 5);
    const PngWalk walk = WalkPng(test::ReadFileBytes(file));
    ASSERT_EQ(walk.controls.size(), 3u);
    EXPECT_EQ((std::vector<std::uint32_t>{walk.controls[1].x, walk.controls[1].y,
                                          walk.controls[1].width, walk.controls[1].height}),
              (std::vector<std::uint32_t>{3, 2, 4, 3}));
    // The third frame equals the second, but a PNG frame cannot have an empty rectangle, so a
    // single pixel at the corner stands for "no change".
    EXPECT_EQ((std::vector<std::uint32_t>{walk.controls[2].x, walk.controls[2].y,
                                          walk.controls[2].width, walk.controls[2].height}),
              (std::vector<std::uint32_t>{0, 0, 1, 1}));
    // The decoder puts the small rectangles onto the earlier picture, so these comparisons cover
    // full frames and not just the stored parts.
    const auto decoded = test::DecodeVideoFrames(file, 20, 10, 4);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[1], test::BitmapRgba(cleared));
    EXPECT_EQ(decoded[2], test::BitmapRgba(same));
}

// The playing range wraps past the last frame, as the AVI file's does.
TEST(SaveToAPNG, FollowsTheWrappedRange) {
    const std::vector<Bitmap> frames = {PalettedFrame(12, 6, 0, 3), PalettedFrame(12, 6, 1, 3),
                                        PalettedFrame(12, 6, 2, 3), PalettedFrame(12, 6, 3, 3)};
    const FrameList list = FrameListOf(frames);
    AnimationModel box;
    box.SetFrames(&list);
    // With four frames, a start of 2 and an end of 0 the range is 2, 3, 0: three frames, with
    // frame 1 left out.
    box.SetTopIndex(2);
    box.SetEndIndex(0);
    TempDir dir;
    const fs::path file = dir.path() / "wrapped.apng";
    box.SaveToAPNG(file);
    const auto decoded = test::DecodeVideoFrames(file, 12, 6, 4);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0], test::BitmapRgba(frames[2]));
    EXPECT_EQ(decoded[1], test::BitmapRgba(frames[3]));
    EXPECT_EQ(decoded[2], test::BitmapRgba(frames[0]));
}

TEST(SaveToAPNG, NoFramesNoFileAndNeverReplacing) {
    TempDir dir;
    AnimationModel empty;
    // The model puts the file's path before the reason. AnimatedPngBytes knows no path, so its
    // message is the reason alone.
    EXPECT_EQ(test::ErrorMessageOf([&] { empty.SaveToAPNG(dir.path() / "none.apng"); }),
              (dir.path() / "none.apng").string() + ": there are no frames to save");
    EXPECT_EQ(test::ErrorMessageOf([] { AnimatedPngBytes({}); }), "there are no frames to save");

    const FrameList list = FrameListOf({PalettedFrame(8, 8, 0, 1)});
    AnimationModel box;
    box.SetFrames(&list);
    const fs::path file = dir.path() / "kept.apng";
    // Three bytes that are no picture make it plain whether the refused save touched the file.
    test::WriteFileBytes(file, {1, 2, 3});
    EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveToAPNG(file, OutputMode::NeverReplace); }),
              file.string() + ": the file already exists; it is not replaced");
    EXPECT_EQ(test::ReadFileBytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_THROW(box.SaveToAPNG(dir.path() / "missing" / "x.apng"), Error);
    // The one entry is kept.apng. The failed saves left neither a file nor a temporary one, and
    // the missing folder was not created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace tessaly
