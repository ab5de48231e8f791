// The plug-in branches of TUnAld's picture loading, through the project's own plug-ins.
#include "archive/ArchiveReader.h"
#include "base/Error.h"
#include "picture/pms/PmsDecoder.h"
#include "support/ArchiveBuilder.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"

#include <array>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::BinDir;
using test::FixturePath;

bool Loaded(const std::filesystem::path& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

TEST(UnAldPlugins, LoadImageTakesEachBranchAndUnloadsThePlugInAfterEveryPicture) {
    const std::filesystem::path ifvsp = BinDir() / "ifvsp.spi";
    const std::filesystem::path ifpms = BinDir() / "ifpms.spi";
    const std::filesystem::path none = BinDir() / "no-such-plugin.spi";
    struct Case {
        const char* archive;
        int index;
        const std::filesystem::path* plugin;
        bool want;
        int want_bits;
    };
    const Case cases[] = {
        {"archives/FIXCG.DAT", 1, &ifvsp, true, 8},  // VSP through ifvsp
        {"archives/FIXCG.DAT", 2, &ifvsp, true, 8},  // VSP, bank 2
        {"archives/FIXCG.DAT", 3, &ifvsp, true, 8},  // 8-bit PMS named .VSP, through ifvsp
        {"archives/FIXCG.DAT", 4, &ifvsp, true, 8},  // legacy PMS through ifvsp
        {"archives/FIXCG.DAT", 1, &none, false, 0},  // VSP without its plug-in
        {"archives/FIXCG.DAT", 3, &none, true, 8},   // 8-bit PMS by the program's own decoder
        {"archives/FIXCG.DAT", 4, &none, false, 0},  // legacy PMS without the plug-in
        {"archives/FIXA.ALD", 3, &ifpms, true, 32},  // 16-bit PMS through ifpms
        {"archives/FIXA.ALD", 4, &ifpms, true, 32},  // 16-bit PMS with alpha
        {"archives/FIXA.ALD", 4, &none, false, 0},   // 16-bit PMS without the plug-in
        {"archives/FIXA.ALD", 5, &ifpms, false, 0},  // VSP refused by the PMS plug-in
        {"archives/FIXA.ALD", 12, &ifpms, false, 0}, // a sound is no picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.index) + " " +
                     c.plugin->filename().string());
        TUnAld archive(FixturePath(c.archive));
        archive.SelectEntry(c.index);
        Bitmap bitmap;
        ASSERT_EQ(archive.LoadImage(bitmap, *c.plugin), c.want);
        EXPECT_FALSE(Loaded(ifvsp));
        EXPECT_FALSE(Loaded(ifpms));
        if (!c.want) {
            EXPECT_TRUE(bitmap.empty());
            continue;
        }
        EXPECT_EQ(bitmap.bits, c.want_bits);
        const auto& image = test::ManifestEntry(c.archive, c.index)["image"];
        EXPECT_EQ(test::BitmapRgba(bitmap),
                  test::LoadPngRgba(FixturePath(image["reference_png"].get<std::string>())).rgba);
    }
}

// A version-2 8-bit PMS under a .PMS name: the program's own reader takes version 1 only, so
// the picture goes to the PMS plug-in, and comes back as the decoder gives it.
TEST(UnAldPlugins, AVersion2PmsGoesToThePlugIn) {
    const std::filesystem::path ifpms = BinDir() / "ifpms.spi";
    std::vector<std::uint8_t> pixels(6 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 % 5);
    std::array<PaletteEntry, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(255 - i), 9};
    const std::vector<std::uint8_t> version1 =
        test::MakePms8(6, 4, test::EncodePms8Stream(6, 4, pixels), palette);
    const std::vector<std::uint8_t> version2 = test::PmsAsVersion2(version1);
    test::TempDir temp;
    const std::filesystem::path path = temp.path() / "V2.ALD";
    test::WriteFileBytes(path, test::BuildAld({{"V2.PMS", version2}, {"V1.PMS", version1}}));

    Bitmap want;
    ASSERT_EQ(DecodePms(version2, want), DecodeStatus::Complete);
    ASSERT_EQ(want.pixels, pixels);

    TUnAld archive(path);
    archive.SelectEntry(1);
    Bitmap through_plugin;
    ASSERT_TRUE(archive.LoadImage(through_plugin, ifpms));
    EXPECT_FALSE(Loaded(ifpms));
    EXPECT_EQ(through_plugin.bits, 8);
    EXPECT_EQ(test::BitmapRgba(through_plugin), test::BitmapRgba(want));
    // Without the plug-in it cannot be shown; version 1 the program decodes itself.
    Bitmap none;
    EXPECT_FALSE(archive.LoadImage(none, BinDir() / "no-such-plugin.spi"));
    EXPECT_TRUE(none.empty());
    archive.SelectEntry(2);
    Bitmap own;
    ASSERT_TRUE(archive.LoadImage(own, BinDir() / "no-such-plugin.spi"));
    EXPECT_EQ(test::BitmapRgba(own), test::BitmapRgba(want));
}

// A picture too large for its data is refused before the program's decoder or a plug-in
// allocates for it, with or without the plug-in, naming the archive and the entry.
TEST(UnAldPlugins, APictureTooLargeForItsDataIsRefusedWithTheReason) {
    test::TempDir temp;
    const std::filesystem::path path = temp.path() / "HUGE.ALD";
    const std::vector<std::uint8_t> eight =
        test::MakePms8(16384, 16384, std::vector<std::uint8_t>{1, 2});
    test::WriteFileBytes(
        path, test::BuildAld({{"TINY.PMS", test::TinyPms16(16384, 16384)}, {"EIGHT.PMS", eight}}));
    struct Case {
        int index;
        const char* plugin;
        std::string want;
    };
    const Case cases[] = {
        {1, "ifpms.spi",
         "entry 1 (TINY.PMS): too large for its data: declared 16384 × 16384, 3 bytes of data"},
        {1, "no-such-plugin.spi",
         "entry 1 (TINY.PMS): too large for its data: declared 16384 × 16384, 3 bytes of data"},
        {2, "no-such-plugin.spi",
         "entry 2 (EIGHT.PMS): too large for its data: declared 16384 × 16384, 2 bytes of data"},
    };
    TUnAld archive(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want + " " + c.plugin);
        archive.SelectEntry(c.index);
        Bitmap bitmap;
        EXPECT_EQ(test::ErrorMessageOf([&] { archive.LoadImage(bitmap, BinDir() / c.plugin); }),
                  path.string() + ": " + c.want);
        EXPECT_TRUE(bitmap.empty());
    }
}

} // namespace
} // namespace tessaly
