/*
 * Checks EncodeLegacyPms from three sides: the exact bytes of one small file, the return of the
 * same picture through DecodePicture, and the messages of the errors it raises. The round trips go
 * through the general DecodePicture, so they also show that an encoded file is recognised as the
 * legacy format. Pictures come from drawing functions and seeded noise, which makes a failing case
 * repeatable.
 */
#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Draw8;
using test::DrawTrue;
using test::Hex;
using test::Noise;
using test::Rgba;

// A mask left out stays an empty optional; the round-trip test expects such a file to read back
// with mask 0.
EncodeOptions Options(int x, int y, std::optional<std::uint16_t> mask = {}) {
    EncodeOptions options;
    options.x = x;
    options.y = y;
    options.mask = mask;
    return options;
}

TEST(LegacyPmsEncoder, WritesTheLayoutOfTheFormat) {
    // The 2 x 1 picture of pixels 3 and 255 with two colours set, at the origin, mask 0xFFFF.
    Bitmap picture;
    picture.reset(2, 1, 8);
    picture.palette[3] = {0x10, 0x20, 0x30};
    picture.palette[255] = {0xFF, 0xFF, 0xFF};
    picture.row(0)[0] = 3;
    picture.row(0)[1] = 255;
    const std::vector<std::uint8_t> file = EncodeLegacyPms(picture, Options(0, 0, 0xFFFF));
    ASSERT_EQ(file.size(), 803u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 12),
              Hex("00 00 00 00 01 00 00 00 01 00 FF FF"));
    // Colour 3 is stored at 0x20 + 3 * 3 = 0x29 in the order red, green, blue.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 0x29, file.begin() + 0x2C), Hex("10 20 30"));
    // Pixel 3 is stored as it is, but 255 would read as a command and so follows the escape 0xF8.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 0x320, file.end()), Hex("03 F8 FF"));
}

TEST(LegacyPmsEncoder, DecodesBackToThePictureThatWentIn) {
    struct Case {
        const char* name;
        Bitmap bitmap;
        EncodeOptions options;
    } cases[] = {
        {"one pixel at the far corner", Draw8(1, 1, [](int, int) { return 0xFC; }),
         Options(639, 479, 0x0001)},
        {"noise, odd width", Draw8(31, 9, [](int x, int y) { return Noise(x, y) & 0xFF; }),
         Options(100, 50)},
        {"the whole screen",
         Draw8(640, 480,
               [](int x, int y) {
                   // Inside a disc of radius 200 the value changes every three columns, which
                   // gives short runs; outside it, rows of 0xF8 and 0x07 alternate, which gives
                   // long runs, rows equal to the one two above, and a value that needs the
                   // escape.
                   const int dx = x - 320, dy = y - 240;
                   return dx * dx + dy * dy < 200 * 200 ? (x / 3) & 0xFF : (y % 2 ? 0xF8 : 0x07);
               }),
         Options(0, 0, 0x8000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = EncodeLegacyPms(c.bitmap, c.options);
        Bitmap decoded;
        PictureInfo info;
        ASSERT_EQ(DecodePicture(file, decoded, &info), DecodeStatus::Complete);
        EXPECT_EQ(info.format, PictureFormat::LegacyPms);
        EXPECT_EQ(info.x, c.options.x);
        EXPECT_EQ(info.y, c.options.y);
        EXPECT_EQ(info.mask, c.options.mask.value_or(0));
        EXPECT_EQ(decoded, c.bitmap);
    }
}

TEST(LegacyPmsEncoder, RandomStructuredPicturesDecodeBackExactly) {
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        // Widths run from 1 to 640, the widest picture the format takes, and heights from 1 to 10.
        const int width = 1 + static_cast<int>(Noise(5, 6, seed) % 640);
        const int height = 1 + static_cast<int>(Noise(7, 8, seed) % 10);
        const std::vector<std::uint8_t> values = test::StructuredValues(width, height, 256, seed);
        const Bitmap picture = Draw8(width, height, [&](int x, int y) {
            return values[static_cast<std::size_t>(y) * width + x];
        });
        Bitmap decoded;
        ASSERT_EQ(DecodePicture(EncodeLegacyPms(picture), decoded), DecodeStatus::Complete)
            << "seed " << seed;
        ASSERT_EQ(decoded, picture) << "seed " << seed;
    }
}

TEST(LegacyPmsEncoder, RefusesPicturesItCannotHoldAndSaysWhy) {
    const Bitmap small = Draw8(10, 10, [](int x, int) { return x; });
    const Bitmap wide = Draw8(641, 1, [](int x, int) { return x & 0xFF; });
    // Red holds the low byte of x and green the high byte, so the 300 pixels have 300 different
    // colours, too many for one palette.
    const Bitmap many = DrawTrue(300, 1, 24, [](int x, int) {
        return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0, 255};
    });
    // The position counts as well as the size: a picture 10 wide at x = 631 would end at column
    // 640, and one 10 high at y = 471 would end at row 480, each one past the last.
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        EncodeOptions options;
        std::string want;
    } cases[] = {
        {"wider than the screen", &wide, {}, "outside the 640 x 480"},
        {"past the right edge", &small, Options(631, 0), "at (631, 0) lies outside"},
        {"past the bottom", &small, Options(0, 471), "outside the 640 x 480"},
        {"left of the screen", &small, Options(-1, 0), "outside the 640 x 480"},
        {"more than 256 colours", &many, {}, "more than 256 colours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a part of the message is compared, so its other wording may change without breaking
        // the test.
        const std::string message =
            test::ErrorMessageOf([&] { EncodeLegacyPms(*c.bitmap, c.options); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessaly
