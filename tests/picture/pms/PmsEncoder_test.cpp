/*
 * Checks the 8-bit PMS encoder mostly by round trips: pictures are drawn in memory, encoded and
 * decoded, and the result must equal the input. The fixed pictures go through two decoding paths,
 * PmsToBitmap and the format-detecting DecodePicture, so a mistake shared by the encoder and one
 * decoder can still show up. The remaining tests cover truecolour input reduced to a palette, the
 * header fields byte by byte, and the error messages for pictures or positions that are refused.
 */
#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/pms/Pms8ToBmp.h"
#include "picture/pms/PmsEncoder.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Draw8;
using test::DrawTrue;
using test::Noise;
using test::Rgba;

// Leaving out the mask keeps the optional empty, which is different from passing 0: the header
// test expects 0xFFFF for an unset mask and 0 for an explicit one.
EncodeOptions Options(int x, int y, std::optional<std::uint16_t> mask = {}) {
    EncodeOptions options;
    options.x = x;
    options.y = y;
    options.mask = mask;
    return options;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    ByteReader in(b, at);
    return in.u32();
}

// Pictures that between them need every command at its limits: noise (literals and escapes),
// long runs and pair runs that cross the longest count, rows repeated one and two rows down,
// odd widths and a single pixel.
struct Picture {
    const char* name;
    Bitmap bitmap;
};
std::vector<Picture> Pictures() {
    return {
        {"one pixel", Draw8(1, 1, [](int, int) { return 0xFE; })},
        {"noise, odd width", Draw8(33, 7, [](int x, int y) { return Noise(x, y) & 0xFF; })},
        {"escaped values only", Draw8(9, 5, [](int x, int y) { return 0xF8 + (x + y) % 8; })},
        {"long runs, pairs and copies", Draw8(1037, 6,
                                              [](int x, int y) -> std::uint8_t {
                                                  // Rows 0 and 2 are the same alternation of 0x10 and
                                                  // 0xFF, so row 2 can be copied from two rows up but
                                                  // not from row 1.
                                                  switch (y) {
                                                  case 0:
                                                      return x % 2 ? 0xFF : 0x10;
                                                  case 1:
                                                      return x < 700 ? 0x42 : 0xFA;
                                                  case 2:
                                                      return x % 2 ? 0xFF : 0x10;
                                                  case 3:
                                                      // Row 3 matches row 1 only for the first 700 pixels;
                                                      // it stays 0x42 up to column 799, where row 1 has
                                                      // already changed to 0xFA. A copy from two rows up
                                                      // therefore has to end in the middle of a run.
                                                      return x < 800 ? 0x42 : Noise(x, y);
                                                  default:
                                                      // y is not used, so row 5 repeats row 4 exactly, one
                                                      // row down.
                                                      return Noise(x % 300, 4);
                                                  }
                                              })},
        {"tall and narrow", Draw8(3, 700, [](int x, int y) { return (y / 5 + x) & 0xFF; })},
        {"widest", Draw8(16384, 1, [](int x, int) { return (x / 300) & 0xFF; })},
    };
}

TEST(PmsEncoder, DecodesBackToThePictureThatWentIn) {
    for (const auto& p : Pictures()) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> pms = EncodePms(p.bitmap);
        EXPECT_EQ(PmsDepth(pms), 8);
        Bitmap decoded;
        ASSERT_TRUE(PmsToBitmap(pms, decoded));
        EXPECT_EQ(decoded, p.bitmap);

        // The plug-ins' decoder, through the format detection.
        Bitmap plugin_decoded;
        PictureInfo info;
        // An assertion rather than an expectation, because info and the bitmap mean nothing unless
        // decoding completed.
        ASSERT_EQ(DecodePicture(pms, plugin_decoded, &info), DecodeStatus::Complete);
        EXPECT_EQ(info.format, PictureFormat::Pms);
        EXPECT_EQ(plugin_decoded, p.bitmap);
    }
}

TEST(PmsEncoder, RandomStructuredPicturesDecodeBackExactly) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        // Widths run from 1 to 700 and heights from 1 to 12.
        const int width = 1 + static_cast<int>(Noise(1, 2, seed) % 700);
        const int height = 1 + static_cast<int>(Noise(3, 4, seed) % 12);
        // Every third seed passes 256; the others pass 1 + seed % 9, which gives 2 to 9. Seed 10,
        // for example, passes 2.
        const std::vector<std::uint8_t> values = test::StructuredValues(
            width, height, seed % 3 == 0 ? 256 : 1 + static_cast<int>(seed % 9), seed);
        const Bitmap picture = Draw8(width, height, [&](int x, int y) {
            return values[static_cast<std::size_t>(y) * width + x];
        });
        Bitmap decoded;
        ASSERT_EQ(DecodePicture(EncodePms(picture), decoded), DecodeStatus::Complete)
            << "seed " << seed;
        ASSERT_EQ(decoded, picture) << "seed " << seed;
    }
}

TEST(PmsEncoder, TakesTruecolourPicturesThatFitOnePalette) {
    // 256 colours exactly, and alpha 255 throughout: nothing is lost.
    const Bitmap picture = DrawTrue(40, 20, 32, [](int x, int y) {
        // The 800 pixels run through all 256 values of i more than three times. Red equals i, so
        // the colours stay distinct although i * 3 wraps around in a byte.
        const int i = (x + 40 * y) % 256;
        return Rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                    static_cast<std::uint8_t>(255 - i), 255};
    });
    Bitmap decoded;
    ASSERT_TRUE(PmsToBitmap(EncodePms(picture), decoded));
    EXPECT_EQ(decoded.bits, 8);
    EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(picture));
    // Pixels 0 and 1 of the top row have i = 0 and i = 1, the first two colours met, so they must
    // get indexes 0 and 1.
    EXPECT_EQ(decoded.row(0)[0], 0) << "colours are numbered as they first appear";
    EXPECT_EQ(decoded.row(0)[1], 1);
}

TEST(PmsEncoder, WritesPositionAndMaskInTheHeader) {
    const Bitmap picture = Draw8(3, 2, [](int x, int) { return x; });
    struct Case {
        EncodeOptions options;
        std::uint32_t x, y;
        std::uint16_t mask;
    } cases[] = {
        {{}, 0, 0, 0xFFFF},
        {Options(12, 345, 0x7FFF), 12, 345, 0x7FFF},
        {Options(0, 0, 0), 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> pms = EncodePms(picture, c.options);
        // The mask is stored low byte first: 0x7FFF is FF at 0x0A and 7F at 0x0B.
        EXPECT_EQ(pms[0x0A] | (pms[0x0B] << 8), c.mask);
        EXPECT_EQ(U32At(pms, 0x10), c.x);
        EXPECT_EQ(U32At(pms, 0x14), c.y);
        EXPECT_EQ(U32At(pms, 0x18), 3u);
        EXPECT_EQ(U32At(pms, 0x1C), 2u);
        EXPECT_EQ(U32At(pms, 0x24), 0x30u) << "palette after the header";
        // The palette takes 256 entries of 3 bytes, 0x300 in all, so the pixels start at 0x30 +
        // 0x300.
        EXPECT_EQ(U32At(pms, 0x20), 0x330u) << "pixels after the palette";
    }
}

TEST(PmsEncoder, RefusesPicturesItCannotHoldAndSaysWhy) {
    // Pixel 256 has red 0 like pixel 0, but green 1, which makes it the 257th colour.
    const Bitmap many = DrawTrue(257, 1, 24, [](int x, int) {
        return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0, 255};
    });
    const Bitmap translucent = DrawTrue(2, 2, 32, [](int x, int y) {
        // In a 2 x 2 picture x + y is 2 only at (1, 1), the position the message must name.
        return Rgba{1, 2, 3, static_cast<std::uint8_t>(x + y == 2 ? 254 : 255)};
    });
    Bitmap empty;
    Bitmap too_wide;
    // One pixel wider than the widest picture that the round trip accepts.
    too_wide.reset(16385, 1, 8);
    // The negative position is paired with the translucent picture on purpose to keep in mind:
    // both are grounds for refusal, and the expected text requires the position to be the one
    // reported.
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        EncodeOptions options;
        std::string want;
    } cases[] = {
        {"257 colours", &many, {}, "more than 256 colours"},
        {"a translucent pixel", &translucent, {}, "pixel (1, 1) is not fully opaque"},
        {"empty", &empty, {}, "not 0 bits"},
        {"wider than 16384", &too_wide, {}, "16385 x 1"},
        {"negative position", &translucent, Options(0, -3), "negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = test::ErrorMessageOf([&] { EncodePms(*c.bitmap, c.options); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessaly
