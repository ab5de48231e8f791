/*
 * Checks the QNT writer from three sides: the exact header and planes of a tiny picture, round
 * trips through the decoder and through a separate reference reading, and the texts of its
 * refusals. Compressed bytes are not compared; blocks are taken out with BlocksOf and inflated
 * first, so the results do not hang on how well zlib packs them. In the round trips DecodeQnt must
 * return the expected picture, and the inflated planes are then examined for their size and
 * padding, which the decoded picture cannot show.
 */
#include "base/ByteReader.h"
#include "picture/qnt/QntDecoder.h"
#include "picture/qnt/QntEncoder.h"
#include "support/ErrorMessage.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
    ByteReader in(bytes, at);
    return in.u32();
}

EncodeOptions At(int x, int y) {
    EncodeOptions options;
    options.x = x;
    options.y = y;
    return options;
}

// The worked example: 2 x 1 opaque pixels (R, G, B) = (10, 20, 30) and (12, 25, 27).
TEST(QntEncoder, WorkedExample) {
    const Bitmap picture = test::DrawTrue(2, 1, 24, [](int x, int) {
        return x == 0 ? test::Rgba{10, 20, 30} : test::Rgba{12, 25, 27};
    });
    const Bytes file = EncodeQnt(picture, At(7, 9));
    // Fatal on purpose: the header reads and the 12-byte copy below would run past the end of a
    // shorter file.
    ASSERT_GE(file.size(), 52u);
    const std::uint32_t pixel_size = U32At(file, 36);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Hex("51 4E 54 00  01 00 00 00  34 00 00 00"));
    // The size at offset 36 is missing from this table because it depends on the compressor; it is
    // checked through the total file length instead.
    const struct {
        std::size_t at;
        std::uint32_t want;
    } fields[] = {{12, 7}, {16, 9}, {20, 2}, {24, 1}, {28, 24}, {32, 1}, {40, 0}, {44, 0}, {48, 0}};
    for (const auto& f : fields)
        EXPECT_EQ(U32At(file, f.at), f.want) << "field at " << f.at;
    ASSERT_EQ(file.size(), 52 + pixel_size);
    // Each difference is the left value minus the right one, modulo 256: blue 30 - 27 = 3, green
    // 20 - 25 = -5 = FB, red 10 - 12 = -2 = FE.
    EXPECT_EQ(test::Inflate(test::BlocksOf(file).pixels),
              Hex("1E 00 03 00  14 00 FB 00  0A 00 FE 00"));
}

// Pictures of every depth and odd and even sides, written and read back: the same pixels (the
// alpha block only when some pixel is not opaque), the position of the options, planes and
// alpha rows of the padded size with 0 in the padding, and the plain reading of the inflated
// blocks giving the picture too.
TEST(QntEncoder, RoundTrips) {
    enum class Alpha { kNone, kOpaque, kTranslucent };
    struct Case {
        const char* name;
        int width, height, bits;
        Alpha alpha;
        int x, y;
    };
    const Case cases[] = {
        {"1 x 1", 1, 1, 24, Alpha::kNone, 0, 0},
        {"1 x 1 translucent", 1, 1, 32, Alpha::kTranslucent, 0, 0},
        {"odd width", 7, 4, 24, Alpha::kNone, 16, 8},
        {"odd height", 6, 5, 32, Alpha::kTranslucent, 0, 0},
        {"odd both", 33, 19, 32, Alpha::kTranslucent, 100, 200},
        {"one column", 1, 9, 24, Alpha::kNone, 0, 0},
        {"one row", 11, 1, 32, Alpha::kTranslucent, 0, 0},
        {"32 bits all opaque: no alpha block", 5, 3, 32, Alpha::kOpaque, -4, -2},
        {"8 bits with a palette", 9, 6, 8, Alpha::kNone, 3, 1},
        {"640 x 480", 640, 480, 24, Alpha::kNone, 0, 0},
        {"640 x 480 translucent", 640, 480, 32, Alpha::kTranslucent, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Smooth parts and noise, so the differences wrap both ways.
        auto colour = [&](int x, int y) {
            const std::uint32_t n = test::Noise(x, y, 11);
            // Splits the picture into tiles of 5 x 3 pixels and fills those whose tile sum is a
            // multiple of 3 with noise, so smooth and noisy areas border on each other.
            const bool noisy = (x / 5 + y / 3) % 3 == 0;
            test::Rgba p{static_cast<std::uint8_t>(noisy ? n : x * 3 + y),
                         static_cast<std::uint8_t>(noisy ? n >> 8 : 255 - y * 2),
                         static_cast<std::uint8_t>(noisy ? n >> 16 : x * y)};
            // One diagonal in four is opaque and the other pixels get at most 127. Pixel (0, 0) is
            // among the latter, so every translucent case, even 1 x 1, has a pixel that calls for
            // an alpha block.
            if (c.alpha == Alpha::kTranslucent)
                p.a = static_cast<std::uint8_t>((x + y) % 4 == 1 ? 255 : (n >> 24) & 0x7F);
            return p;
        };
        const Bitmap picture =
            c.bits == 8 ? test::Draw8(c.width, c.height,
                                      [](int x, int y) {
                                          return static_cast<std::uint8_t>(test::Noise(x, y));
                                      })
                        : test::DrawTrue(c.width, c.height, c.bits, colour);
        const Bytes file = EncodeQnt(picture, At(c.x, c.y));

        const bool translucent = c.alpha == Alpha::kTranslucent;
        Bitmap want;
        if (translucent) {
            want = picture;
        } else {
            // Without translucency the decoder returns 24 bits whatever the source depth was, so
            // the expected picture is rebuilt: palette entries are looked up for 8 bits, and the
            // first three bytes of each pixel are taken otherwise.
            want.reset(c.width, c.height, 24);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    std::uint8_t* p = want.row(y) + 3 * x;
                    if (c.bits == 8) {
                        const PaletteEntry& e = picture.palette[picture.row(y)[x]];
                        p[0] = e.b;
                        p[1] = e.g;
                        p[2] = e.r;
                    } else {
                        std::copy_n(picture.row(y) + x * (c.bits / 8), 3, p);
                    }
                }
        }

        Bitmap bitmap;
        QntInfo info;
        ASSERT_EQ(DecodeQnt(file, bitmap, &info), DecodeStatus::Complete);
        EXPECT_EQ(bitmap, want);
        EXPECT_EQ(info.version, 1);
        EXPECT_EQ(info.header_length, 52u);
        EXPECT_EQ(info.x, c.x);
        EXPECT_EQ(info.y, c.y);
        EXPECT_EQ(info.has_alpha(), translucent);

        const test::QntBlocks blocks = test::BlocksOf(file);
        EXPECT_EQ(blocks.alpha.empty(), !translucent);
        EXPECT_EQ(file.size(), 52 + blocks.pixels.size() + blocks.alpha.size());
        const Bytes planes = test::Inflate(blocks.pixels);
        const Bytes alpha = translucent ? test::Inflate(blocks.alpha) : Bytes{};
        const std::size_t pw = (c.width + 1) / 2 * 2, ph = (c.height + 1) / 2 * 2;
        // Has to be fatal, since the padding loop below indexes the planes up to 3 * pw * ph - 1.
        ASSERT_EQ(planes.size(), 3 * pw * ph);
        if (translucent) {
            ASSERT_EQ(alpha.size(), pw * ph);
        }
        EXPECT_EQ(test::ReferenceDecodeQnt(planes, alpha, c.width, c.height), want);
        // The padding column and row of each plane, and of the alpha rows, hold 0.
        for (std::size_t y = 0; y < ph; ++y)
            for (std::size_t x = 0; x < pw; ++x) {
                if (x < static_cast<std::size_t>(c.width) && y < static_cast<std::size_t>(c.height))
                    continue;
                // Planes are stored in 2 x 2 blocks, column by column within a block, while alpha
                // is in plain rows. In the 7 x 4 case pw is 8, and padding pixel (7, 2) lies at (1
                // * 4 + 3) * 4 + 2 + 0 = 30.
                const std::size_t at = (y / 2 * (pw / 2) + x / 2) * 4 + x % 2 * 2 + y % 2;
                for (int plane = 0; plane < 3; ++plane)
                    ASSERT_EQ(planes[plane * pw * ph + at], 0) << "padding " << x << ", " << y;
                if (translucent) {
                    ASSERT_EQ(alpha[y * pw + x], 0) << "alpha padding " << x << ", " << y;
                }
            }
    }
}

TEST(QntEncoder, RefusesPicturesItCannotWrite) {
    Bitmap wide;
    wide.reset(16385, 1, 24);
    Bitmap sixteen;
    // Filled in by hand with the full 2 x 2 x 2 = 8 bytes, so the depth is the only thing wrong
    // with it.
    sixteen.width = 2;
    sixteen.height = 2;
    sixteen.bits = 16;
    sixteen.pixels.resize(8);
    Bitmap short_pixels;
    short_pixels.reset(4, 4, 32);
    // 4 x 4 pixels of 4 bytes need 64 bytes, so this is one pixel short.
    short_pixels.pixels.resize(60);
    struct Case {
        const char* name;
        Bitmap bitmap;
        std::string want;
    };
    // The empty Bitmap is expected to be refused for its 0 bits, so the message about the depth
    // has to win over the other two.
    const Case cases[] = {
        {"empty", Bitmap{}, "a QNT picture is made from an 8-, 24- or 32-bit picture, not 0 bits"},
        {"16 bits", sixteen,
         "a QNT picture is made from an 8-, 24- or 32-bit picture, not 16 bits"},
        {"too wide", wide,
         "the picture is 16385 x 1 pixels; a QNT picture is 1 to 16384 pixels on each side"},
        {"pixels short of the size", short_pixels,
         "the picture holds fewer pixels than its size says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::ErrorMessageOf([&] { EncodeQnt(c.bitmap); }), c.want);
    }
}

} // namespace
} // namespace tessaly
