// The sample archives the build draws and packs: each opens, lists, and holds complete
// pictures of every kind, which the plug-ins decode as the program will show them.
#include "archive/ArchiveReader.h"
#include "picture/PictureFile.h"
#include "pluginhost/PluginHost.h"
#include "support/CliRun.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <set>

namespace tessaly {
namespace {

// Every entry is decoded twice, once by the library and once through the plug-in, and the two
// results must agree; the list command is then run on the same archive.
TEST(SampleArchives, HoldCompletePicturesOfEveryKind) {
    // The samples folder is a sibling of the folder BinDir() names, so the samples must have been
    // built before this runs.
    const std::filesystem::path samples = test::BinDir().parent_path() / "samples";
    struct Case {
        const char* archive;
        int entries;
        std::set<PictureFormat> want_formats;
    } cases[] = {
        {"SAMPLEA.ALD", 8, {PictureFormat::Pms, PictureFormat::Pms16, PictureFormat::Vsp}},
        {"SAMPLECG.DAT",
         5,
         {PictureFormat::Pms, PictureFormat::Pms16, PictureFormat::Vsp, PictureFormat::LegacyPms}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::filesystem::path path = samples / c.archive;
        TUnAld archive(path);
        // Stops here on a wrong count, since the loop below and the line count of the listing both
        // rest on it. Entries are numbered from 1.
        ASSERT_EQ(archive.Count(), c.entries);
        std::set<PictureFormat> formats;
        bool has_alpha = false;
        for (int k = 1; k <= archive.Count(); ++k) {
            archive.SelectEntry(k);
            SCOPED_TRACE(archive.EntryName());
            const std::vector<std::uint8_t> data = archive.ReadEntry();
            const PictureFile picture = ReadPictureFile(data);
            formats.insert(picture.info.format);
            // Gathered over the whole archive: one picture with alpha is enough, and the others
            // may lack it.
            has_alpha = has_alpha || picture.info.has_alpha;

            Bitmap through_plugin;
            ASSERT_TRUE(DecodeWithPlugIn(test::BinDir() / "ifvsp.spi", data, through_plugin));
            EXPECT_EQ(test::BitmapRgba(through_plugin), test::BitmapRgba(picture.bitmap));
        }
        // Comparing whole sets catches a missing format as well as an unexpected one; how many
        // entries share a format does not matter.
        EXPECT_EQ(formats, c.want_formats);
        EXPECT_TRUE(has_alpha) << "a 16-bit picture with an alpha plane";

        test::TempDir cwd;
        const test::CliRun run = test::RunCli({"list", path.string()}, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // The listing has one line for each entry and no heading or total, so SAMPLEA.ALD must
        // give exactly 8.
        EXPECT_EQ(test::Lines(run.out).size(), static_cast<std::size_t>(c.entries));
    }
}

} // namespace
} // namespace tessaly
