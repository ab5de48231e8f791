/*
 * Checks how bitmaps are turned into device-independent bitmaps: a 40-byte header, a table of
 * four-byte colours and bottom-up pixel rows padded to four bytes. Most tests build a patterned
 * source with Picture, let Read size the buffers through DIBSizes and fill them through ReadDIB,
 * then compare raw bytes with the source. A colour count of 0 keeps the picture's own depth, with
 * 32-bit stored as 24, while 2, 16 and 256 give 1, 4 and 8 bits per pixel. Colour matching is
 * tested both through ReadDIB with a ColourMap and directly on the fixed table.
 */
#include "animation/ColourMap.h"
#include "animation/DIBitmap.h"
#include "base/ByteReader.h"
#include "base/Error.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tessaly {
namespace {

// Pixel bytes step by 7 and wrap at 256, so neighbouring pixels differ and a shifted or swapped
// row shows up. Red equals the index, which makes every palette entry distinct.
Bitmap Picture(int width, int height, int bits) {
    Bitmap b;
    b.reset(width, height, bits);
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (int i = 0; i < 256; ++i)
        b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(255 - i),
                                                  static_cast<std::uint8_t>(i / 2)};
    return b;
}

struct Dib {
    // Holds the info header and, straight after it, the colour table if there is one.
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> pixels;
};

Dib Read(const Bitmap& bitmap, int colours, ColourMap* palette = nullptr) {
    const DIBSize sizes = DIBSizes(bitmap, colours);
    // Both buffers start as 0xEE rather than zero, so a padding byte that later reads as 0 must
    // have been written by ReadDIB.
    Dib dib{std::vector<std::uint8_t>(sizes.header_size, 0xEE),
            std::vector<std::uint8_t>(sizes.pixel_size, 0xEE)};
    EXPECT_TRUE(ReadDIB(bitmap, palette, dib.header, colours, dib.pixels));
    return dib;
}

// Table entries follow the 40-byte header and store blue, green, red and a fourth byte that is
// ignored here. Entry 1 therefore starts at byte 44, with its red at byte 46.
PaletteEntry TableEntry(const Dib& dib, std::size_t index) {
    const std::uint8_t* e = dib.header.data() + 40 + 4 * index;
    return {e[2], e[1], e[0]};
}

TEST(DIBitmap, HeaderAndSizes) {
    struct Case {
        std::string name;
        int bits, width, height, colours;
        int want_bit_count;
        std::uint32_t want_image_size, want_clr_used, want_header_size;
    };
    // Image sizes come from rows rounded up to four bytes: 30 pixels take 30 bytes, padded to 32,
    // at 8 bits, but 90, padded to 92, at 24 bits. An 8-bit picture at its own depth reports 0
    // colours used yet still carries all 256 entries, hence 40 + 4 * 256 = 1064.
    const Case cases[] = {
        {"8-bit 30 x 20 at 256", 8, 30, 20, 256, 8, 640, 256, 1064},
        {"8-bit 32 x 32 at 256", 8, 32, 32, 256, 8, 1024, 256, 1064},
        {"24-bit at 256", 24, 30, 20, 256, 8, 640, 256, 1064},
        {"8-bit at its own depth", 8, 30, 20, 0, 8, 640, 0, 1064},
        {"24-bit at its own depth", 24, 30, 20, 0, 24, 92 * 20, 0, 40},
        {"32-bit stored as 24", 32, 30, 20, 0, 24, 92 * 20, 0, 40},
        {"2 colours", 24, 30, 20, 2, 1, 4 * 20, 2, 48},
        {"16 colours", 24, 30, 20, 16, 4, 16 * 20, 16, 104},
        {"one pixel", 8, 1, 1, 256, 8, 4, 256, 1064},
    };
    for (const Case& c : cases) {
        const Bitmap bitmap = Picture(c.width, c.height, c.bits);
        BitmapInfoHeader h;
        h.biXPelsPerMeter = 99; // every field is filled, none kept
        FillDIBHeader(bitmap, h, c.colours);
        EXPECT_EQ(h.biSize, 40u) << c.name;
        EXPECT_EQ(h.biWidth, c.width) << c.name;
        EXPECT_EQ(h.biHeight, c.height) << c.name;
        EXPECT_EQ(h.biPlanes, 1) << c.name;
        EXPECT_EQ(h.biBitCount, c.want_bit_count) << c.name;
        EXPECT_EQ(h.biCompression, 0u) << c.name;
        EXPECT_EQ(h.biSizeImage, c.want_image_size) << c.name;
        EXPECT_EQ(h.biXPelsPerMeter, 0) << c.name;
        EXPECT_EQ(h.biClrUsed, c.want_clr_used) << c.name;
        EXPECT_EQ(h.biClrImportant, 0u) << c.name;
        const DIBSize sizes = DIBSizes(bitmap, c.colours);
        EXPECT_EQ(sizes.header_size, c.want_header_size) << c.name;
        EXPECT_EQ(sizes.pixel_size, c.want_image_size) << c.name;

        // The stored header reads back as filled.
        const Dib dib = Read(bitmap, c.colours);
        // The reader advances with each call, so the fields must be read in stored order. The two
        // unchecked reads step over the horizontal and vertical resolution to reach the
        // colours-used field.
        ByteReader r(dib.header);
        EXPECT_EQ(r.u32(), 40u) << c.name;
        EXPECT_EQ(r.u32(), static_cast<std::uint32_t>(c.width)) << c.name;
        EXPECT_EQ(r.u32(), static_cast<std::uint32_t>(c.height)) << c.name;
        EXPECT_EQ(r.u16(), 1) << c.name;
        EXPECT_EQ(r.u16(), c.want_bit_count) << c.name;
        EXPECT_EQ(r.u32(), 0u) << c.name;
        EXPECT_EQ(r.u32(), c.want_image_size) << c.name;
        r.u32();
        r.u32();
        EXPECT_EQ(r.u32(), c.want_clr_used) << c.name;
    }
}

// FillDIBHeader reports a bad count by throwing, ReadDIB by returning false. The 2000-byte buffers
// exceed the 1064 and 16 bytes that a 4 x 4 picture needs at 256 colours, so a short buffer cannot
// be the cause of the refusal.
TEST(DIBitmap, UndefinedColourCountsAreRefused) {
    const Bitmap bitmap = Picture(4, 4, 8);
    BitmapInfoHeader h;
    for (int colours : {1, 3, 4, 255, 257, -1}) {
        EXPECT_THROW(FillDIBHeader(bitmap, h, colours), Error) << colours;
        std::vector<std::uint8_t> header(2000), pixels(2000);
        EXPECT_FALSE(ReadDIB(bitmap, nullptr, header, colours, pixels)) << colours;
    }
}

TEST(DIBitmap, ReadRefusesEmptyPicturesAndShortBuffers) {
    const Bitmap bitmap = Picture(30, 20, 8);
    std::vector<std::uint8_t> header(1064), pixels(640);
    // Each is one byte below the exact need, which pins the limit; the last call below shows that
    // the exact sizes are accepted.
    std::vector<std::uint8_t> short_header(1063), short_pixels(639);
    EXPECT_FALSE(ReadDIB(bitmap, nullptr, short_header, 256, pixels));
    EXPECT_FALSE(ReadDIB(bitmap, nullptr, header, 256, short_pixels));
    EXPECT_FALSE(ReadDIB(Bitmap{}, nullptr, header, 256, pixels));
    Bitmap truncated = bitmap;
    // The dimensions still say 30 x 20, so ten bytes cannot cover the rows and the source itself
    // must be refused.
    truncated.pixels.resize(10);
    EXPECT_FALSE(ReadDIB(truncated, nullptr, header, 256, pixels));
    EXPECT_TRUE(ReadDIB(bitmap, nullptr, header, 256, pixels));
}

TEST(DIBitmap, EightBitRowsBottomUpInTheirOwnPalette) {
    for (int colours : {0, 256}) {
        const Bitmap bitmap = Picture(30, 20, 8);
        const Dib dib = Read(bitmap, colours);
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ(TableEntry(dib, i), bitmap.palette[i]) << colours;
        for (int y = 0; y < 20; ++y) {
            // Row 0 of the picture is stored last, at byte 32 * 19 = 608.
            const std::uint8_t* row = dib.pixels.data() + 32 * (19 - y);
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(row[x], bitmap.row(y)[x]) << colours << " " << x << "," << y;
            EXPECT_EQ(row[30], 0) << "padding";
            EXPECT_EQ(row[31], 0) << "padding";
        }
    }
}

TEST(DIBitmap, DeepPixelsAtTheirOwnDepthAreBgrRows) {
    for (int bits : {24, 32}) {
        const Bitmap bitmap = Picture(5, 3, bits);
        const Dib dib = Read(bitmap, 0);
        const int bpp = bits / 8;
        for (int y = 0; y < 3; ++y) {
            // Five pixels take 15 bytes, padded to 16. For 32-bit sources the step is four bytes
            // on the source side but three in the result, so the fourth byte is dropped.
            const std::uint8_t* row = dib.pixels.data() + 16 * (2 - y);
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(row[3 * x + c], bitmap.row(y)[bpp * x + c]) << bits;
            EXPECT_EQ(row[15], 0) << "padding";
        }
    }
}

// Another palette holding the same colours in another order keeps every colour.
TEST(DIBitmap, EightBitPictureMapsOntoAnotherPaletteByColour) {
    Bitmap reference = Picture(16, 16, 8);
    for (std::size_t i = 0; i < 256; ++i)
        reference.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x55),
                                static_cast<std::uint8_t>(255 - i)};
    Bitmap shuffled = reference;
    std::array<std::uint8_t, 256> order{};
    // Multiplying by 37, which is odd, and adding 11 modulo 256 gives a permutation: 0 goes to 11,
    // 1 to 48, and no two indices collide. Moving palette entries and pixel values through the
    // same order leaves the visible picture unchanged.
    for (std::size_t i = 0; i < 256; ++i)
        order[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
    for (std::size_t i = 0; i < 256; ++i)
        shuffled.palette[order[i]] = reference.palette[i];
    for (std::uint8_t& p : shuffled.pixels)
        p = order[p];

    // Since all reference colours differ, each pixel has a single exact match and must come back
    // as its original index.
    ColourMap table(reference.palette);
    const Dib dib = Read(shuffled, 256, &table);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dib.pixels[16 * (15 - y) + x], reference.row(y)[x]) << x << "," << y;
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(TableEntry(dib, i), reference.palette[i]);
}

// The fixed table's shortcut gives what a plain search over the table gives.
TEST(DIBitmap, FixedTableMapsToTheNearestColour) {
    ColourMap fixed = ColourMap::Fixed256();
    const auto& table = fixed.Table();
    auto distance = [](const PaletteEntry& e, int r, int g, int b) {
        return (e.r - r) * (e.r - r) + (e.g - g) * (e.g - g) + (e.b - b) * (e.b - b);
    };
    // Expecting index i for entry i also requires that no colour occurs twice in the table.
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(fixed.Nearest(table[i].r, table[i].g, table[i].b), i) << "entry " << i;
    std::mt19937 random(12);
    // The fixed seed repeats the same samples on every run. Every third one is near grey, with red
    // equal to green and blue within 3 of them.
    for (int n = 0; n < 20000; ++n) {
        const int r = static_cast<int>(random() % 256);
        const int g = n % 3 == 0 ? r : static_cast<int>(random() % 256);
        const int b =
            n % 3 == 0 ? r + static_cast<int>(random() % 7) - 3 : static_cast<int>(random() % 256);
        // Blue can leave the byte range, as when red 1 gives -2; without the clamp the cast would
        // wrap that to 254.
        const int bb = std::clamp(b, 0, 255);
        int best = 1 << 30;
        for (const PaletteEntry& e : table)
            best = std::min(best, distance(e, r, g, bb));
        const std::uint8_t got =
            fixed.Nearest(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(bb));
        // Distances are compared instead of indices because several entries may be equally near.
        ASSERT_EQ(distance(table[got], r, g, bb), best) << r << "," << g << "," << bb;
    }
}

TEST(DIBitmap, DeepPicturesAtFewColoursArePackedHighBitFirst) {
    // Black and white columns: x = 0, 2, 3, 9 white.
    Bitmap bitmap;
    bitmap.reset(10, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x : {0, 2, 3, 9})
            for (int c = 0; c < 3; ++c)
                bitmap.row(y)[3 * x + c] = 250;
    const Dib mono = Read(bitmap, 2);
    EXPECT_EQ(TableEntry(mono, 0), (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(TableEntry(mono, 1), (PaletteEntry{255, 255, 255}));
    for (int row = 0; row < 2; ++row) {
        // The leftmost pixel takes the top bit: x = 0, 2, 3 set bits 7, 5 and 4, and x = 9 sets
        // bit 6 of the second byte. The remaining two bytes pad the row to four.
        EXPECT_EQ(mono.pixels[4 * row], 0b1011'0000);
        EXPECT_EQ(mono.pixels[4 * row + 1], 0b0100'0000);
        EXPECT_EQ(mono.pixels[4 * row + 2], 0);
    }

    const Dib vga = Read(bitmap, 16);
    EXPECT_EQ(TableEntry(vga, 15), (PaletteEntry{255, 255, 255}));
    EXPECT_EQ(vga.pixels[0], 0xF0); // x 0 white, x 1 black
    EXPECT_EQ(vga.pixels[1], 0xFF); // x 2, 3
    EXPECT_EQ(vga.pixels[4], 0x0F); // x 8 black, x 9 white
}

} // namespace
} // namespace tessaly
