/*
 * Runs ReadBmp over files from BmpFromBitmap, over layouts put together byte by byte, over files
 * cut at each length, and over files with random damage. RawBmp builds the hand-made files from
 * separate values, so a test can declare one thing in the header and store another after it. An
 * accepted file is compared with the expected picture; a refused one throws Error, whose text is
 * compared instead. Those texts depend on where the data ends, so the order of the reader's checks
 * is tested too.
 */
#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/dib/BmpReader.h"
#include "picture/dib/BmpWriter.h"
#include "support/ErrorMessage.h"
#include "support/TestPictures.h"

#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Draw8;
using test::DrawTrue;
using test::Noise;
using test::Rgba;

TEST(BmpReader, ReadsWhatTheBmpWriterWrites) {
    // Some widths need row padding and some do not: 7 pixels at 24 bits are 21 bytes stored as 24,
    // while 5 at 32 bits fill exactly 20.
    struct Case {
        int width, height, bits;
    } cases[] = {{1, 1, 8}, {5, 3, 8}, {7, 2, 24}, {3, 4, 24}, {5, 5, 32}, {1, 9, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits);
        const Bitmap picture =
            c.bits == 8
                ? Draw8(c.width, c.height, [](int x, int y) { return Noise(x, y) & 0xFF; })
                : DrawTrue(c.width, c.height, c.bits, [](int x, int y) {
                      const std::uint32_t n = Noise(x, y);
                      return Rgba{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 24)};
                  });
        EXPECT_EQ(ReadBmp(BmpFromBitmap(picture)), picture);
    }
}

// A BMP with a 40-byte info header, as other writers make them; `rows` are stored as given.
std::vector<std::uint8_t> RawBmp(int width, int height, int bits, std::uint32_t compression,
                                 std::uint32_t colours, const std::vector<std::uint8_t>& table,
                                 const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Rows start right after the table, so an 8-byte table gives offset 62. Bit-field masks are
    // passed as `table` too, since they take the same place behind a 40-byte header.
    put_u32(&b[10], static_cast<std::uint32_t>(54 + table.size()));
    put_u32(&b[14], 40);
    put_u32(&b[18], static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE and marks the
    // rows as top-down.
    put_u32(&b[22], static_cast<std::uint32_t>(height));
    put_u16(&b[26], 1);
    put_u16(&b[28], static_cast<std::uint16_t>(bits));
    put_u32(&b[30], compression);
    put_u32(&b[46], colours);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), rows.begin(), rows.end());
    put_u32(&b[2], static_cast<std::uint32_t>(b.size()));
    return b;
}

// The first two cases store the same rows and differ just in the sign of the height, which swaps
// the rows of the result. Two 24-bit pixels take 6 bytes plus 2 of padding, and the padding must
// not reach the pixels.
TEST(BmpReader, ReadsTheLayoutsOfOtherWriters) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        int want_bits;
        std::vector<std::uint8_t> want_pixels; // top-down
    } cases[] = {
        {"top-down rows (negative height)",
         RawBmp(2, -2, 24, 0, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         24,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"bottom-up rows",
         RawBmp(2, 2, 24, 0, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         24,
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"32 bits without an alpha mask, reserved bytes 0: opaque",
         RawBmp(2, 1, 32, 0, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
         32,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"32 bits without an alpha mask that carry alpha anyway",
         RawBmp(2, 1, 32, 0, 0, {}, {1, 2, 3, 0, 4, 5, 6, 9}),
         32,
         {1, 2, 3, 0, 4, 5, 6, 9}},
        {"short colour table",
         RawBmp(3, 1, 8, 0, 2, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 0, 1, 0}),
         8,
         {1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = ReadBmp(c.file);
        ASSERT_EQ(bitmap.bits, c.want_bits);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
        if (c.want_bits == 8) {
            // The file stores blue, green, red and a reserved byte, so 40, 50, 60, 0 reads as red
            // 60, green 50, blue 40. Entry 2 lies past the two declared colours and keeps its
            // default.
            EXPECT_EQ(bitmap.palette[1], (PaletteEntry{60, 50, 40}));
            EXPECT_EQ(bitmap.palette[2], (PaletteEntry{}));
        }
    }
}

TEST(BmpReader, RefusesWhatItCannotReadWithAReason) {
    const std::vector<std::uint8_t> good =
        RawBmp(3, 2, 24, 0, 0, {}, std::vector<std::uint8_t>(24));
    std::vector<std::uint8_t> huge_table = RawBmp(1, 1, 8, 0, 300, {}, {0, 0, 0, 0});
    std::vector<std::uint8_t> far_rows = good;
    // An offset this close to the 32-bit limit must count as 0 bytes of pixel data; a small length
    // added to it in 32 bits would wrap round.
    put_u32(&far_rows[10], 0xFFFFFFF0);
    // Without its last byte the file lacks less than a row, and the rows are reported as cut
    // short. Without its last 16 it has 8 of 24 row bytes left, and the declared size is blamed
    // instead.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::string want;
    } cases[] = {
        {"not a BMP", {'P', 'M', 1, 0}, "not a BMP"},
        {"headers cut short", {good.begin(), good.begin() + 16}, "cut short"},
        {"rows cut short", {good.begin(), good.end() - 1}, "pixel rows are cut short"},
        {"pixel offset past the end", far_rows,
         "too large for its data: declared 3 × 2, 0 bytes of data"},
        {"more than a row missing",
         {good.begin(), good.end() - 16},
         "too large for its data: declared 3 × 2, 8 bytes of data"},
        {"16 bits", RawBmp(1, 1, 16, 0, 0, {}, {0, 0, 0, 0}), "16 bits"},
        {"RLE8", RawBmp(1, 1, 8, 1, 0, std::vector<std::uint8_t>(1024), {0, 0, 0, 0}),
         "compression 1"},
        {"zero width", RawBmp(0, 1, 24, 0, 0, {}, {}), "size"},
        {"colour table too long", huge_table, "colour table"},
        {"colour table missing", RawBmp(1, 1, 8, 0, 0, {}, {0, 0, 0, 0}), "colour table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = test::ErrorMessageOf([&] { ReadBmp(c.data); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

// Every cut of a file gives the reason of the part it falls in: the file header, the info
// header, the masks after it, the colour table, the rows.
TEST(BmpReader, EveryCutGivesTheReasonOfThePartItEndsIn) {
    // Red, green and blue masks in little-endian order: the bytes 0, 0, 0xFF, 0 are 0x00FF0000.
    // The second list adds alpha, 0xFF000000.
    const std::vector<std::uint8_t> masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    std::vector<std::uint8_t> alpha_masks = masks;
    alpha_masks.insert(alpha_masks.end(), {0, 0, 0, 0xFF});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t info_header; // bytes of the info header
        std::size_t masks;       // bytes of masks after a 40-byte header
        std::size_t table;       // bytes of the colour table
    };
    const Case cases[] = {
        {"8 bits, 256 colours", BmpFromBitmap(Draw8(5, 3, [](int x, int y) { return x + y; })), 40,
         0, 1024},
        {"8 bits, 2 colours used",
         RawBmp(3, 2, 8, 0, 2, std::vector<std::uint8_t>(8, 7), std::vector<std::uint8_t>(8, 1)),
         40, 0, 8},
        {"24 bits, top-down", RawBmp(3, -2, 24, 0, 0, {}, std::vector<std::uint8_t>(24, 5)), 40, 0,
         0},
        {"32 bits, bit fields after the header",
         RawBmp(2, 2, 32, 3, 0, masks, std::vector<std::uint8_t>(16, 9)), 40, 12, 0},
        {"32 bits, alpha bit fields after the header",
         RawBmp(2, 2, 32, 6, 0, alpha_masks, std::vector<std::uint8_t>(16, 9)), 40, 16, 0},
        {"32 bits, V5 header",
         BmpFromBitmap(DrawTrue(2, 3, 32,
                                [](int, int) {
                                    return Rgba{1, 2, 3, 255};
                                })),
         124, 0, 0},
    };
    for (const Case& c : cases) {
        ByteReader in(c.file);
        in.seek(10);
        const std::uint32_t pixel_offset = in.u32();
        in.seek(18);
        const std::int64_t width = static_cast<std::int32_t>(in.u32());
        // Top-down files store a negative height, but the error text gives it without the sign.
        const std::int64_t height = std::llabs(static_cast<std::int32_t>(in.u32()));
        in.seek(28);
        const std::int64_t bits = in.u16();
        for (std::size_t cut = 0; cut < c.file.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
            // Cut in the rows: within a row of the end the file is cut short; more than a row
            // missing and the size is more than the data could hold.
            const std::int64_t stored = cut > pixel_offset ? cut - pixel_offset : 0;
            // Counted in bits, without padding. For 3 × 2 at 24 bits the picture needs 144 and one
            // row is 72: with 8 bytes stored, 64 + 72 = 136 is too little and the size is blamed;
            // with 9 bytes, 72 + 72 = 144 is enough and the rows are cut short.
            std::string want = width * height * bits > stored * 8 + width * bits
                                   ? fmt::format("too large for its data: declared {} × {}, {} "
                                                 "bytes of data",
                                                 width, height, stored)
                                   : "damaged BMP file: the pixel rows are cut short";
            // Replaces the text for the rows when an earlier part is cut. The conditions must go
            // from the front of the file to the back, as each relies on those before it. From 18
            // bytes on, the header's own size field is complete, so the error can name that size.
            if (cut < 2)
                want = "not a BMP file";
            else if (cut < 18)
                want = "damaged BMP file: the headers are cut short";
            else if (cut < 14 + c.info_header)
                want = "unsupported BMP file: an info header of " + std::to_string(c.info_header) +
                       " bytes";
            else if (cut < 14 + c.info_header + c.masks)
                want = "damaged BMP file: the colour masks are cut short";
            else if (cut < 14 + c.info_header + c.masks + c.table)
                want = "damaged BMP file: the colour table is cut short";
            const std::vector<std::uint8_t> data(c.file.begin(),
                                                 c.file.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(test::ErrorMessageOf([&] { ReadBmp(data); }), want);
        }
        EXPECT_NO_THROW(ReadBmp(c.file)) << c.name;
    }
}

// A damaged file may still be read or may be refused with Error. Another exception, such as a
// failed allocation for an absurd size, is not caught here and fails the test.
TEST(BmpReader, DamagedFilesGiveAnErrorOrAPictureNeverACrash) {
    const std::vector<std::vector<std::uint8_t>> originals = {
        BmpFromBitmap(Draw8(7, 3, [](int x, int y) { return x * y; })),
        BmpFromBitmap(DrawTrue(5, 4, 32,
                               [](int x, int) {
                                   return Rgba{1, 2, 3, static_cast<std::uint8_t>(x)};
                               })),
        BmpFromBitmap(DrawTrue(3, 3, 24, [](int x, int y) {
            return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 3, 255};
        }))};
    std::uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int errors = 0;
    for (int round = 0; round < 900; ++round) {
        // 3 and 4 share no factor, so the rounds that also shorten the file fall evenly on the
        // three originals, 75 on each.
        std::vector<std::uint8_t> data = originals[round % 3];
        if (round % 4 == 0)
            data.resize(16 + next() % (data.size() - 16));
        // Mostly the headers, where sizes and offsets live.
        for (int flips = 1 + next() % 3; flips > 0; --flips) {
            // Offsets are counted from 2, so the BM signature survives and the damage gets to the
            // later checks. The limit of size - 2 keeps the index inside the data: a file cut to
            // 16 bytes leaves offsets 2 to 15.
            const std::size_t span =
                std::min<std::size_t>(data.size() - 2, next() % 2 ? 60 : data.size());
            // XOR with a value from 1 to 255 changes the byte; 0 would leave it as it was.
            data[2 + next() % span] ^= static_cast<std::uint8_t>(1 + next() % 255);
        }
        try {
            const Bitmap bitmap = ReadBmp(data);
            EXPECT_EQ(bitmap.pixels.size(), bitmap.stride() * bitmap.height);
        } catch (const Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

} // namespace
} // namespace tessaly
