/*
 * Tests reading and writing of whole picture files, where a file's pixels come back together with
 * its header information. Fixture pictures are compared with a manifest and then taken through a
 * full circle of reading, encoding and reading again. PNG and BMP files are made from drawn
 * bitmaps, to check the depth and alpha reported for them. The last test covers input that must be
 * turned down with an error, and the lookup of codecs by name.
 */
#include "base/Error.h"
#include "picture/PictureFile.h"
#include "picture/PictureFormat.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

// A type that is not listed counts as VSP, so a misspelt or new type in the manifest shows up as a
// format mismatch, except on a picture that really is a VSP.
PictureFormat FormatOfManifestType(const std::string& type) {
    if (type == "pms8")
        return PictureFormat::Pms;
    if (type == "pms16")
        return PictureFormat::Pms16;
    if (type == "pms_legacy")
        return PictureFormat::LegacyPms;
    if (type == "qnt")
        return PictureFormat::Qnt;
    return PictureFormat::Vsp;
}

std::string IndexSha(const Bitmap& bitmap) {
    return test::Sha256Hex(bitmap.pixels);
}

// Every picture of the fixtures, made by other tools: what the reader says matches the
// manifest, and the picture encoded again in its own format with its own header settings
// reads back the same, pixel for pixel and field for field.
TEST(PictureFile, FixturePicturesReadAsTheManifestSaysAndSurviveReencoding) {
    // Counted so that the test cannot pass by finding no pictures: the total is compared at the
    // end and must be changed along with the fixtures.
    int pictures = 0;
    for (const auto& archive : test::Manifest()["archives"]) {
        for (const auto& entry : archive["entries"]) {
            if (!entry.contains("image"))
                continue;
            const auto& image = entry["image"];
            SCOPED_TRACE(archive["path"].get<std::string>() + " " +
                         entry["name"].get<std::string>());
            ++pictures;
            const std::vector<std::uint8_t> bytes =
                test::ManifestEntryBytes(archive["path"], entry["index"]);
            const PictureFile file = ReadPictureFile(bytes);
            const PictureInfo& info = file.info;
            EXPECT_EQ(info.format, FormatOfManifestType(entry["type"]));
            EXPECT_EQ(info.width, image["width"]);
            EXPECT_EQ(info.height, image["height"]);
            EXPECT_EQ(info.depth, image["bits"]);
            EXPECT_EQ(info.has_alpha, image["has_alpha"]);
            EXPECT_EQ(info.x, image["offset"][0]);
            EXPECT_EQ(info.y, image["offset"][1]);
            // Bank, mask and version are compared only where the manifest gives them, since not
            // each format has them. If the manifest has a bank and the reader reports none, the
            // comparison fails, because an empty optional equals no number.
            if (image.contains("palette_bank")) {
                EXPECT_EQ(info.bank, image["palette_bank"].get<int>());
            }
            if (image.contains("palette_mask")) {
                EXPECT_EQ(info.mask, image["palette_mask"].get<std::uint16_t>());
            }
            if (image.contains("qnt_version")) {
                EXPECT_EQ(info.version, image["qnt_version"].get<int>());
            }
            // The hash over the indexes catches a picture whose palette and pixels were renumbered
            // together; the RGBA hash below would not notice, as the colours stay the same.
            if (image.value("pixel_format", "") == "indexes") {
                EXPECT_EQ(IndexSha(file.bitmap), image["pixel_sha256"]);
            }
            EXPECT_EQ(test::Sha256Hex(test::BitmapRgba(file.bitmap)), image["rgba_sha256"]);

            // Carries over the header settings that are not part of the bitmap. Alpha is set to
            // always or never from what was read, so whether the plane is written again does not
            // hang on the encoder's default.
            EncodeOptions options;
            options.x = info.x;
            options.y = info.y;
            options.bank = info.bank.value_or(0);
            options.mask = info.mask;
            options.alpha = info.has_alpha ? AlphaPlane::kAlways : AlphaPlane::kNever;
            const std::vector<std::uint8_t> again =
                WritePictureFile(file.bitmap, info.format, options);
            const PictureFile back = ReadPictureFile(again);
            EXPECT_EQ(back.bitmap, file.bitmap);
            EXPECT_EQ(back.info.format, info.format);
            EXPECT_EQ(back.info.x, info.x);
            EXPECT_EQ(back.info.y, info.y);
            EXPECT_EQ(back.info.bank, info.bank);
            EXPECT_EQ(back.info.mask, info.mask);
            EXPECT_EQ(back.info.has_alpha, info.has_alpha);
            // The reader that returns only the information is run on the same bytes, to see that
            // it agrees with the full one.
            EXPECT_EQ(ReadPictureFileInfo(again).width, info.width);
        }
    }
    EXPECT_EQ(pictures, 18);
}

// A PNG's depth is the one its header stores: palette pictures are written at the fewest bits
// that hold their colours.
TEST(PictureFile, APngTellsTheDepthItsHeaderStores) {
    // The depth has to follow the palette and not the indexes in use: x + y reaches only 10 in a 9
    // x 3 picture, so the 200-colour case would fit in 4 bits by its pixels, yet 8 is expected.
    // The first entries differ in their red value, and the rest are set to black so that no
    // colours left by Draw8 count.
    const auto palette_of = [](int colours) {
        Bitmap bitmap = test::Draw8(
            9, 3, [colours](int x, int y) { return static_cast<std::uint8_t>((x + y) % colours); });
        for (int i = 0; i < colours; ++i)
            bitmap.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 1, 2};
        for (std::size_t i = static_cast<std::size_t>(colours); i < bitmap.palette.size(); ++i)
            bitmap.palette[i] = {0, 0, 0};
        return bitmap;
    };
    const Bitmap two = palette_of(2), four = palette_of(4), sixteen = palette_of(16),
                 many = palette_of(200);
    const Bitmap rgb = test::DrawTrue(5, 3, 24, [](int x, int) {
        return test::Rgba{static_cast<std::uint8_t>(x), 2, 3, 255};
    });
    const Bitmap rgba = test::DrawTrue(5, 3, 32, [](int x, int) {
        return test::Rgba{1, 2, 3, static_cast<std::uint8_t>(x * 50)};
    });
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        int want_depth;
    } cases[] = {
        {"2 colours", &two, 1},    {"4 colours", &four, 2}, {"16 colours", &sixteen, 4},
        {"200 colours", &many, 8}, {"RGB", &rgb, 24},       {"RGBA", &rgba, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = WritePictureFile(*c.bitmap, PictureFormat::Png);
        // Guards the reads of bytes 24 and 25 below. They follow the 8-byte signature, the chunk's
        // length and type (4 + 4) and the width and height (4 + 4), which add up to 24.
        ASSERT_GT(bytes.size(), 25u);
        const PictureInfo info = ReadPictureFileInfo(bytes);
        EXPECT_EQ(info.depth, c.want_depth);
        // The IHDR's bit depth (byte 24) times the channels of its colour type (byte 25).
        const int channels = bytes[25] == 6 ? 4 : bytes[25] == 2 ? 3 : 1;
        // For example, RGBA stores 8 bits for each of 4 channels, which makes 32; a palette
        // picture counts as one channel, so two colours give 1.
        EXPECT_EQ(info.depth, bytes[24] * channels);
        EXPECT_EQ(ReadPictureFile(bytes).bitmap, *c.bitmap);
    }
}

TEST(PictureFile, PngAndBmpCarryTheirOwnDepthAndAlpha) {
    const Bitmap palette = test::Draw8(5, 3, [](int x, int y) { return x + y; });
    // Alpha runs from 0 to 4 * 50 = 200 across the row, so no pixel is fully opaque and a lost
    // alpha channel would show in the bitmap comparison.
    const Bitmap rgba = test::DrawTrue(5, 3, 32, [](int x, int) {
        return test::Rgba{1, 2, 3, static_cast<std::uint8_t>(x * 50)};
    });
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        PictureFormat format;
        int want_depth;
        bool want_alpha;
    } cases[] = {
        {"palette PNG", &palette, PictureFormat::Png, 8, false},
        {"RGBA PNG", &rgba, PictureFormat::Png, 32, true},
        {"8-bit BMP", &palette, PictureFormat::Bmp, 8, false},
        {"32-bit BMP", &rgba, PictureFormat::Bmp, 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = WritePictureFile(*c.bitmap, c.format);
        const PictureFile file = ReadPictureFile(bytes);
        EXPECT_EQ(file.bitmap, *c.bitmap);
        EXPECT_EQ(file.info.format, c.format);
        EXPECT_EQ(file.info.depth, c.want_depth);
        EXPECT_EQ(file.info.has_alpha, c.want_alpha);
        EXPECT_FALSE(file.info.mask);
        // Tests that there is no bank at all; a bank of 0 would be a value and fail here.
        EXPECT_FALSE(file.info.bank);
    }
}

TEST(PictureFile, RefusesWhatIsNoPictureOrIsDamaged) {
    // A VSP holds 4-bit pixels, so the indexes are kept below 16 and only the first 16 palette
    // entries are given colours; the largest red, 17 * 15 = 255, still fits a byte.
    Bitmap picture = test::Draw8(16, 40, [](int x, int y) { return (x * y) % 16; });
    for (std::uint8_t i = 0; i < 16; ++i)
        picture.palette[i] = {static_cast<std::uint8_t>(17 * i), 0, 0};
    std::vector<std::uint8_t> cut = WritePictureFile(picture, PictureFormat::Vsp);
    // Dropping the last 10 bytes leaves the header whole, so the file is still recognised as a VSP
    // and the complaint must be about damage. DecodePicture would hand back the part decoded so
    // far, whereas ReadPictureFile has to report an error.
    cut.resize(cut.size() - 10);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::string want;
    } cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a picture"},
        {"empty", {}, "not a picture"},
        {"VSP cut short", cut, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = test::ErrorMessageOf([&] { ReadPictureFile(c.data); });
        EXPECT_NE(message.find(c.want), std::string::npos) << message;
    }
    // Must come before the next line, which dereferences the result. An unknown name gives a null
    // pointer and not some default codec, so callers have to check it.
    ASSERT_NE(CodecNamed("pms-legacy"), nullptr);
    EXPECT_EQ(CodecNamed("pms-legacy")->format, PictureFormat::LegacyPms);
    EXPECT_EQ(CodecNamed("gif"), nullptr);
}

} // namespace
} // namespace tessaly
