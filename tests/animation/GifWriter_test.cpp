// Animated GIF files of the animation box, read back by outside readers: ffprobe and ffmpeg,
// stb_image's GIF loader, and a plain walk over the file's blocks for what no reader reports
// (colour tables, rectangles, disposal, the loop).
#include "animation/AnimationModel.h"
#include "animation/GifWriter.h"
#include "base/ByteReader.h"
#include "support/AnimationFrames.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::FrameListOf;
using test::PalettedFrame;
using test::TempDir;
using Rgba = std::vector<std::uint8_t>;

// The picture as a GIF shows it: alpha 0 stays transparent (its colour does not count), any
// other alpha is opaque.
Rgba Shown(const Bitmap& frame) {
    // Alpha 128 becomes 255 with its colour kept, while a pixel of alpha 0 becomes four zero
    // bytes, so buffers can be compared byte for byte.
    Rgba rgba = test::BitmapRgba(frame);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
        else
            rgba[i + 3] = 255;
    return rgba;
}

// The same for pixels a reader decoded: the colour of a transparent pixel does not count.
Rgba Normalised(Rgba rgba) {
    // Unlike Shown, this leaves an alpha other than 0 as the reader gave it, so a reader that
    // returned 128 for an opaque pixel would fail the comparison.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

// A 24- or 32-bit frame in `colours` colours: pixel (x, y) takes colour number
// base + (x + y * width + shift) mod colours (below 1024, each number its own colour); at 32 bits
// the pixels with x % transparent_every == 1 have alpha 0 (never, for 0) and the others alpha 255
// or, every third, 128.
Bitmap TrueColour(int width, int height, int bits, int colours, int shift,
                  int transparent_every = 0, int base = 0) {
    Bitmap b;
    b.reset(width, height, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Worked for width 20, 100 colours and shift 7: pixel (3, 2) has number (3 + 40 + 7)
            // mod 100 = 50, stored below as the bytes 34, 51, 0. The shift moves the pattern along
            // and keeps the set of colours, provided the frame has at least `colours` pixels.
            const int c = base + (x + y * width + shift) % colours;
            std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * (bits / 8);
            // The number is split into two base-16 digits and a top digit 0 to 3, spread over the
            // byte range by 17 and 85. From 1024 on the top digit would be 4, and 4 * 85 = 340 no
            // longer fits a byte.
            p[0] = static_cast<std::uint8_t>((c % 16) * 17);
            p[1] = static_cast<std::uint8_t>((c / 16 % 16) * 17);
            p[2] = static_cast<std::uint8_t>(c / 256 * 85);
            if (bits == 32)
                p[3] = transparent_every > 0 && x % transparent_every == 1 ? 0
                       : x % 3 == 0                                        ? 128
                                                                           : 255;
        }
    return b;
}

// What the file's blocks say.
struct GifImage {
    bool local_table = false;
    int local_size = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // -1 lies outside what the file can hold (0 to 7 here, 0 to 65535 for the delay), so an image
    // without a graphic control block before it cannot pass for one with zeros.
    int disposal = -1;
    int delay = -1;
    bool transparent = false;
};
struct GifWalk {
    std::string signature;
    int width = 0, height = 0;
    bool global_table = false;
    // Worked out from the flags even when there is no global table, so it means something only
    // together with global_table.
    int global_size = 0;
    bool loops_forever = false;
    std::vector<GifImage> images;
    bool trailer = false;
};

// Expects the reader on a size byte and leaves it just behind the zero size that ends the chain.
// The overrun check ends the loop for a file cut off before that zero.
void SkipSubBlocks(ByteReader& r) {
    for (std::uint8_t n = r.u8(); n != 0 && !r.overrun(); n = r.u8())
        r.seek(r.position() + n);
}

// Steps through the blocks in file order and collects one GifImage per image descriptor, without
// decoding pixels. A damaged file raises no error here: the walk stops, and the missing trailer or
// images tell the caller.
GifWalk WalkGif(const std::vector<std::uint8_t>& bytes) {
    GifWalk walk;
    ByteReader r(bytes);
    walk.signature.assign(bytes.begin(), bytes.begin() + std::min<std::size_t>(6, bytes.size()));
    r.seek(6);
    walk.width = r.u16();
    walk.height = r.u16();
    const std::uint8_t flags = r.u8();
    r.u8(); // background
    r.u8(); // aspect
    walk.global_table = (flags & 0x80) != 0;
    // The low three bits hold an exponent: 0 stands for 2 entries, 7 for 2 << 7 = 256. At three
    // bytes an entry the step below then passes 768 bytes.
    walk.global_size = 2 << (flags & 7);
    if (walk.global_table)
        r.seek(r.position() + 3 * static_cast<std::size_t>(walk.global_size));
    // A graphic control block comes before the image it belongs to, so its fields wait here over
    // loop turns until the image descriptor fills in the rest. It is cleared after each image, or
    // the next one could inherit its delay and disposal.
    GifImage next;
    while (!r.overrun() && !r.at_end()) {
        const std::uint8_t block = r.u8();
        if (block == 0x3B) {
            walk.trailer = true;
            break;
        }
        if (block == 0x21) {
            const std::uint8_t label = r.u8();
            // The position of the first sub-block's size byte. The branches below may read as much
            // or as little as they need, because the reader goes back here before the sub-blocks
            // are skipped.
            const std::size_t at = r.position();
            if (label == 0xF9) {
                r.u8(); // size 4
                const std::uint8_t packed = r.u8();
                // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: 0x09 gives
                // disposal 2 with transparency, 0x04 gives disposal 1 without.
                next.disposal = (packed >> 2) & 7;
                next.transparent = (packed & 1) != 0;
                next.delay = r.u16();
            } else if (label == 0xFF) {
                std::span<const std::uint8_t> id;
                // The && chain reads in order, and each read moves on. After the 11-byte name
                // comes a sub-block of 3 bytes: the number 1, then a 16-bit repeat count in which
                // 0 means without end.
                if (r.u8() == 11 && r.try_bytes(11, id) &&
                    std::string(id.begin(), id.end()) == "NETSCAPE2.0")
                    walk.loops_forever = r.u8() == 3 && r.u8() == 1 && r.u16() == 0;
            }
            r.seek(at);
            SkipSubBlocks(r);
        } else if (block == 0x2C) {
            next.x = r.u16();
            next.y = r.u16();
            next.width = r.u16();
            next.height = r.u16();
            const std::uint8_t image_flags = r.u8();
            next.local_table = (image_flags & 0x80) != 0;
            next.local_size = next.local_table ? 2 << (image_flags & 7) : 0;
            r.seek(r.position() + 3 * static_cast<std::size_t>(next.local_size));
            r.u8(); // LZW code size
            SkipSubBlocks(r);
            walk.images.push_back(next);
            next = GifImage{};
        } else {
            break;
        }
    }
    return walk;
}

struct Saved {
    fs::path file;
    std::vector<std::uint8_t> bytes;
};

// The box gets a pointer to the list, so the list is declared first and outlives it. The file name
// is fixed: a second call with the same folder replaces the first file, and only the returned
// bytes still hold the earlier one.
Saved SaveGif(const TempDir& dir, const std::vector<Bitmap>& frames, int rate) {
    const FrameList list = FrameListOf(frames);
    AnimationModel box;
    box.SetFrames(&list);
    box.SetFrameRate(rate);
    const fs::path file = dir.path() / "anim.gif";
    box.SaveToGIF(file);
    return {file, test::ReadFileBytes(file)};
}

TEST(SaveToGIF, FramesComeBackExactlyFromEveryReader) {
    const std::vector<Bitmap> one_palette = {
        PalettedFrame(30, 20, 0, 5), PalettedFrame(30, 20, 1, 5), PalettedFrame(30, 20, 2, 5)};
    struct Case {
        std::string name;
        std::vector<Bitmap> frames;
        int rate;
        bool global_only; // no frame has a table of its own, else some frame has one
        bool transparent;
    };
    // In the case of 255 other colours the base of 300 gives numbers 300 to 554 against 0 to 254
    // in the first frame. Together that is 510, too many for one table, while 255 and the
    // transparent entry just fill 256.
    const Case cases[] = {
        {"8-bit frames of one palette", one_palette, 10, true, false},
        {"8-bit, 8-bit and 16-bit frames of 48 x 32 in other palettes",
         {PalettedFrame(48, 32, 0, 3), PalettedFrame(48, 32, 1, 7), TrueColour(48, 32, 32, 200, 0)},
         7,
         false,
         false},
        {"24-bit frames sharing 100 colours",
         {TrueColour(20, 10, 24, 100, 0), TrueColour(20, 10, 24, 100, 7)},
         4,
         true,
         false},
        {"32-bit frames with transparency and partial alpha",
         {TrueColour(16, 12, 32, 60, 0, 4), TrueColour(16, 12, 32, 60, 5, 5),
          TrueColour(16, 12, 32, 60, 9, 3)},
         18,
         true,
         true},
        {"frames of 255 other colours each and transparency",
         {TrueColour(32, 16, 32, 255, 0, 31), TrueColour(32, 16, 32, 255, 100, 31, 300)},
         1,
         false,
         true},
        {"a single frame", {PalettedFrame(9, 7, 0, 2)}, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Saved saved = SaveGif(dir, c.frames, c.rate);
        const int width = c.frames[0].width, height = c.frames[0].height;
        const int count = static_cast<int>(c.frames.size());

        const test::VideoProbe probe = test::ProbeVideo(saved.file);
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(probe.format, "gif");
        EXPECT_EQ(probe.codec, "gif");
        EXPECT_EQ(probe.width, width);
        EXPECT_EQ(probe.height, height);
        EXPECT_EQ(probe.frames, count);
        // The rate as ffprobe reads it: the stream lasts count / rate seconds, frame n starts
        // at n / rate seconds to the hundredth.
        EXPECT_NEAR(probe.duration, static_cast<double>(count) / c.rate, 0.0051);
        const std::vector<double> times = test::FrameTimes(saved.file);
        ASSERT_EQ(times.size(), c.frames.size());
        // 0.0051 is the half hundredth that rounding can cost, with a little room for floating
        // point. At rate 7 frame 1 is due at 0.1429 s and stored at 14 hundredths, 0.0029 off.
        for (std::size_t n = 0; n < times.size(); ++n)
            EXPECT_NEAR(times[n], static_cast<double>(n) / c.rate, 0.0051) << n;
        const auto by_ffmpeg = test::DecodeVideoFrames(saved.file, width, height, 4);
        ASSERT_EQ(by_ffmpeg.size(), c.frames.size());
        const test::GifFrames by_stb = test::LoadGifFrames(saved.file);
        ASSERT_EQ(by_stb.frames.size(), c.frames.size());
        // Both readers return whole pictures even where the file stores a smaller rectangle, so
        // each is compared with the complete source frame.
        for (std::size_t n = 0; n < c.frames.size(); ++n) {
            EXPECT_TRUE(Normalised(by_ffmpeg[n]) == Shown(c.frames[n])) << "ffmpeg, frame " << n;
            EXPECT_TRUE(Normalised(by_stb.frames[n]) == Shown(c.frames[n])) << "stb, frame " << n;
        }

        // Shown for 1 / rate seconds each, rounded to hundredths that add up to the whole.
        const GifWalk walk = WalkGif(saved.bytes);
        EXPECT_EQ(walk.signature, "GIF89a");
        EXPECT_TRUE(walk.loops_forever);
        EXPECT_TRUE(walk.trailer);
        ASSERT_EQ(walk.images.size(), c.frames.size());
        int total = 0;
        for (std::size_t n = 0; n < walk.images.size(); ++n) {
            const GifImage& image = walk.images[n];
            total += image.delay;
            // The running total is checked, not the single delay, so rounding cannot pile up.
            // Three frames at rate 7 must end at 103 / 7 = 14, 203 / 7 = 29 and 303 / 7 = 43,
            // which makes delays of 14, 15 and 14.
            EXPECT_EQ(total, (static_cast<int>(n + 1) * 100 + c.rate / 2) / c.rate) << n;
            EXPECT_EQ(by_stb.delays_ms[n], image.delay * 10) << n;
            EXPECT_EQ(image.transparent, c.transparent) << n;
            // Disposal 2 clears the image's area before the next one, 1 leaves it standing. With
            // 1, a pixel that turns transparent would go on showing the older colour beneath.
            EXPECT_EQ(image.disposal, c.transparent ? 2 : 1) << n;
            if (c.global_only) {
                EXPECT_FALSE(image.local_table) << n;
            }
        }
        // A file with local tables may still have a global one: it is there exactly when frame 0
        // brought no table of its own.
        EXPECT_EQ(walk.global_table, c.global_only || !walk.images[0].local_table);
        if (!c.global_only) {
            EXPECT_TRUE(std::any_of(walk.images.begin(), walk.images.end(),
                                    [](const GifImage& i) { return i.local_table; }));
        }
    }
}

// Frames whose colours together pass 256 each keep their own table; frames of one palette
// share it; later frames store only the rectangle that changed.
TEST(SaveToGIF, ColourTablesAndChangedRectangles) {
    TempDir dir;
    {
        // 32 x 8 pixels: every one of the 256 palette entries once.
        const auto all_entries = [](int seed) {
            Bitmap b = PalettedFrame(32, 8, 0, seed);
            for (std::size_t i = 0; i < b.pixels.size(); ++i)
                b.pixels[i] = static_cast<std::uint8_t>(i);
            return b;
        };
        const std::vector<Bitmap> frames = {all_entries(3), all_entries(7), all_entries(9)};
        const GifWalk walk = WalkGif(SaveGif(dir, frames, 5).bytes);
        // All 256 colours of frame 0 fill the global table; the others differ.
        EXPECT_TRUE(walk.global_table);
        ASSERT_EQ(walk.images.size(), 3u);
        EXPECT_FALSE(walk.images[0].local_table);
        EXPECT_TRUE(walk.images[1].local_table);
        EXPECT_TRUE(walk.images[2].local_table);
    }
    {
        Bitmap base = PalettedFrame(40, 30, 0, 5);
        Bitmap moved = base;
        // Columns 5 to 8 and rows 12 to 14 change, which gives the rectangle 4 x 3 at (5, 12)
        // wanted below. This needs an old value other than 7 somewhere along each edge of the
        // block.
        for (int y = 12; y < 15; ++y)
            for (int x = 5; x < 9; ++x)
                moved.row(y)[x] = 7;
        // Nothing differs from the frame before, yet the frame needs an image to carry its delay:
        // a single pixel at (0, 0).
        const Bitmap same = moved;
        const GifWalk walk = WalkGif(SaveGif(dir, {base, moved, same}, 5).bytes);
        EXPECT_EQ(walk.global_size, 256);
        ASSERT_EQ(walk.images.size(), 3u);
        struct Want {
            int x, y, width, height;
        };
        const Want want[] = {{0, 0, 40, 30}, {5, 12, 4, 3}, {0, 0, 1, 1}};
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(walk.images[n].x, want[n].x) << n;
            EXPECT_EQ(walk.images[n].y, want[n].y) << n;
            EXPECT_EQ(walk.images[n].width, want[n].width) << n;
            EXPECT_EQ(walk.images[n].height, want[n].height) << n;
            EXPECT_FALSE(walk.images[n].local_table) << n;
        }
    }
}

// 256 opaque colours, each twice, and pixel 0 transparent.
Bitmap WithOneTransparentPixel() {
    // 32 x 16 is 512 pixels for 256 colours. Pixel 0 gives up colour 0, but pixel 256 has it too,
    // so 256 opaque colours remain and transparency asks for a 257th entry.
    Bitmap b = TrueColour(32, 16, 32, 256, 0);
    for (std::size_t i = 3; i < b.pixels.size(); i += 4)
        b.pixels[i] = 255;
    b.pixels[3] = 0;
    return b;
}

// Nothing is quantised: a frame of more colours than a GIF frame holds refuses the file.
TEST(SaveToGIF, RefusesAFrameOfMoreThan256Colours) {
    struct Case {
        std::string name;
        std::vector<Bitmap> frames;
        int top; // the frame the range starts at
        std::string want;
    };
    // The last case starts at index 1, so the refused frame is the second in the range but is
    // still called frame 3, its place in the box. Its 20 x 20 pixels are just enough for 400
    // colours to appear.
    const Case cases[] = {
        {"300 colours in frame 2",
         {TrueColour(20, 20, 24, 100, 0), TrueColour(20, 20, 24, 300, 0)},
         0,
         "frame 2 has more than 256 colours"},
        {"256 colours and transparency",
         {WithOneTransparentPixel()},
         0,
         "frame 1 has more than 256 colours"},
        {"numbered as the box numbers them",
         {TrueColour(20, 20, 24, 10, 0), TrueColour(20, 20, 24, 10, 1),
          TrueColour(20, 20, 24, 400, 0)},
         1,
         "frame 3 has more than 256 colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FrameList list = FrameListOf(c.frames);
        AnimationModel box;
        box.SetFrames(&list);
        box.SetTopIndex(c.top);
        const fs::path file = dir.path() / "many.gif";
        EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveToGIF(file); }),
                  file.string() + ": " + c.want +
                      ", more than a GIF frame holds (APNG and AVI files keep them all)");
        // Neither the GIF nor a half-written or temporary file is left behind.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

TEST(SaveToGIF, NoFramesNoFileAndNeverReplacing) {
    TempDir dir;
    AnimationModel empty;
    EXPECT_EQ(test::ErrorMessageOf([&] { empty.SaveToGIF(dir.path() / "none.gif"); }),
              (dir.path() / "none.gif").string() + ": there are no frames to save");
    EXPECT_EQ(test::ErrorMessageOf([] { AnimatedGifBytes({}); }), "there are no frames to save");

    const FrameList list = FrameListOf({PalettedFrame(8, 8, 0, 1)});
    AnimationModel box;
    box.SetFrames(&list);
    const fs::path file = dir.path() / "kept.gif";
    test::WriteFileBytes(file, {1, 2, 3});
    EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveToGIF(file, OutputMode::NeverReplace); }),
              file.string() + ": the file already exists; it is not replaced");
    EXPECT_EQ(test::ReadFileBytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
    box.SaveToGIF(file);
    EXPECT_EQ(WalkGif(test::ReadFileBytes(file)).images.size(), 1u);
    // One entry in the folder: neither the refused nor the completed save left another file beside
    // the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace tessaly
