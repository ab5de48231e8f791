// The plug-in branches of TUnAld's picture loading, through the project's own plug-ins.
#include "archive/ArchiveReader.h"
#include "base/Error.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/PmsDecoder.h"
#include "picture/png/PngFile.h"
#include "support/ArchiveBuilder.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <array>
#include <cstring>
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

constexpr const char* kFixA = "archives/FIXA.ALD";
constexpr const char* kFixQa = "archives/FIXQA.ALD";

// A 10 x 8 QNT whose colour stream stops after its first 40 inflated bytes.
std::vector<std::uint8_t> CutQnt() {
    std::vector<std::uint8_t> planes(10 * 8 * 3);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7);
    std::size_t flushed = 0;
    std::vector<std::uint8_t> stream = test::Deflate(planes, 40, &flushed);
    stream.resize(flushed);
    return test::MakeQnt({.width = 10, .height = 8}, stream);
}

TEST(UnAldPlugins, LoadImageTakesEachBranchAndUnloadsThePlugInAfterEveryPicture) {
    const std::filesystem::path ifvsp = BinDir() / "ifvsp.spi";
    const std::filesystem::path ifpms = BinDir() / "ifpms.spi";
    const std::filesystem::path ifqnt = BinDir() / "ifqnt.spi";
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
        {"archives/FIXQA.ALD", 1, &ifqnt, true, 32}, // QNT with alpha through ifqnt
        {"archives/FIXQA.ALD", 2, &ifqnt, true, 24}, // opaque QNT
        {"archives/FIXQA.ALD", 1, &none, false, 0},  // QNT without its plug-in
        {"archives/FIXQA.ALD", 2, &ifvsp, false, 0}, // QNT refused by the VSP plug-in
        {"archives/FIXCG.DAT", 1, &ifqnt, false, 0}, // VSP refused by the QNT plug-in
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
        EXPECT_FALSE(Loaded(ifqnt));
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

// A PNG written from an entry holds the position of the picture's header in its oFFs chunk; at
// 0,0 it has none. A legacy PMS whose header reads as a VSP header too (flag 0, bank-sized mask)
// is placed by the header of the picture the plug-in decoded.
TEST(UnAldPlugins, PngOfAnEntryKeepsItsHeadersPosition) {
    const std::filesystem::path ifvsp = BinDir() / "ifvsp.spi";
    const std::filesystem::path ifpms = BinDir() / "ifpms.spi";
    const std::filesystem::path ifqnt = BinDir() / "ifqnt.spi";
    Bitmap small = test::Draw8(8, 4, [](int x, int y) { return x + 8 * y; });
    for (int i = 0; i < 32; ++i)
        small.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(8 * i), 0, 9};
    EncodeOptions at;
    at.x = 2;
    at.y = 3;
    std::vector<std::uint8_t> legacy = EncodeLegacyPms(small, at);
    legacy[8] = 0; // the 256-colour flag as some files have it
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const std::filesystem::path* plugin;
        int width, height;
        PngOffset want;
    };
    const Case cases[] = {
        {"VSP.VSP", test::ManifestEntryBytes("archives/FIXCG.DAT", 2), &ifvsp, 96, 48, {16, 8}},
        {"LEGACY.VSP", test::ManifestEntryBytes("archives/FIXCG.DAT", 4), &ifvsp, 33, 17, {5, 3}},
        {"AMBIGUOUS.VSP", legacy, &ifvsp, 8, 4, {2, 3}},
        {"PLACED.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2), &ifqnt, 64, 48, {16, 8}},
        {"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1), &ifqnt, 33, 19, {0, 0}},
        {"RAMP48.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 1), &ifpms, 48, 32, {0, 0}},
    };
    test::TempDir dir;
    std::vector<test::AldEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.name, c.data});
    test::WriteFileBytes(dir.path() / "PLACED.ALD", test::BuildAld(entries));
    TUnAld archive(dir.path() / "PLACED.ALD");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        archive.SelectEntry(static_cast<std::int32_t>(i + 1));
        ASSERT_TRUE(archive.ExtractAsPng(dir.path(), *c.plugin));
        const std::string stem = std::string(c.name).substr(0, std::strlen(c.name) - 4);
        const std::vector<std::uint8_t> png = test::ReadFileBytes(dir.path() / (stem + ".PNG"));
        PngOffset offset{-1, -1};
        const Bitmap bitmap = ReadPng(png, &offset);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(offset, c.want);
        // The chunk is there only for a position other than 0,0.
        const std::string bytes(png.begin(), png.end());
        EXPECT_EQ(bytes.find("oFFs") != std::string::npos, c.want != PngOffset{});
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

// Damaged VSP, 16-bit PMS and QNT entries: the plug-ins the window loads tell the damage, and
// the reader reports it as it reports the damage of its own decoder (DecodeImage's status, the
// extraction's and the check's damage). With the plug-in files decoded in-process, as the
// command line has them, the same is told without any library loaded, and the same picture
// comes out.
TEST(UnAldPlugins, DamageFromThePlugInsIsReportedOnBothRoads) {
    test::TempDir temp;
    const auto cut = [](const char* archive, int index, double kept) {
        std::vector<std::uint8_t> data = test::ManifestEntryBytes(archive, index);
        data.resize(static_cast<std::size_t>(data.size() * kept));
        return data;
    };
    const std::filesystem::path path = temp.path() / "CUT.ALD";
    test::WriteFileBytes(path, test::BuildAld({{"WHOLE.VSP", test::ManifestEntryBytes(kFixA, 5)},
                                               {"CUT.VSP", cut(kFixA, 5, 0.7)},
                                               {"CUT16.PMS", cut(kFixA, 3, 0.6)},
                                               {"GLOW.QNT", test::ManifestEntryBytes(kFixQa, 1)},
                                               {"CUTQ.QNT", CutQnt()}}));
    struct Case {
        int index;
        DecodeStatus want;
    };
    const Case cases[] = {{1, DecodeStatus::Complete},
                          {2, DecodeStatus::Damaged},
                          {3, DecodeStatus::Damaged},
                          {4, DecodeStatus::Complete},
                          {5, DecodeStatus::Damaged}};
    const std::filesystem::path ifvsp = BinDir() / "ifvsp.spi";
    const std::filesystem::path ifpms = BinDir() / "ifpms.spi";
    const std::filesystem::path ifqnt = BinDir() / "ifqnt.spi";
    const ExtractOptions options{.pms_to_bmp = true,
                                 .vsp_to_bmp = true,
                                 .qnt_to_bmp = true,
                                 .vsp_plugin = ifvsp,
                                 .pms_plugin = ifpms,
                                 .qnt_plugin = ifqnt};
    TUnAld loading(path);
    TUnAld in_process(path);
    in_process.InProcessPlugIns = {
        {ifvsp, &kOwnVspPlugIn}, {ifpms, &kOwnPmsPlugIn}, {ifqnt, &kOwnQntPlugIn}};
    in_process.PluginDecoder = nullptr; // nothing is loaded
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const EntryDamage want_damage =
            c.want == DecodeStatus::Damaged ? EntryDamage::PictureCutShort : EntryDamage::None;
        Bitmap pictures[2];
        TUnAld* const archives[2] = {&loading, &in_process};
        for (int road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "loaded" : "in-process");
            TUnAld& archive = *archives[road];
            archive.SelectEntry(c.index);
            const std::filesystem::path& plugin = archive.Current().type == EntryType::Vsp ? ifvsp
                                                  : archive.Current().type == EntryType::Qnt
                                                      ? ifqnt
                                                      : ifpms;
            EXPECT_EQ(archive.DecodeImage(pictures[road], plugin), c.want);
            test::TempDir out;
            const ExtractResult extracted = archive.ExtractEntry(c.index, out.path(), options);
            EXPECT_EQ(extracted.outcome, ExtractOutcome::Written);
            EXPECT_EQ(extracted.damage, want_damage);
            EXPECT_EQ(archive.CheckEntry(c.index, options).damage, want_damage);
            if (road == 0) {
                EXPECT_FALSE(Loaded(plugin)) << "unloaded after the picture";
            }
        }
        EXPECT_FALSE(pictures[0].empty());
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

} // namespace
} // namespace tessaly
