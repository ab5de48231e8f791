// The plug-in branches of TUnAld's picture loading, through the project's own plug-ins.
#include "archive/ArchiveReader.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"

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

} // namespace
} // namespace tessaly
