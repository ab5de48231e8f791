// The DIB headers: file header, info header, V5 masks and colour table, written and read back,
// checked against the byte layout and an outside reader, and cut short.
#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/dib/BmpReader.h"
#include "picture/dib/Dib.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

// biSizeImage counts padded rows and ignores the sign of the height: 3 × -7 at 8 bits gives 4 × 7
// = 28. The height is widened to 64 bits before it is negated, because the lowest 32-bit value has
// no positive counterpart.
BitmapInfoHeader Header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                        std::uint32_t compression = kBiRgb) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = bits;
    h.biCompression = compression;
    h.biSizeImage = static_cast<std::uint32_t>(
        DibRowSize(static_cast<std::size_t>(width), bits) *
        static_cast<std::size_t>(height < 0 ? -std::int64_t{height} : height));
    return h;
}

// Every field stored where the Windows layout has it, little-endian, and read back the same;
// a negative height (rows top-down) stays negative.
TEST(Dib, InfoHeaderRoundTrip) {
    // This header announces 124 bytes although Store writes just the 40 of the info header. The
    // size field is plain data here, and DibHeaderSize must return it unchanged. The negative
    // resolution shows whether the sign survives.
    BitmapInfoHeader odd = Header(16384, -1, 32, kBiBitfields);
    odd.biSize = kBitmapV5HeaderSize;
    odd.biXPelsPerMeter = -2835;
    odd.biYPelsPerMeter = 2835;
    odd.biClrImportant = 7;
    BitmapInfoHeader palette = Header(5, 3, 8);
    palette.biClrUsed = 256;
    struct Case {
        const char* name;
        BitmapInfoHeader header;
    };
    const Case cases[] = {
        {"8 bits, bottom-up, 256 colours", palette},
        {"8 bits, top-down", Header(3, -7, 8)},
        {"24 bits, bottom-up", Header(7, 2, 24)},
        {"24 bits, top-down", Header(1, -1, 24)},
        {"32 bits, bottom-up", Header(2, 9, 32)},
        {"32 bits with masks, top-down, every field set", odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header takes 40 bytes. The last 8 keep their 0xEE only if Store stays within that
        // length when it is given a longer span.
        Bytes stored(48, 0xEE);
        c.header.Store(stored);
        EXPECT_EQ(Bytes(stored.begin() + 40, stored.end()), Bytes(8, 0xEE)) << "past the header";
        // The reads follow one another without a seek, so a field stored with the wrong width or
        // in the wrong place upsets the ones after it.
        ByteReader at(stored);
        EXPECT_EQ(at.u32(), c.header.biSize);
        EXPECT_EQ(static_cast<std::int32_t>(at.u32()), c.header.biWidth);
        EXPECT_EQ(static_cast<std::int32_t>(at.u32()), c.header.biHeight);
        EXPECT_EQ(at.u16(), c.header.biPlanes);
        EXPECT_EQ(at.u16(), c.header.biBitCount);
        EXPECT_EQ(at.u32(), c.header.biCompression);
        EXPECT_EQ(at.u32(), c.header.biSizeImage);
        EXPECT_EQ(static_cast<std::int32_t>(at.u32()), c.header.biXPelsPerMeter);
        EXPECT_EQ(static_cast<std::int32_t>(at.u32()), c.header.biYPelsPerMeter);
        EXPECT_EQ(at.u32(), c.header.biClrUsed);
        EXPECT_EQ(at.u32(), c.header.biClrImportant);

        const std::optional<BitmapInfoHeader> back = BitmapInfoHeader::Read(stored);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == c.header);
        EXPECT_EQ(DibHeaderSize(stored), c.header.biSize);
    }
}

// A BMP file made of nothing but the module's headers, colour table and rows padded to
// DibRowSize: the outside reader and the project's reader see the picture, at each depth and
// in both row orders.
TEST(Dib, FilesBuiltFromTheHeadersReadAsThePicture) {
    struct Case {
        const char* name;
        int bits;
        bool top_down;
    };
    const Case cases[] = {{"8 bits bottom-up", 8, false},   {"8 bits top-down", 8, true},
                          {"24 bits bottom-up", 24, false}, {"24 bits top-down", 24, true},
                          {"32 bits bottom-up", 32, false}, {"32 bits top-down", 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap picture = c.bits == 8
                                   ? test::Draw8(5, 3, [](int x, int y) { return 40 * y + x; })
                                   : test::DrawTrue(5, 3, c.bits, [](int x, int y) {
                                         const std::uint32_t n = test::Noise(x, y);
                                         // `>>` binds tighter than `|`, so alpha is the top byte
                                         // with its lowest bit set, and never 0. The picture
                                         // therefore cannot be one whose alpha bytes are all 0,
                                         // which could be taken for opaque.
                                         return test::Rgba{static_cast<std::uint8_t>(n),
                                                           static_cast<std::uint8_t>(n >> 8),
                                                           static_cast<std::uint8_t>(n >> 16),
                                                           static_cast<std::uint8_t>(n >> 24 | 1)};
                                     });
        const std::size_t header_size =
            c.bits == 32 ? kBitmapV5HeaderSize : BitmapInfoHeader::kSize;
        const std::size_t table = c.bits == 8 ? 4 * 256 : 0;
        const std::size_t row_size = DibRowSize(5, static_cast<std::size_t>(c.bits));
        // The parts lie end to end: 14 + 40 + 1024 = 1078 at 8 bits, 14 + 40 = 54 at 24 bits and
        // 14 + 124 = 138 at 32 bits.
        const std::size_t pixel_offset = kBmpFileHeaderSize + header_size + table;
        // Zero-filled, so row padding needs no writing: at 24 bits the 15 bytes of a row leave one
        // of 16 untouched.
        Bytes file(pixel_offset + 3 * row_size, 0);
        const std::span<std::uint8_t> all(file);
        StoreBmpFileHeader(
            {static_cast<std::uint32_t>(file.size()), static_cast<std::uint32_t>(pixel_offset)},
            all);
        BitmapInfoHeader info = Header(5, c.top_down ? -3 : 3, static_cast<std::uint16_t>(c.bits),
                                       c.bits == 32 ? kBiBitfields : kBiRgb);
        // Has to be set before the header is stored, since readers use this size to find what
        // follows the header.
        info.biSize = static_cast<std::uint32_t>(header_size);
        if (c.bits == 32)
            StoreBitmapV5Header(info, kBgraMasks, all.subspan(kBmpFileHeaderSize));
        else
            info.Store(all.subspan(kBmpFileHeaderSize));
        if (c.bits == 8)
            StoreDibColourTable(picture.palette, all.subspan(kBmpFileHeaderSize + header_size));
        for (int y = 0; y < 3; ++y) {
            // Bottom-up files keep the last row first, so of three rows, row 0 goes to place 2.
            const int stored = c.top_down ? y : 2 - y;
            std::copy_n(picture.row(y), picture.stride(),
                        file.begin() +
                            static_cast<std::ptrdiff_t>(pixel_offset + row_size * stored));
        }

        EXPECT_EQ(test::DecodeImageRgba(file).rgba, test::BitmapRgba(picture));
        EXPECT_EQ(ReadBmp(file), picture);
        const std::optional<BmpFileHeader> head = ReadBmpFileHeader(file);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->file_size, file.size());
        EXPECT_EQ(head->pixel_offset, pixel_offset);
        // The DIB functions count from the info header, not from the start of the file. That is
        // why the offset of the colour table below is header_size alone.
        const std::span<const std::uint8_t> dib = all.subspan(kBmpFileHeaderSize);
        EXPECT_TRUE(BitmapInfoHeader::Read(dib) == info);
        if (c.bits == 32) {
            EXPECT_TRUE(ReadDibMasks(dib, true) == kBgraMasks);
            // The colour space type of a V5 header comes after the 40 bytes of the info header and
            // four masks of 4 bytes: 40 + 16 = 56.
            ByteReader v5(dib, 56);
            EXPECT_EQ(v5.u32(), 0x73524742u) << "sRGB";
        }
        if (c.bits == 8) {
            std::array<PaletteEntry, 256> palette{};
            EXPECT_TRUE(ReadDibColourTable(dib, header_size, palette));
            EXPECT_EQ(palette, picture.palette);
        }
    }
}

// Headers cut short: what is there reads as it stands, what is missing reads as 0, and the
// readers say that it was missing.
TEST(Dib, CutHeadersSayWhatIsMissing) {
    BitmapInfoHeader info = Header(3, 2, 32, kBiBitfields);
    info.biSize = kBitmapV5HeaderSize;
    Bytes whole(kBmpFileHeaderSize + kBitmapV5HeaderSize, 0);
    // The stated size of 1000 is more than the 138 bytes present. Reading the file header from its
    // 14 bytes must work all the same.
    StoreBmpFileHeader({1000, 138}, whole);
    StoreBitmapV5Header(info, kBgraMasks, std::span(whole).subspan(kBmpFileHeaderSize));
    const std::span<const std::uint8_t> file(whole);
    const std::span<const std::uint8_t> dib = file.subspan(kBmpFileHeaderSize);

    EXPECT_FALSE(ReadBmpFileHeader(file.first(13)));
    EXPECT_TRUE(ReadBmpFileHeader(file.first(14)));
    EXPECT_FALSE(ReadBmpFileHeader(dib)) << "no BM";
    EXPECT_FALSE(DibHeaderSize(dib.first(3)));
    EXPECT_EQ(DibHeaderSize(dib.first(4)), kBitmapV5HeaderSize);
    EXPECT_FALSE(BitmapInfoHeader::Read(dib.first(39)));
    EXPECT_TRUE(BitmapInfoHeader::Read(dib.first(40)));

    struct MaskCase {
        std::size_t size; // of the DIB
        bool with_alpha;
        DibMasks want;
    };
    // The masks for red, green, blue and alpha start at 40, 44, 48 and 52, so 52 bytes are enough
    // without alpha and 56 with it. A mask cut in the middle reads as 0 altogether: at 50 bytes
    // the 0xFF of the blue mask is there, yet blue is 0. The last member is false when a requested
    // mask is incomplete.
    const MaskCase masks[] = {
        {56, true, kBgraMasks},
        {55, true, {0x00FF0000, 0x0000FF00, 0x000000FF, 0, false}},
        {52, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0, true}},
        {50, false, {0x00FF0000, 0x0000FF00, 0, 0, false}},
        {20, false, {0, 0, 0, 0, false}},
    };
    for (const MaskCase& c : masks)
        EXPECT_TRUE(ReadDibMasks(dib.first(c.size), c.with_alpha) == c.want) << c.size;

    // A table of two entries cut inside the second: the bytes there are kept, the rest black.
    const Bytes table = {1, 2, 3, 0, 4, 5};
    std::array<PaletteEntry, 3> entries{};
    EXPECT_FALSE(ReadDibColourTable(table, 0, entries));
    EXPECT_EQ(entries[0], (PaletteEntry{3, 2, 1}));
    // Bytes 4 and 5 are blue and green, and the missing red reads as 0. Unlike a cut mask, a cut
    // entry keeps the bytes it has.
    EXPECT_EQ(entries[1], (PaletteEntry{0, 5, 4}));
    EXPECT_EQ(entries[2], (PaletteEntry{}));
    // Starts out with a colour, so the check below shows that an entry with no bytes in the table
    // is cleared and not left alone.
    std::array<PaletteEntry, 1> one{PaletteEntry{9, 9, 9}};
    EXPECT_FALSE(ReadDibColourTable(table, 7, one)) << "a table past the end";
    EXPECT_EQ(one[0], (PaletteEntry{}));
    // The four bytes from offset 2 end exactly where the table does, which counts as complete. The
    // reserved byte 5 is dropped.
    EXPECT_TRUE(ReadDibColourTable(table, 2, std::span(one))) << "3, 0, 4, 5";
    EXPECT_EQ(one[0], (PaletteEntry{4, 0, 3}));
}

TEST(Dib, StoringIntoAShortBufferIsRefused) {
    Bytes buffer(200, 0);
    const std::span<std::uint8_t> all(buffer);
    const std::array<PaletteEntry, 256> palette{};
    struct Case {
        const char* name;
        std::function<void()> store;
        std::string want;
    };
    // The spans are just too short: 13 bytes for 14, 39 for 40, 123 for 124, and 200 for 51
    // entries of 4 bytes, which need 204. The message gives the length of the span passed in, not
    // that of the buffer behind it.
    const Case cases[] = {
        {"file header", [&] { StoreBmpFileHeader({}, all.first(13)); },
         "DIB header buffer of 13 bytes is too small"},
        {"info header", [&] { BitmapInfoHeader{}.Store(all.first(39)); },
         "DIB header buffer of 39 bytes is too small"},
        {"V5 header", [&] { StoreBitmapV5Header({}, kBgraMasks, all.first(123)); },
         "DIB header buffer of 123 bytes is too small"},
        {"colour table", [&] { StoreDibColourTable(std::span(palette).first(51), all); },
         "DIB header buffer of 200 bytes is too small"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::ErrorMessageOf(c.store), c.want) << c.name;
    EXPECT_EQ(buffer, Bytes(200, 0)) << "nothing written";
}

TEST(Dib, ReservedBytesAllZeroMeanOpaque) {
    struct Case {
        const char* name;
        Bytes pixels;
        Bytes want;
    };
    // The choice is made once for the whole picture: the single 9 in the second pixel means that
    // the first keeps its alpha of 0 as well.
    const Case cases[] = {
        {"all 0", {1, 2, 3, 0, 4, 5, 6, 0}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"one set: alpha as stored", {1, 2, 3, 0, 4, 5, 6, 9}, {1, 2, 3, 0, 4, 5, 6, 9}},
    };
    for (const Case& c : cases) {
        Bitmap bitmap;
        bitmap.reset(2, 1, 32);
        bitmap.pixels = c.pixels;
        OpaqueWhenAlphaUnused(bitmap);
        EXPECT_EQ(bitmap.pixels, c.want) << c.name;
    }
}

} // namespace
} // namespace tessaly
