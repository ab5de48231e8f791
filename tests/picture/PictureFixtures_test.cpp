/*
 * Walks the manifest's archives, reads each one whole into memory and decodes its picture entries
 * in place, by offset and size, without going through an archive reader. Sizes, header fields and
 * colour depth are compared directly, the pixels by SHA-256. The count at the end keeps the test
 * from passing when the manifest lists too few pictures.
 */
#include "picture/PictureDecoder.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::Sha256Hex;
using Bytes = std::vector<std::uint8_t>;

// Every picture entry of the fixture archives, decoded from its bytes in the archive, against
// the hashes of the manifest (written by independent tools).
TEST(PictureFixtures, EveryPictureMatchesItsManifestHashes) {
    const auto& manifest = test::Manifest();
    int pictures = 0;
    for (const auto& archive : manifest["archives"]) {
        const Bytes bytes = ReadFileBytes(FixturePath(archive["path"].get<std::string>()));
        for (const auto& entry : archive["entries"]) {
            if (!entry.contains("image"))
                continue;
            const auto& image = entry["image"];
            SCOPED_TRACE(archive["path"].get<std::string>() + " " +
                         entry["name"].get<std::string>());
            const auto offset = entry["data_offset"].get<std::size_t>();
            const auto size = entry["size"].get<std::size_t>();
            // The span below is built from a raw pointer and checks nothing itself, so an entry
            // that runs past the archive's end must stop the test here, before anything is read.
            ASSERT_LE(offset + size, bytes.size());
            const std::span<const std::uint8_t> data(bytes.data() + offset, size);

            Bitmap bitmap;
            PictureInfo info;
            ASSERT_EQ(DecodePicture(data, bitmap, &info), DecodeStatus::Complete);
            ++pictures;
            EXPECT_EQ(bitmap.width, image["width"].get<int>());
            EXPECT_EQ(bitmap.height, image["height"].get<int>());
            EXPECT_EQ(info.x, image["offset"][0].get<int>());
            EXPECT_EQ(info.y, image["offset"][1].get<int>());
            EXPECT_EQ(info.has_alpha, image["has_alpha"].get<bool>());
            // These three keys are optional in the manifest; where one is absent, the decoded
            // field goes unchecked.
            if (image.contains("palette_bank")) {
                EXPECT_EQ(info.bank, image["palette_bank"].get<int>());
            }
            if (image.contains("palette_mask")) {
                EXPECT_EQ(info.mask, image["palette_mask"].get<int>());
            }
            if (image.contains("qnt_version")) {
                EXPECT_EQ(info.version, image["qnt_version"].get<int>());
            }

            const Bytes rgba = test::BitmapRgba(bitmap);
            EXPECT_EQ(Sha256Hex(rgba), image["rgba_sha256"].get<std::string>());
            // A missing pixel_format reads as an empty string, so such an entry takes the
            // truecolour branch.
            if (image.value("pixel_format", "") == "indexes") {
                ASSERT_EQ(bitmap.bits, 8);
                EXPECT_EQ(Sha256Hex(bitmap.pixels), image["pixel_sha256"].get<std::string>());
                Bytes palette;
                // Only as many entries as the manifest counts are hashed, three bytes each in the
                // order red, green, blue: 16 entries give 48 bytes.
                const auto entries = image["palette_entries"].get<std::size_t>();
                for (std::size_t i = 0; i < entries; ++i)
                    palette.insert(palette.end(),
                                   {bitmap.palette[i].r, bitmap.palette[i].g, bitmap.palette[i].b});
                EXPECT_EQ(Sha256Hex(palette), image["palette_sha256"].get<std::string>());
            } else {
                // A QNT without alpha is a 24-bit picture; a 16-bit PMS is 32 bits either way.
                const bool opaque_qnt = entry["type"] == "qnt" && !image["has_alpha"].get<bool>();
                EXPECT_EQ(bitmap.bits, opaque_qnt ? 24 : 32);
            }
        }
    }
    // Adding a picture to the fixtures or removing one means changing this number.
    EXPECT_EQ(pictures, 18);
}

} // namespace
} // namespace tessaly
