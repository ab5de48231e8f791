/*
 * Checks that EncodePms16 picks the expected command for each pattern, that its files decode back
 * to the same picture, and that it refuses what the format cannot hold. Widen and FromWords turn
 * RGB565 words into full-colour pictures whose channels lie exactly on the levels the encoder
 * accepts. Stream cuts the coded pixels out of a finished file, so the command test can compare
 * them byte for byte. The round trips go through DecodePicture and cover pictures with and without
 * an alpha plane.
 */
#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::DrawTrue;
using test::Hex;
using test::Noise;
using test::Rgba;

// Repeats each channel's top bits in its empty low bits, so 0xF800 gives red 31 * 8 + 7 = 255. A
// channel value off these levels would make the encoder refuse the picture.
Rgba Widen(std::uint16_t w, std::uint8_t alpha = 255) {
    const unsigned r = w >> 11, g = (w >> 5) & 0x3F, b = w & 0x1F;
    return {static_cast<std::uint8_t>((r << 3) | (r >> 2)),
            static_cast<std::uint8_t>((g << 2) | (g >> 4)),
            static_cast<std::uint8_t>((b << 3) | (b >> 2)), alpha};
}

// A 32-bit picture of RGB565 words, rows top-down, fully opaque.
Bitmap FromWords(int width, const std::vector<std::uint16_t>& words) {
    // The division rounds down, so words that do not fill a last row are dropped.
    const int height = static_cast<int>(words.size()) / width;
    return DrawTrue(width, height, 32, [&](int x, int y) {
        return Widen(words[static_cast<std::size_t>(y * width + x)]);
    });
}

// Streams are compared as hex text, so that a mismatch prints in the same form as the wanted
// string.
std::string Spaced(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes)
        out += fmt::format("{:02X} ", b);
    return out;
}

// The file holds the offset of the coded pixels at 0x20 and that of the alpha plane right after
// it. An alpha offset of 0 means there is no plane, and the stream then runs to the end of the
// file.
std::vector<std::uint8_t> Stream(const std::vector<std::uint8_t>& pms) {
    ByteReader in(pms, 0x20);
    const std::uint32_t data = in.u32();
    const std::uint32_t alpha = in.u32();
    return {pms.begin() + data, alpha ? pms.begin() + alpha : pms.end()};
}

std::vector<std::uint16_t> Times(std::vector<std::uint16_t> unit, int times) {
    std::vector<std::uint16_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// 0x1234, 0x8765, 0x5555 and 0x2222 differ in the high bits a 0xF9 group shares.
constexpr std::uint16_t A = 0x1234, B = 0x8765, C = 0x5555, D = 0x2222;

// 256 words with the same high bits and every combination of the low ones.
std::vector<std::uint16_t> SharedHighBits() {
    std::vector<std::uint16_t> out;
    // Bits 6 and 7 of l become the low red bits, bits 2 to 5 the low green bits, and bits 0 and 1
    // the low blue bits. For l = 0x42 that gives 0x0800 + 2 = 0x0802.
    for (unsigned l = 0; l < 256; ++l)
        out.push_back(static_cast<std::uint16_t>(((l & 0xC0) << 5) | ((l & 0x3C) << 3) | (l & 3)));
    return out;
}

TEST(Pms16Encoder, PicksEachCommandWhereItPays) {
    // A group's count byte holds the number of pixels less one, so FF covers 256 of them. The
    // repeated first word makes 257, and the last one has to follow as the literal 00 00.
    std::vector<std::uint16_t> group = SharedHighBits();
    group.push_back(group[0]);
    std::string group_want = "F9 FF 00";
    for (unsigned l = 0; l < 256; ++l)
        group_want += fmt::format(" {:02X}", l);
    group_want += " 00 00";
    // The longest run is 255 + 3 = 258 pixels and the longest pair run 2 * (255 + 2) = 514; each
    // case is one pixel wider, which forces a literal after it. Times makes 516 words for the pair
    // case, and FromWords drops the last, as the picture is 515 wide.
    struct Case {
        const char* name;
        int width;
        std::vector<std::uint16_t> words;
        std::string want;
    } cases[] = {
        {"literal, and the escape of a low byte from 0xF8", 2, {A, 0x12F8}, "34 12 F8 F8 12"},
        {"shortest run", 3, {A, A, A}, "FD 00 34 12"},
        {"longest run, then a literal", 259, std::vector<std::uint16_t>(259, A),
         "FD FF 34 12 34 12"},
        {"shortest pair run", 4, {A, B, A, B}, "FC 00 34 12 65 87"},
        {"longest pair run, then a literal", 515, Times({A, B}, 258), "FC FF 34 12 65 87 34 12"},
        {"shortest group sharing the high bits", 3, {0x0000, 0x0001, 0x0802}, "F9 02 00 00 01 42"},
        {"longest group, then a literal", 257, group, group_want},
        {"copy from the row above", 2, {A, B, A, B}, "34 12 65 87 FF 00"},
        {"copy from two rows up", 2, {A, B, C, D, A, B}, "34 12 65 87 55 55 22 22 FE 00"},
        {"above-right and above-left", 3, {A, B, C, B, D, B}, "34 12 65 87 55 55 FA 22 22 FB"},
        {"diagonals between the borders", 2, {A, B, B, A}, "34 12 65 87 FA FB"},
        // Readers that index one flat array would find C and B past the borders.
        {"no above-right in the last column", 2, {A, B, C, C}, "34 12 65 87 55 55 55 55"},
        {"no above-left in the first column",
         2,
         {A, B, C, D, B, C},
         "34 12 65 87 55 55 22 22 65 87 FB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap picture = FromWords(c.width, c.words);
        const std::vector<std::uint8_t> pms = EncodePms16(picture);
        // This pins the choice of commands, not only that the stream is valid: a longer coding of
        // the same picture fails here although it would pass the decoding below.
        EXPECT_EQ(Spaced(Stream(pms)), Spaced(Hex(c.want)));
        Bitmap decoded;
        ASSERT_EQ(DecodePicture(pms, decoded), DecodeStatus::Complete);
        EXPECT_EQ(decoded, picture);
    }
}

TEST(Pms16Encoder, RandomStructuredPicturesDecodeBackExactly) {
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        // Widths go up to 600, beyond the 258 pixels of the longest single run or row copy, so
        // long stretches have to be split.
        const int width = 1 + static_cast<int>(Noise(1, 2, seed) % 600);
        const int height = 1 + static_cast<int>(Noise(3, 4, seed) % 10);
        const std::vector<std::uint8_t> values = test::StructuredValues(width, height, 256, seed);
        // Few high-bit groups, so 0xF9 runs occur; low bytes from 0xF8 need the escape.
        const Bitmap picture = test::DrawTrue(width, height, 32, [&](int x, int y) {
            const unsigned v = values[static_cast<std::size_t>(y) * width + x];
            const auto word =
                static_cast<std::uint16_t>((v % 4) * 0x2104 + (v / 4) * 0x0841 % 0x10000);
            // Odd seeds take their alpha from the value and even seeds are opaque, so both kinds
            // of picture are tried.
            return Widen(word, seed % 2 ? static_cast<std::uint8_t>(v) : std::uint8_t{255});
        });
        Bitmap decoded;
        ASSERT_EQ(DecodePicture(EncodePms16(picture), decoded), DecodeStatus::Complete)
            << "seed " << seed;
        ASSERT_EQ(decoded, picture) << "seed " << seed;
    }
}

TEST(Pms16Encoder, DecodesBackToThePictureThatWentIn) {
    struct Case {
        const char* name;
        Bitmap bitmap;
        AlphaPlane alpha;
        bool want_alpha_plane;
    } cases[] = {
        {"one pixel", FromWords(1, {0xFFFF}), AlphaPlane::kAuto, false},
        {"noise, odd width",
         DrawTrue(37, 11, 32,
                  [](int x, int y) { return Widen(static_cast<std::uint16_t>(Noise(x, y))); }),
         AlphaPlane::kAuto, false},
        {"alpha gradient over shapes",
         DrawTrue(65, 33, 32,
                  [](int x, int y) {
                      // A red disc on cyan gives runs whose length changes from row to row.
                      const std::uint16_t w =
                          (x - 30) * (x - 30) + (y - 16) * (y - 16) < 200 ? 0xF800 : 0x07FF;
                      // Alpha rises by 4 a column to 252 at x = 63, and the cast brings it back to
                      // 0 in the last column.
                      return Widen(w, static_cast<std::uint8_t>(x * 4));
                  }),
         AlphaPlane::kAuto, true},
        {"opaque with an alpha plane asked for",
         DrawTrue(9, 4, 24,
                  [](int x, int y) { return Widen(static_cast<std::uint16_t>(x * 999 + y)); }),
         AlphaPlane::kAlways, true},
        {"a screenful",
         DrawTrue(640, 480, 32,
                  [](int x, int y) {
                      // x / 8 reaches 79, more than five bits hold, so the cast cuts it and the
                      // red steps start again every 256 columns. The green part stays at 59 or
                      // less and the blue at 27 or less, so neither spills into its neighbour.
                      return Widen(static_cast<std::uint16_t>(((x / 8) << 11) | ((y / 8) << 5) |
                                                              ((x + y) / 40)));
                  }),
         AlphaPlane::kNever, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeOptions options;
        options.alpha = c.alpha;
        options.x = 5;
        options.y = 7;
        const std::vector<std::uint8_t> pms = EncodePms16(c.bitmap, options);
        Bitmap decoded;
        PictureInfo info;
        ASSERT_EQ(DecodePicture(pms, decoded, &info), DecodeStatus::Complete);
        EXPECT_EQ(info.format, PictureFormat::Pms16);
        // With kAuto the plane is expected only for the picture that has transparency; kAlways
        // adds one to an opaque picture too.
        EXPECT_EQ(info.has_alpha, c.want_alpha_plane);
        EXPECT_EQ(info.x, 5);
        EXPECT_EQ(info.y, 7);
        // Pixels are compared as RGBA values, not as whole bitmaps, because one of the pictures
        // goes in at 24 bits.
        EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(c.bitmap));
    }
}

TEST(Pms16Encoder, RefusesPicturesItCannotHoldAndSaysWhy) {
    // Only the last pixel is off, and only in blue: 8 and 4 are levels of red and green, but 12
    // lies between the blue levels 8 and 16. The message has to name that pixel.
    const Bitmap off565 = DrawTrue(3, 2, 24, [](int x, int y) {
        return x == 2 && y == 1 ? Rgba{8, 4, 12, 255} : Widen(0x1234);
    });
    const Bitmap green_off = DrawTrue(1, 1, 24, [](int, int) { return Rgba{0, 1, 0, 255}; });
    // The left pixel has alpha 128 and the right one 255, so a single translucent pixel is enough
    // for the refusal under kNever.
    const Bitmap translucent =
        DrawTrue(2, 1, 32, [](int x, int) { return Widen(0, x ? 255 : 128); });
    EncodeOptions never;
    never.alpha = AlphaPlane::kNever;
    // Leaves the alpha choice at its default, so that the negative position is what the message
    // reports.
    EncodeOptions left;
    left.x = -1;
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        EncodeOptions options;
        std::string want;
    } cases[] = {
        {"a colour between the RGB565 levels",
         &off565,
         {},
         "pixel (2, 1) has the colour (8, 4, 12)"},
        {"green off its 6-bit levels", &green_off, {}, "RGB565 cannot hold"},
        {"transparency without an alpha plane", &translucent, never, "transparent"},
        {"negative position", &translucent, left, "negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            test::ErrorMessageOf([&] { EncodePms16(*c.bitmap, c.options); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessaly
