/*
 * Checks the output of BmpFromBitmap in two ways: against offsets and bytes written out by hand,
 * and by decoding it to RGBA with the helpers of the test support. The decoded picture shows
 * swapped channels or rows in the wrong order, while the offset checks cover header fields that a
 * decoder might ignore. U32At and U16At do not check bounds, so the tests that use them assert the
 * size of the file first.
 */
#include "picture/dib/BmpWriter.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is made unsigned before the shift because 0xFF << 24 does not fit in an int.
    // The alpha mask 0xFF000000 is such a value.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A picture whose every byte differs from its neighbours, so a swapped channel, a flipped or
// shifted row, or a lost alpha shows.
Bitmap Pattern(int width, int height, int bits) {
    Bitmap bitmap;
    bitmap.reset(width, height, bits);
    // The bytes run 11, 48, 85, 122 and wrap at 256. As 37 is odd, no value returns within 256
    // bytes.
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i)
        bitmap.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (int i = 0; i < 256; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7)};
    return bitmap;
}

TEST(BmpWriter, OutsideReaderSeesTheSamePicture) {
    struct Case {
        int width, height, bits;
        // 54 is the 14-byte file header plus a 40-byte info header. At 8 bits, 256 table entries
        // of 4 bytes make it 1078; at 32 bits, a 124-byte header makes it 138. Rows are rounded up
        // to 4 bytes, so 33 pixels at 24 bits take 100, not 99.
        std::size_t header; // bytes before the pixel rows
        std::size_t row_size;
        int file_channels;
    } cases[] = {
        {1, 1, 8, 1078, 4, 3},    {5, 3, 8, 1078, 8, 3},    {8, 2, 8, 1078, 8, 3},
        {1, 1, 24, 54, 4, 3},     {2, 3, 24, 54, 8, 3},     {3, 2, 24, 54, 12, 3},
        {5, 4, 24, 54, 16, 3},    {1, 1, 32, 138, 4, 4},    {3, 5, 32, 138, 12, 4},
        {33, 17, 8, 1078, 36, 3}, {33, 17, 24, 54, 100, 3}, {33, 17, 32, 138, 132, 4},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 " x " + std::to_string(c.bits);
        const Bitmap bitmap = Pattern(c.width, c.height, c.bits);
        const auto bmp = BmpFromBitmap(bitmap);
        ASSERT_EQ(bmp.size(), c.header + c.row_size * c.height) << name;
        EXPECT_EQ(U32At(bmp, 2), bmp.size()) << name << ": file size";
        EXPECT_EQ(U32At(bmp, 10), c.header) << name << ": pixel offset";
        EXPECT_EQ(U16At(bmp, 28), c.bits) << name;
        EXPECT_EQ(U32At(bmp, 34), c.row_size * c.height) << name << ": image size";
        for (int y = 0; y < c.height; ++y)
            for (std::size_t i = bitmap.stride(); i < c.row_size; ++i)
                EXPECT_EQ(bmp[c.header + c.row_size * y + i], 0) << name << ": row padding";

        const auto path = dir.path() / (name + ".bmp");
        test::WriteFileBytes(path, bmp);
        const auto image = test::LoadImageRgba(path);
        EXPECT_EQ(image.width, c.width) << name;
        EXPECT_EQ(image.height, c.height) << name;
        EXPECT_EQ(image.file_channels, c.file_channels) << name;
        EXPECT_EQ(image.rgba, test::BitmapRgba(bitmap)) << name;
    }
}

TEST(BmpWriter, EightBitLayout) {
    Bitmap bitmap;
    bitmap.reset(5, 2, 8);
    bitmap.palette[0] = {0x10, 0x20, 0x30};
    bitmap.palette[1] = {0xFF, 0x00, 0x80};
    bitmap.pixels = test::Hex("00 01 00 01 00 01 01 01 01 01");
    const auto bmp = BmpFromBitmap(bitmap);
    ASSERT_EQ(bmp.size(), 1078u + 8 * 2);
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 2), test::Hex("42 4D"));
    EXPECT_EQ(U32At(bmp, 14), 40u) << "info header size";
    EXPECT_EQ(U32At(bmp, 18), 5u);
    EXPECT_EQ(U32At(bmp, 22), 2u) << "positive height: bottom row first";
    EXPECT_EQ(U16At(bmp, 26), 1) << "planes";
    EXPECT_EQ(U32At(bmp, 30), 0u) << "no compression";
    EXPECT_EQ(U32At(bmp, 46), 0u) << "colours used";
    // Entries are stored as blue, green, red and 0, so the red 0x10 of entry 0 comes third.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.begin() + 62),
              test::Hex("30 20 10 00 80 00 FF 00"));
    // The bottom row, five bytes of 01, comes first. Both rows get three zero bytes to fill 8.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 1078, bmp.end()),
              test::Hex("01 01 01 01 01 00 00 00 00 01 00 01 00 00 00 00"));
}

TEST(BmpWriter, ThirtyTwoBitsKeepAlpha) {
    Bitmap bitmap;
    bitmap.reset(4, 1, 32);
    // B, G, R, A: opaque, half, clear, nearly opaque.
    bitmap.pixels = test::Hex("10 20 30 FF 40 50 60 80 70 80 90 00 A0 B0 C0 FE");
    const auto bmp = BmpFromBitmap(bitmap);
    ASSERT_EQ(bmp.size(), 138u + 16);
    EXPECT_EQ(U32At(bmp, 14), 124u) << "V5 header";
    EXPECT_EQ(U32At(bmp, 30), 3u) << "BI_BITFIELDS";
    EXPECT_EQ(U32At(bmp, 54), 0x00FF0000u) << "red mask";
    EXPECT_EQ(U32At(bmp, 58), 0x0000FF00u) << "green mask";
    EXPECT_EQ(U32At(bmp, 62), 0x000000FFu) << "blue mask";
    EXPECT_EQ(U32At(bmp, 66), 0xFF000000u) << "alpha mask";
    // The clear pixel keeps its colour, with 70 80 90 00 decoded as 90 80 70 00, so colours are
    // not multiplied by alpha.
    const auto image = test::DecodeImageRgba(bmp);
    EXPECT_EQ(image.file_channels, 4);
    EXPECT_EQ(image.rgba, test::Hex("30 20 10 FF 60 50 40 80 90 80 70 00 C0 B0 A0 FE"));
}

TEST(BmpWriter, NothingForBitmapsItCannotWrite) {
    Bitmap short_pixels;
    short_pixels.reset(4, 4, 24);
    short_pixels.pixels.resize(10);
    Bitmap odd_depth;
    odd_depth.reset(4, 4, 8);
    // Changed after reset, with the pixels then resized to match, so that the depth is what gets
    // the bitmap refused.
    odd_depth.bits = 16;
    odd_depth.pixels.resize(odd_depth.stride() * 4);
    struct Case {
        const char* name;
        Bitmap bitmap;
    } cases[] = {
        {"empty", Bitmap{}},
        {"fewer pixels than its size", short_pixels},
        {"16 bits", odd_depth},
    };
    // Refusal is an empty result, not an exception; a throw would fail this test.
    for (const auto& c : cases)
        EXPECT_TRUE(BmpFromBitmap(c.bitmap).empty()) << c.name;
}

} // namespace
} // namespace tessaly
