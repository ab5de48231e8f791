/*
 * Checks the VSP encoder from both sides: the exact command bytes it picks for small planes made
 * by hand, and pictures that must come back unchanged through the decoder. The helpers build
 * 16-colour bitmaps from a function or from plane bytes, with palette levels that survive four-bit
 * storage, so whole bitmaps can be compared, palette included. The last test collects the error
 * messages for pictures the format cannot hold.
 */
#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/vsp/VspDecoder.h"
#include "picture/vsp/VspEncoder.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <array>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::DrawTrue;
using test::Hex;
using test::Noise;
using test::Rgba;

// A 16-colour picture: values 0-15 and a palette of 4-bit levels, the rest of it black, as the
// VSP decoder gives it back.
Bitmap Draw16(int width, int height, const std::function<std::uint8_t(int, int)>& value) {
    // Levels are multiples of 17, the values a four-bit level scales to, so the round trip loses
    // nothing: entry 3 is {51, 204, 85}, the last from 3 * 7 % 16 = 5. All 16 entries differ, as
    // the first level alone tells them apart.
    Bitmap bitmap;
    bitmap.reset(width, height, 8);
    for (int i = 0; i < 16; ++i)
        bitmap.palette[static_cast<std::size_t>(i)] = {
            static_cast<std::uint8_t>(17 * i), static_cast<std::uint8_t>(17 * (15 - i)),
            static_cast<std::uint8_t>(17 * ((i * 7) % 16))};
    // The mask keeps the low four bits, so a caller may pass a function with a wider range, such
    // as Noise.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.row(y)[x] = value(x, y) & 0x0F;
    return bitmap;
}

// One column of plane bytes, as pixels: bit 7 - i of plane k is bit k of pixel i.
using Planes = std::array<std::vector<std::uint8_t>, 4>;
Planes Column(std::vector<std::uint8_t> p0, std::vector<std::uint8_t> p1,
              std::vector<std::uint8_t> p2, std::vector<std::uint8_t> p3) {
    return {std::move(p0), std::move(p1), std::move(p2), std::move(p3)};
}
// The height is taken from plane 0 of the first column, so every other plane needs at least as
// many bytes.
Bitmap FromPlanes(const std::vector<Planes>& columns) {
    const int height = static_cast<int>(columns[0][0].size());
    // Plane bytes 80, 80, 00, 80 in one row give pixel 0 the value 1 + 2 + 8 = 11 and the seven
    // after it 0.
    return Draw16(static_cast<int>(columns.size()) * 8, height, [&](int x, int y) {
        std::uint8_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= ((columns[x / 8][k][y] >> (7 - x % 8)) & 1) << k;
        return v;
    });
}

// Bytes as spaced hex, so a failing comparison shows where streams part.
std::string Spaced(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        out += fmt::format("{:02X} ", b);
    return out;
}

EncodeOptions Options(int x, int y, int bank = 0) {
    EncodeOptions options;
    options.x = x;
    options.y = y;
    options.bank = bank;
    return options;
}

// Compares the stream byte for byte, which pins down the encoder's choices and not just a correct
// decode. A change that picks another command of equal length fails here even if the picture still
// decodes.
TEST(VspEncoder, PicksEachCommandWhereItPays) {
    const std::vector<std::uint8_t> varied = {0xF0, 0xE0, 0xD0, 0xC0};
    const std::vector<std::uint8_t> inverse = {0x0F, 0x1F, 0x2F, 0x3F};
    struct Case {
        const char* name;
        std::vector<Planes> columns;
        std::string want; // the plane stream after the 58-byte header
    } cases[] = {
        {"literals, copies of lower planes, an inverted copy through the mask, a run",
         {Column(varied, varied, inverse, {0, 0, 0, 0})},
         "F0 E0 D0 C0  03 03  06 03 03  01 03 00"},
        {"escapes for 0x00-0x07",
         {Column({0x05}, {0x07}, {0x08}, {0x00})},
         "07 05  07 07  08  07 00"},
        {"pair run",
         {Column({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE},
                 {0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE}, {0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE})},
         "02 02 AA 55  88 99 BB CC DD EE  04 05  04 05"},
        {"copies from the previous column, never in column 0",
         {Column(varied, varied, varied, varied), Column(varied, varied, varied, varied)},
         "F0 E0 D0 C0  03 03  03 03  03 03  00 03  00 03  00 03  00 03"},
    };
    // In the last case planes 1 to 3 of the second column could as well copy plane 0 with 03 03.
    // The expected 00 03 says that the previous column wins when the lengths are equal. In the
    // escape case a single zero is 07 00, one byte shorter than the run 01 00 00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap picture = FromPlanes(c.columns);
        const std::vector<std::uint8_t> vsp = EncodeVsp(picture);
        ASSERT_GE(vsp.size(), 0x3Au);
        EXPECT_EQ(std::vector<std::uint8_t>(vsp.begin() + 0x3A, vsp.end()), Hex(c.want));
        Bitmap decoded;
        EXPECT_EQ(DecodeVsp(vsp, decoded), DecodeStatus::Complete);
        EXPECT_EQ(decoded, picture);
    }
}

TEST(VspEncoder, LongestCountsSplitWhereTheFormatEnds) {
    // 400 rows, the most a VSP has. Plane 0 starts with 257 rows of 0xFF (a run of 256, as a
    // pair run would cover one row less) and goes on with values no command fits; planes 1 and
    // 3 copy it, 256 rows and then 144; plane 2, its inverse, is a run of 256 zeros and an
    // inverted copy of the rest; the second column repeats the first, copied from it in two
    // steps of 256 and 144 rows.
    std::vector<std::uint8_t> plane0(257, 0xFF);
    // The values stay within 8 to 255, so none needs the 07 escape, and each differs from its
    // neighbours. 257 + 143 makes the 400 rows.
    for (int i = 0; i < 143; ++i)
        plane0.push_back(static_cast<std::uint8_t>((i * 7) % 248 + 8));
    std::vector<std::uint8_t> inverted;
    for (std::uint8_t v : plane0)
        inverted.push_back(static_cast<std::uint8_t>(~v));
    const Planes column = Column(plane0, plane0, inverted, plane0);
    const Bitmap picture = FromPlanes({column, column});

    // The run takes the first 256 rows. The 257th FF is left over and goes out as a literal, ahead
    // of the 143 varied bytes.
    std::vector<std::uint8_t> want = Hex("01 FF FF");
    want.insert(want.end(), plane0.begin() + 256, plane0.end());
    // A count byte is one less than the rows: FF stands for 256 and 8F for 144. The mask lasts for
    // one copy only, so the 06 stands directly before the copy it inverts. Plane 3 could also copy
    // plane 1 here; the expected stream takes plane 0.
    for (const char* step : {"03 FF 03 8F", "01 FF 00 06 03 8F", "03 FF 03 8F",
                             "00 FF 00 8F 00 FF 00 8F 00 FF 00 8F 00 FF 00 8F"}) {
        const auto bytes = Hex(step);
        want.insert(want.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t> vsp = EncodeVsp(picture);
    EXPECT_EQ(Spaced(std::vector<std::uint8_t>(vsp.begin() + 0x3A, vsp.end())), Spaced(want));
    Bitmap decoded;
    EXPECT_EQ(DecodeVsp(vsp, decoded), DecodeStatus::Complete);
    EXPECT_EQ(decoded, picture);
}

TEST(VspEncoder, DecodesBackToThePictureThatWentIn) {
    struct Case {
        const char* name;
        Bitmap bitmap;
        EncodeOptions options;
    } cases[] = {
        {"one column, one row", Draw16(8, 1, [](int x, int) { return x; }), {}},
        {"noise", Draw16(40, 9, [](int x, int y) { return Noise(x, y); }), Options(8, 3, 15)},
        {"a full screen of shapes",
         Draw16(640, 400,
                [](int x, int y) {
                    // Squared distances below 22500 divided by 2000 give rings with the values 0
                    // to 11; outside the disc lie 40 x 25 tiles of 3 and 12.
                    const int dx = x - 320, dy = y - 200;
                    if (dx * dx + dy * dy < 150 * 150)
                        return (dx * dx + dy * dy) / 2000;
                    return (x / 40 + y / 25) % 2 ? 3 : 12;
                }),
         {}},
        {"at the far corner", Draw16(8, 1, [](int, int) { return 7; }), Options(632, 399, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> vsp = EncodeVsp(c.bitmap, c.options);
        Bitmap decoded;
        PictureInfo info;
        // Goes through DecodePicture, so the encoded header must also be recognised as VSP. The
        // far-corner case ends exactly on the screen's edge, 632 + 8 = 640 and 399 + 1 = 400.
        ASSERT_EQ(DecodePicture(vsp, decoded, &info), DecodeStatus::Complete);
        EXPECT_EQ(info.format, PictureFormat::Vsp);
        EXPECT_EQ(info.x, c.options.x);
        EXPECT_EQ(info.y, c.options.y);
        EXPECT_EQ(info.bank, c.options.bank);
        EXPECT_EQ(decoded, c.bitmap);
    }
}

TEST(VspEncoder, RandomStructuredPicturesDecodeBackExactly) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        // Widths are 8 to 640 in steps of 8 and heights 1 to 400, the sizes a VSP can have. The
        // third argument of StructuredValues runs from 1 to 16: seed 15 gives 16 and seed 16 gives
        // 1.
        const int width = 8 * (1 + static_cast<int>(Noise(1, 2, seed) % 80));
        const int height = 1 + static_cast<int>(Noise(3, 4, seed) % 400);
        const std::vector<std::uint8_t> values =
            test::StructuredValues(width, height, 1 + static_cast<int>(seed % 16), seed);
        const Bitmap picture = Draw16(width, height, [&](int x, int y) {
            return values[static_cast<std::size_t>(y) * width + x];
        });
        Bitmap decoded;
        ASSERT_EQ(DecodeVsp(EncodeVsp(picture), decoded), DecodeStatus::Complete)
            << "seed " << seed;
        ASSERT_EQ(decoded, picture) << "seed " << seed;
    }
}

TEST(VspEncoder, TakesTruecolourPicturesOfSixteenLevelColours) {
    // x + y runs from 0 to 27, so all 16 colours occur, as many as the palette holds.
    const Bitmap picture = DrawTrue(24, 5, 32, [](int x, int y) {
        const int i = (x + y) % 16;
        return Rgba{static_cast<std::uint8_t>(17 * i), 0, static_cast<std::uint8_t>(255 - 17 * i),
                    255};
    });
    Bitmap decoded;
    ASSERT_EQ(DecodePicture(EncodeVsp(picture), decoded), DecodeStatus::Complete);
    // Compared as RGBA because the source has no palette and the decoded picture does, so the two
    // bitmaps cannot be equal themselves.
    EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(picture));
}

TEST(VspEncoder, RefusesPicturesItCannotHoldAndSaysWhy) {
    const Bitmap odd = Draw16(12, 2, [](int x, int) { return x; });
    const Bitmap good = Draw16(16, 2, [](int x, int) { return x; });
    // Gives 24 colours: 16 reds without green, then 8 more with green 17. All are on the levels,
    // so only their number can be the reason for refusal.
    const Bitmap seventeen = DrawTrue(24, 1, 24, [](int x, int) {
        return Rgba{static_cast<std::uint8_t>(17 * (x % 16)),
                    static_cast<std::uint8_t>(x >= 16 ? 17 : 0), 0, 255};
    });
    // 16 is no multiple of 17, and with two colours in the picture the count is no obstacle.
    const Bitmap off_level = DrawTrue(8, 1, 24, [](int x, int) {
        return Rgba{x == 5 ? std::uint8_t{16} : std::uint8_t{0}, 0, 0, 255};
    });
    Bitmap off_palette = good;
    // Index 3 is used by the pixels at x = 3, so this entry matters to the picture.
    off_palette.palette[3] = {1, 2, 3};
    Bitmap wide_index = Draw16(16, 2, [](int x, int) { return x % 4; });
    wide_index.row(1)[2] = 200; // an index past 15: the colours are counted instead
    wide_index.palette[200] = {100, 0, 0};
    const Bitmap translucent = DrawTrue(8, 1, 32, [](int x, int) {
        return Rgba{0, 0, 0, x == 0 ? std::uint8_t{0} : std::uint8_t{255}};
    });
    const Bitmap tall = Draw16(8, 401, [](int, int) { return 1; });
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        EncodeOptions options;
        std::string want;
    } cases[] = {
        {"width no multiple of 8", &odd, {}, "12 pixels wide"},
        {"x no multiple of 8", &good, Options(4, 0), "x position 4"},
        {"past the right edge", &good, Options(632, 0), "outside the 640 x 400"},
        {"past the bottom", &tall, {}, "outside the 640 x 400"},
        {"bank 16", &good, Options(0, 0, 16), "bank 16"},
        {"17 colours", &seventeen, {}, "more than 16 colours"},
        {"colour off the levels", &off_level, {}, "pixel (5, 0) has the colour (16, 0, 0)"},
        {"palette entry off the levels", &off_palette, {}, "(1, 2, 3)"},
        {"index past 15 with a colour off the levels", &wide_index, {}, "(100, 0, 0)"},
        {"translucent", &translucent, {}, "not fully opaque"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wanted text need only occur somewhere in the message, so the wording around it may
        // change. An accepted picture fails as well, as its message would lack the text.
        const std::string message = test::ErrorMessageOf([&] { EncodeVsp(*c.bitmap, c.options); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessaly
