#include "base/Error.h"
#include "picture/png/PngFile.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <csetjmp>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <zlib.h>

namespace tessaly {
namespace {

using test::Draw8;
using test::DrawTrue;
using test::Noise;
using test::Rgba;

Bitmap Sample(int width, int height, int bits) {
    if (bits == 8)
        return Draw8(width, height, [](int x, int y) { return Noise(x, y) & 0xFF; });
    return DrawTrue(width, height, bits, [](int x, int y) {
        const std::uint32_t n = Noise(x, y);
        return Rgba{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    });
}

// A palette picture is written with the fewest bits per pixel that hold its indexes and the
// palette entries that are not black; the outside reader sees the same colours, and reading it
// back gives the same indexes and palette. Widths that fill no whole byte are among them.
TEST(PngFile, PalettePicturesTakeTheFewestBitsThatHoldThem) {
    struct Case {
        const char* name;
        int width;
        int highest_index; // of the pixels
        int coloured;      // the highest palette entry that is not black; -1 for none
        int want_depth;
    } cases[] = {
        {"two indexes", 13, 1, 1, 1},
        {"four indexes", 7, 3, -1, 2},
        {"sixteen colours, as a VSP", 9, 15, 15, 4},
        {"few indexes, a colour far up the palette", 5, 2, 200, 8},
        {"all 256", 3, 255, 255, 8},
        {"one index, all black", 1, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture = Draw8(c.width, 6, [&](int x, int y) {
            return static_cast<std::uint8_t>(Noise(x, y) % (c.highest_index + 1));
        });
        picture.pixels[0] = static_cast<std::uint8_t>(c.highest_index);
        picture.palette.fill({});
        for (int i = 0; i <= c.coloured; ++i)
            picture.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                            static_cast<std::uint8_t>(255 - i),
                                                            static_cast<std::uint8_t>(i * 7)};
        const std::vector<std::uint8_t> png = PngFromBitmap(picture);
        EXPECT_EQ(png[24], c.want_depth); // IHDR's bit depth
        EXPECT_EQ(png[25], PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(ReadPng(png), picture);
        const test::RgbaImage outside = test::DecodeImageRgba(png);
        EXPECT_EQ(outside.width, c.width);
        EXPECT_EQ(outside.rgba, test::BitmapRgba(picture));
    }
}

// Every compression level gives the same picture; the fastest is no larger than the stored one
// (smaller for a picture that compresses), the smallest setting no larger than the fastest; a
// level outside 0 ... 9 is refused.
TEST(PngFile, CompressionLevelsChangeOnlyTheSize) {
    const Bitmap colour = Sample(64, 48, 24);
    const Bitmap palette = Draw8(64, 48, [](int x, int y) { return (x / 8 + y / 6) & 0xFF; });
    for (const Bitmap* picture : {&colour, &palette}) {
        std::size_t stored = 0, fastest = 0;
        for (const int level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
            SCOPED_TRACE(testing::Message() << picture->bits << " bits, level " << level);
            const std::vector<std::uint8_t> png = PngFromBitmap(*picture, {}, level);
            EXPECT_EQ(ReadPng(png), *picture);
            EXPECT_EQ(test::DecodeImageRgba(png).rgba, test::BitmapRgba(*picture));
            if (level == 0)
                stored = png.size();
            if (level == 1) {
                fastest = png.size();
                // Noise does not compress: the colour picture may be stored at any level.
                if (picture == &palette)
                    EXPECT_LT(fastest, stored);
                else
                    EXPECT_LE(fastest, stored);
            }
            if (level == 9) {
                EXPECT_LE(png.size(), fastest);
            }
        }
    }
    for (const int level : {-1, 10})
        EXPECT_EQ(test::ErrorMessageOf([&] { PngFromBitmap(colour, {}, level); }),
                  "the PNG compression level " + std::to_string(level) + " is not one of 0 ... 9");
}

TEST(PngFile, WrittenPicturesReadBackUnchangedHereAndInAnOutsideReader) {
    struct Case {
        int width, height, bits;
        int file_channels; // as stb_image reports the file
    } cases[] = {
        {1, 1, 8, 3}, {33, 7, 8, 3}, {1, 1, 24, 3}, {5, 3, 24, 3}, {17, 9, 32, 4}, {2, 300, 32, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits);
        const Bitmap picture = Sample(c.width, c.height, c.bits);
        const std::vector<std::uint8_t> png = PngFromBitmap(picture);
        ASSERT_TRUE(IsPng(png));

        // Indexes, palette and alpha all come back, not just the look of the picture.
        EXPECT_EQ(ReadPng(png), picture);

        const test::RgbaImage outside = test::DecodeImageRgba(png);
        EXPECT_EQ(outside.width, c.width);
        EXPECT_EQ(outside.height, c.height);
        EXPECT_EQ(outside.file_channels, c.file_channels);
        EXPECT_EQ(outside.rgba, test::BitmapRgba(picture));
    }
}

// The filter type byte of each row, from the inflated IDAT data of a file PngFromBitmap wrote.
std::vector<int> RowFilters(const std::vector<std::uint8_t>& png, std::size_t row_bytes,
                            int height) {
    std::vector<std::uint8_t> idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                     std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    std::vector<std::uint8_t> rows((row_bytes + 1) * static_cast<std::size_t>(height));
    uLongf size = static_cast<uLongf>(rows.size());
    if (uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        size != rows.size())
        return {};
    std::vector<int> filters;
    for (int y = 0; y < height; ++y)
        filters.push_back(rows[static_cast<std::size_t>(y) * (row_bytes + 1)]);
    return filters;
}

// Every row filter, and the choice per row, on every kind of picture the writer makes, at
// widths that end inside a byte or a pixel's samples: the pictures read back unchanged, here and
// in the outside reader, and the rows carry the filter asked for (the choice per row tries them
// all; the writer's own choice is Up for packed palette rows and Sub for the others).
TEST(PngFile, EveryRowFilterGivesTheSamePictureHereAndInAnOutsideReader) {
    struct Kind {
        const char* name;
        int bits;
        int highest_index;       // for palette pictures: the depth follows
        std::size_t sample_bits; // per pixel in the file
        int chosen;              // the writer's filter for this kind
    } kinds[] = {
        {"palette, 1 bit", 8, 1, 1, 2},
        {"palette, 2 bits", 8, 3, 2, 2},
        {"palette, 4 bits", 8, 15, 4, 2},
        {"palette, 8 bits", 8, 255, 8, 1},
        {"RGB", 24, 0, 24, 1},
        {"RGBA", 32, 0, 32, 1},
    };
    struct Filter {
        PngFilters filters;
        int type; // in each row; -1: any
    } filters[] = {
        {PngFilters::None, 0},    {PngFilters::Sub, 1},   {PngFilters::Up, 2},
        {PngFilters::Average, 3}, {PngFilters::Paeth, 4}, {PngFilters::Adaptive, -1},
        {PngFilters::Chosen, -2}, // the kind's own
    };
    for (const Kind& kind : kinds) {
        for (const int width : {1, 2, 5, 13}) {
            Bitmap picture =
                kind.bits == 8
                    ? Draw8(width, 9,
                            [&](int x, int y) {
                                // Smooth runs and jumps alike, so every filter has something to
                                // predict.
                                return static_cast<std::uint8_t>(
                                    (x * 3 + y * 5 + (Noise(x, y) & 3)) % (kind.highest_index + 1));
                            })
                    : Sample(width, 9, kind.bits);
            if (kind.bits == 8) {
                picture.pixels[0] = static_cast<std::uint8_t>(kind.highest_index);
                for (int i = kind.highest_index + 1; i < 256; ++i)
                    picture.palette[static_cast<std::size_t>(i)] = {};
            }
            const std::size_t row_bytes =
                (static_cast<std::size_t>(width) * kind.sample_bits + 7) / 8;
            for (const Filter& filter : filters) {
                SCOPED_TRACE(testing::Message() << kind.name << ", width " << width << ", filter "
                                                << static_cast<int>(filter.filters));
                const std::vector<std::uint8_t> png =
                    PngFromBitmap(picture, {}, kDefaultPngLevel, filter.filters);
                EXPECT_EQ(png[24], kind.bits == 8 ? kind.sample_bits : 8);
                EXPECT_EQ(ReadPng(png), picture);
                EXPECT_EQ(test::DecodeImageRgba(png).rgba, test::BitmapRgba(picture));
                const std::vector<int> types = RowFilters(png, row_bytes, picture.height);
                ASSERT_EQ(types.size(), static_cast<std::size_t>(picture.height));
                const int want = filter.type == -2 ? kind.chosen : filter.type;
                for (const int type : types) {
                    if (want >= 0)
                        EXPECT_EQ(type, want);
                    else
                        EXPECT_TRUE(type >= 0 && type <= 4) << type;
                }
            }
        }
    }
}

// Writes a PNG with libpng itself in a layout PngFromBitmap never uses.
struct PngLayout {
    int colour_type;
    int depth;
    bool interlaced = false;
    std::vector<png_byte> trns; // palette alphas, or for RGB/grey one colour (16-bit samples)
};

void OnWriteData(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// An oFFs chunk as another writer may put it: in pixels or in micrometres.
struct OffsetChunk {
    png_int_32 x;
    png_int_32 y;
    int unit;
};

bool WriteRaw(const PngLayout* layout, int width, int height,
              const std::vector<std::vector<png_byte>>* rows, std::vector<std::uint8_t>* out,
              const OffsetChunk* offset = nullptr) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, OnWriteData, nullptr);
    png_set_IHDR(png, info, width, height, layout->depth, layout->colour_type,
                 layout->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 128}};
    if (layout->colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        if (!layout->trns.empty())
            png_set_tRNS(png, info, layout->trns.data(), static_cast<int>(layout->trns.size()),
                         nullptr);
    } else if (!layout->trns.empty()) {
        png_color_16 colour{};
        colour.red = colour.green = colour.blue = colour.gray =
            static_cast<png_uint_16>(layout->trns[0]);
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (offset != nullptr)
        png_set_oFFs(png, info, offset->x, offset->y, offset->unit);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& row : *rows)
            png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

TEST(PngFile, OpaqueTruecolourPicturesAreWrittenWithoutAlpha) {
    const Bitmap opaque = DrawTrue(7, 3, 32, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 70), 9, 255};
    });
    const std::vector<std::uint8_t> png = PngFromBitmap(opaque);
    EXPECT_EQ(test::DecodeImageRgba(png).file_channels, 3);
    const Bitmap back = ReadPng(png);
    EXPECT_EQ(back.bits, 24);
    EXPECT_EQ(test::BitmapRgba(back), test::BitmapRgba(opaque));
}

TEST(PngFile, ReadsTheLayoutsOfOtherWriters) {
    // 3 x 2 pictures; rows as the PNG stores them, and the bitmap that must come out.
    struct Case {
        const char* name;
        PngLayout layout;
        std::vector<std::vector<png_byte>> rows;
        int want_bits;
        std::vector<std::uint8_t> want_pixels; // bitmap bytes, top-down
    } cases[] = {
        {"2-bit palette keeps its indexes",
         {PNG_COLOR_TYPE_PALETTE, 2, false, {}},
         {{0b00011011}, {0b11100100}},
         8,
         {0, 1, 2, 3, 2, 1}},
        {"opaque tRNS keeps the indexes",
         {PNG_COLOR_TYPE_PALETTE, 8, false, {255, 255}},
         {{0, 1, 3}, {3, 2, 1}},
         8,
         {0, 1, 3, 3, 2, 1}},
        {"translucent palette becomes B, G, R, A",
         {PNG_COLOR_TYPE_PALETTE, 8, false, {0, 128}},
         {{0, 1, 3}, {3, 3, 3}},
         32,
         {30,  20, 10,  0,   60,  50, 40,  128, 128, 0, 255, 255,
          128, 0,  255, 255, 128, 0,  255, 255, 128, 0, 255, 255}},
        {"grey becomes B, G, R",
         {PNG_COLOR_TYPE_GRAY, 8, false, {}},
         {{0, 7, 255}, {1, 2, 3}},
         24,
         {0, 0, 0, 7, 7, 7, 255, 255, 255, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"grey with a tRNS colour gets alpha",
         {PNG_COLOR_TYPE_GRAY, 8, false, {7}},
         {{0, 7, 255}, {7, 2, 3}},
         32,
         {0, 0, 0, 255, 7, 7, 7, 0, 255, 255, 255, 255, 7, 7, 7, 0, 2, 2, 2, 255, 3, 3, 3, 255}},
        {"interlaced RGB",
         {PNG_COLOR_TYPE_RGB, 8, true, {}},
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}},
         24,
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}},
        {"16-bit samples that hold 8-bit values",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {}},
         {{0x12, 0x12, 0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x33, 0x33, 0, 0},
          {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
         32,
         {0x12, 0x12, 0x12, 0xFF, 0, 0, 0, 0x80, 0x33, 0x33, 0x33, 0,
          1,    1,    1,    2,    3, 3, 3, 4,    5,    5,    5,    6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(WriteRaw(&c.layout, 3, 2, &c.rows, &png));
        const Bitmap bitmap = ReadPng(png);
        EXPECT_EQ(bitmap.width, 3);
        EXPECT_EQ(bitmap.height, 2);
        ASSERT_EQ(bitmap.bits, c.want_bits);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
        if (c.want_bits == 8) {
            EXPECT_EQ(bitmap.palette[3], (PaletteEntry{255, 0, 128}));
            EXPECT_EQ(bitmap.palette[4], (PaletteEntry{})) << "entries past PLTE stay black";
        }
    }
}

// The chunks of a PNG file in order, each its type and its data, read straight from the bytes.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};
std::vector<Chunk> ChunksOf(const std::vector<std::uint8_t>& png) {
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (at + 12 + length > png.size())
            break;
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          {png.begin() + at + 8, png.begin() + at + 8 + length}});
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::string> ChunkTypes(const std::vector<std::uint8_t>& png) {
    std::vector<std::string> types;
    for (const Chunk& chunk : ChunksOf(png))
        types.push_back(chunk.type);
    return types;
}

// A position other than 0,0 goes into an oFFs chunk in pixel units (two signed 32-bit numbers,
// most significant byte first, then the unit 0) before the pixel data, and comes back from it;
// at 0,0 the file is the one written without a position.
TEST(PngFile, APositionIsKeptInTheOffsetChunk) {
    struct Case {
        int bits;
        PngOffset offset;
        std::vector<std::uint8_t> want_chunk; // empty: no oFFs chunk
    } cases[] = {
        {8, {0, 0}, {}},
        {32, {0, 0}, {}},
        {8, {16, 8}, {0, 0, 0, 16, 0, 0, 0, 8, 0}},
        {24, {0, 392}, {0, 0, 0, 0, 0, 0, 1, 0x88, 0}},
        {32, {-5, 70000}, {0xFF, 0xFF, 0xFF, 0xFB, 0, 1, 0x11, 0x70, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits at " << c.offset.x << "," << c.offset.y);
        const Bitmap picture = Sample(6, 4, c.bits);
        const std::vector<std::uint8_t> png = PngFromBitmap(picture, c.offset);
        const std::vector<std::uint8_t> unplaced = PngFromBitmap(picture);
        std::vector<std::string> want_types = ChunkTypes(unplaced);
        if (c.want_chunk.empty()) {
            EXPECT_EQ(png, unplaced);
        } else {
            // Right after the header chunk and, for a palette picture, its palette.
            want_types.insert(want_types.begin() + (c.bits == 8 ? 2 : 1), "oFFs");
        }
        EXPECT_EQ(ChunkTypes(png), want_types);
        for (const Chunk& chunk : ChunksOf(png))
            if (chunk.type == "oFFs") {
                EXPECT_EQ(chunk.data, c.want_chunk);
            }

        PngOffset read{123, 456};
        EXPECT_EQ(ReadPng(png, &read), picture);
        EXPECT_EQ(read, c.offset);
        // An outside reader sees the same picture.
        EXPECT_EQ(test::DecodeImageRgba(png).rgba, test::BitmapRgba(picture));
    }
}

TEST(PngFile, OnlyAnOffsetInPixelsIsAPosition) {
    const PngLayout layout{PNG_COLOR_TYPE_RGB, 8, false, {}};
    const std::vector<std::vector<png_byte>> rows = {{1, 2, 3}};
    struct Case {
        const char* name;
        OffsetChunk chunk;
        PngOffset want;
    } cases[] = {
        {"pixels", {12, -3, PNG_OFFSET_PIXEL}, {12, -3}},
        {"micrometres", {12, 3, PNG_OFFSET_MICROMETER}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(WriteRaw(&layout, 1, 1, &rows, &png, &c.chunk));
        PngOffset read{9, 9};
        const Bitmap bitmap = ReadPng(png, &read);
        EXPECT_EQ(bitmap.pixels, (std::vector<std::uint8_t>{3, 2, 1}));
        EXPECT_EQ(read, c.want);
    }
}

TEST(PngFile, RefusesWhatItCannotReadWithAReason) {
    const std::vector<std::uint8_t> good = PngFromBitmap(Sample(20, 20, 24));
    std::vector<std::uint8_t> bad_crc = good;
    bad_crc[30] ^= 0xFF; // inside the IHDR chunk
    std::vector<std::uint8_t> inexact16;
    {
        PngLayout layout{PNG_COLOR_TYPE_GRAY, 16, false, {}};
        std::vector<std::vector<png_byte>> rows = {{0x12, 0x34, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0}};
        ASSERT_TRUE(WriteRaw(&layout, 3, 2, &rows, &inexact16));
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::string want;
    } cases[] = {
        {"empty", {}, "not a PNG"},
        {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "not a PNG"},
        {"signature only", {good.begin(), good.begin() + 8}, "damaged PNG"},
        {"cut in the pixel data", {good.begin(), good.end() - 30}, "damaged PNG"},
        {"broken header checksum", bad_crc, "damaged PNG"},
        {"16-bit values that 8 bits cannot hold", inexact16, "16-bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = test::ErrorMessageOf([&] { ReadPng(c.data); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
}

TEST(PngFile, DamagedFilesGiveAnErrorOrAPictureNeverACrash) {
    const std::vector<std::vector<std::uint8_t>> originals = {PngFromBitmap(Sample(13, 7, 8)),
                                                              PngFromBitmap(Sample(9, 5, 32))};
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int errors = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> data = originals[round % 2];
        if (round % 3 == 0)
            data.resize(8 + next() % (data.size() - 8));
        for (int flips = 1 + next() % 4; flips > 0; --flips)
            data[8 + next() % (data.size() - 8)] ^= static_cast<std::uint8_t>(1 + next() % 255);
        try {
            const Bitmap bitmap = ReadPng(data);
            EXPECT_EQ(bitmap.pixels.size(), bitmap.stride() * bitmap.height);
        } catch (const Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

} // namespace
} // namespace tessaly
