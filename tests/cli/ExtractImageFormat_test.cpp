// tessaly-cli extract --image-format: converted pictures as BMP (the default) or PNG.
#include "picture/png/PngFile.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::RunCli;
using test::TempDir;

TEST(ExtractImageFormat, PngPicturesOfEveryKindMatchTheReferences) {
    TempDir dir;
    const std::string archive = "archives/FIXA.ALD";
    const test::CliRun run =
        RunCli({"extract", FixturePath(archive).string(), "--image-format", "png", "-o", "out"},
               dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    int checked = 0;
    for (const auto& entry : test::Manifest()["archives"][0]["entries"]) {
        // Position 0 in the manifest has to be FIXA.ALD, or the names and hashes below would
        // belong to another archive.
        ASSERT_EQ(test::Manifest()["archives"][0]["path"], archive);
        if (!entry.contains("image"))
            continue;
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        // The last four characters are the dot and extension, so HUEA24.PMS becomes HUEA24.PNG.
        // u8path reads the manifest name as UTF-8 whatever the platform's narrow encoding is.
        const std::filesystem::path png =
            dir.path() / "out" / std::filesystem::u8path(name.substr(0, name.size() - 4) + ".PNG");
        EXPECT_FALSE(std::filesystem::exists(
            dir.path() / "out" /
            std::filesystem::u8path(name.substr(0, name.size() - 4) + ".BMP")));
        const test::RgbaImage got = test::LoadImageRgba(png);
        const test::RgbaImage want =
            test::LoadImageRgba(FixturePath(entry["image"]["reference_png"]));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.rgba, want.rgba);
        EXPECT_EQ(got.file_channels, entry["image"]["has_alpha"] ? 4 : 3);
        // The RGBA comparison cannot tell an indexed PNG from a true-colour one with the same
        // colours. Hashing the stored indexes shows that they survived too; an entry without
        // pixel_format falls back to "" and skips this.
        if (entry["image"].value("pixel_format", "") == "indexes") {
            const Bitmap indexed = ReadPng(test::ReadFileBytes(png));
            EXPECT_EQ(test::Sha256Hex(indexed.pixels), entry["image"]["pixel_sha256"]);
        }
        ++checked;
    }
    // Without a fixed count, a manifest with no image entries would let the loop pass unchecked.
    EXPECT_EQ(checked, 12) << "8-bit and 16-bit PMS, VSP through the plug-ins";

    // No --image-format is given here, so this run covers the default.
    const test::CliRun bmp =
        RunCli({"extract", FixturePath(archive).string(), "1", "-o", "bmp"}, dir.path());
    EXPECT_EQ(bmp.exit_code, 0) << bmp.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bmp" / "RAMP48.BMP"));

    const test::CliRun bad =
        RunCli({"extract", FixturePath(archive).string(), "--image-format", "gif"}, dir.path());
    // An unknown format gives exit code 2.
    EXPECT_EQ(bad.exit_code, 2);
}

} // namespace
} // namespace tessaly
