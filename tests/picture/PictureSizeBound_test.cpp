#include "base/Bitmap.h"
#include "base/Error.h"
#include "picture/PictureFile.h"
#include "picture/PictureFormat.h"
#include "picture/PictureSizeBound.h"
#include "picture/dib/BmpWriter.h"
#include "picture/png/PngFile.h"
#include "support/ErrorMessage.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& file, std::size_t at, std::uint32_t value) {
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put32BigEndian(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A version-1 `PM` file of `data_bytes` bytes of literal zero pixels: 8 bits with the palette
// before the pixels, or 16 bits with the pixels first and `alpha_bytes` of alpha plane after.
Bytes PmFile(std::uint8_t depth, std::uint32_t width, std::uint32_t height, std::size_t data_bytes,
             std::size_t alpha_bytes = 0) {
    const std::size_t data_at = depth == 8 ? 0x30 + 768 : 0x30;
    Bytes file(data_at + data_bytes + alpha_bytes, 0);
    file[0] = 'P';
    file[1] = 'M';
    Put16(file, 2, 1);
    Put16(file, 4, 0x30);
    file[6] = depth;
    Put32(file, 0x18, width);
    Put32(file, 0x1C, height);
    Put32(file, 0x20, static_cast<std::uint32_t>(data_at));
    Put32(file, 0x24,
          depth == 8        ? 0x30
          : alpha_bytes > 0 ? static_cast<std::uint32_t>(data_at + data_bytes)
                            : 0);
    return file;
}

Bytes LegacyFile(std::uint16_t width, std::uint16_t height, std::size_t data_bytes) {
    Bytes file(0x320 + data_bytes, 0);
    Put16(file, 4, width - 1);
    Put16(file, 6, height - 1);
    Put16(file, 8, 1);
    return file;
}

Bytes VspFile(std::uint16_t columns, std::uint16_t height, std::size_t data_bytes) {
    Bytes file(0x3A + data_bytes, 0);
    Put16(file, 4, columns);
    Put16(file, 6, height);
    return file;
}

// A BMP of 3 × 2 pixels at 24 bits that declares `height` rows.
Bytes BmpFile(std::int32_t height) {
    Bitmap bitmap;
    bitmap.reset(3, 2, 24);
    Bytes file = BmpFromBitmap(bitmap);
    Put32(file, 22, static_cast<std::uint32_t>(height));
    return file;
}

// The IDAT bytes of a PNG file.
std::uint32_t IdatBytes(const Bytes& png) {
    std::uint32_t total = 0;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                     std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            total += length;
        at += 12 + length;
    }
    return total;
}

// Each format at its bound: the `under` picture declares the most its data could give (it
// decodes, damaged where the data runs out), the `over` one a row more (refused with the
// reason). The numbers are worked out by hand from each coding's longest step.
TEST(PictureSizeBound, EachFormatAtItsBound) {
    Bitmap blank;
    blank.reset(64, 64, 8);
    blank.palette[255] = {1, 2, 3}; // a palette of 256 colours: 8 bits a pixel
    const Bytes png = PngFromBitmap(blank);
    const std::uint32_t idat = IdatBytes(png);
    // 8 bits a pixel: 1032 × 8 pixels per IDAT byte, and one row of 64 over.
    const std::uint32_t png_most = (idat * 8256 + 64 * 8) / (64 * 8);
    Bytes png_over = png;
    Put32BigEndian(png_over, 20, png_most + 1);

    struct Case {
        const char* name;
        PictureFormat format;
        Bytes under;
        Bytes over;
        std::string want;
    };
    const Case cases[] = {
        // 32 bytes × 129 pixels + one row of 16 = 4144 pixels = 259 rows.
        {"8-bit PMS", PictureFormat::Pms, PmFile(8, 16, 259, 32), PmFile(8, 16, 260, 32),
         "too large for its data: declared 16 × 260, 32 bytes of data"},
        // 32 bytes × 128.5 pixels + one row of 16 = 4128 pixels = 258 rows.
        {"16-bit PMS", PictureFormat::Pms16, PmFile(16, 16, 258, 32), PmFile(16, 16, 259, 32),
         "too large for its data: declared 16 × 259, 32 bytes of data"},
        // Its alpha plane: 8 bytes × 129 + 16 = 1048 pixels = 65 rows, whatever the colours.
        {"16-bit PMS alpha plane", PictureFormat::Pms16, PmFile(16, 16, 65, 4000, 8),
         PmFile(16, 16, 66, 4000, 8), "too large for its data: declared 16 × 66, 8 bytes of data"},
        // The 8-bit coding again: 259 rows of 16 on 32 bytes.
        {"legacy PMS", PictureFormat::LegacyPms, LegacyFile(16, 259, 32), LegacyFile(16, 260, 32),
         "too large for its data: declared 16 × 260, 32 bytes of data"},
        // 100 bytes × 256 pixels + one row of 80 = 25680 pixels = 321 rows.
        {"VSP", PictureFormat::Vsp, VspFile(10, 321, 100), VspFile(10, 322, 100),
         "too large for its data: declared 80 × 322, 100 bytes of data"},
        // The rows must be in the file: 2 rows of 12 bytes; 4 declared is more than a row over.
        {"BMP", PictureFormat::Bmp, BmpFile(2), BmpFile(4),
         "too large for its data: declared 3 × 4, 24 bytes of data"},
        {"PNG", PictureFormat::Png, png, png_over,
         "too large for its data: declared 64 × " + std::to_string(png_most + 1) + ", " +
             std::to_string(idat) + " bytes of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureCodec& codec = CodecOf(c.format);
        ASSERT_TRUE(codec.detect(c.under));
        ASSERT_TRUE(codec.detect(c.over));

        Bitmap under;
        EXPECT_TRUE(Decoded(codec.decode(c.under, under, nullptr, {})));
        EXPECT_FALSE(under.empty());
        EXPECT_NO_THROW(codec.info(c.under));

        // The command line's readers: info and convert.
        EXPECT_EQ(test::ErrorMessageOf([&] { ReadPictureFileInfo(c.over); }), c.want);
        EXPECT_EQ(test::ErrorMessageOf([&] { ReadPictureFile(c.over); }), c.want);
        // The decoders: the game formats refuse by their result, PNG and BMP throw the reason.
        Bitmap over;
        if (c.format == PictureFormat::Png || c.format == PictureFormat::Bmp) {
            EXPECT_EQ(test::ErrorMessageOf([&] { codec.decode(c.over, over, nullptr, {}); }),
                      c.want);
        } else {
            EXPECT_EQ(codec.decode(c.over, over, nullptr, {}), DecodeStatus::Refused);
        }
        EXPECT_TRUE(over.empty());
    }
}

TEST(PictureSizeBound, TheHelperAtItsEdges) {
    struct Case {
        const char* name;
        std::uint64_t width, height, data_bytes;
        Expansion most;
        bool fits;
    };
    const Case cases[] = {
        {"no data: one row", 100, 1, 0, {129, 1}, true},
        {"no data: two rows", 100, 2, 0, {129, 1}, false},
        {"fractional: 257 pixels per 2 bytes, at the edge", 1, 258, 2, {257, 2}, true},
        {"fractional: one over", 1, 259, 2, {257, 2}, false},
        {"sides of 2^32 do not overflow", 0xFFFFFFFF, 0xFFFFFFFF, 1, {1032, 1}, false},
        {"data of 2^40 bytes", 16384, 16384, std::uint64_t{1} << 40, {1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = DeclaredSizeProblem(c.width, c.height, c.data_bytes, c.most);
        EXPECT_EQ(problem.has_value(), !c.fits);
        if (c.fits) {
            EXPECT_NO_THROW(CheckDeclaredSize(c.width, c.height, c.data_bytes, c.most));
        } else {
            EXPECT_EQ(test::ErrorMessageOf(
                          [&] { CheckDeclaredSize(c.width, c.height, c.data_bytes, c.most); }),
                      *problem);
        }
    }
}

// The 54-byte 16-bit PMS of 16384 × 16384 with 3 bytes of pixels and 3 of alpha: refused at
// once, nothing decoded.
TEST(PictureSizeBound, ATinyPictureOfTheLargestSizeIsRefusedFast) {
    const Bytes tiny = PmFile(16, 16384, 16384, 3, 3);
    ASSERT_EQ(tiny.size(), 54u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::ErrorMessageOf([&] { ReadPictureFile(tiny); }),
              "too large for its data: declared 16384 × 16384, 3 bytes of data");
    Bitmap bitmap;
    EXPECT_EQ(CodecOf(PictureFormat::Pms16).decode(tiny, bitmap, nullptr, {}),
              DecodeStatus::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
} // namespace tessaly
