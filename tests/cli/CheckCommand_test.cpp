#include "archive/ArchiveReader.h"
#include "base/ByteSource.h"
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/PmsBuilder.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::RunCli;
using test::TempDir;

std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An archive with one entry of each verdict: a picture whose data ends early, a VSP cut short
// (which the plug-in decodes and the program's own decoder finds damaged), a name that would
// leave the folder, a sound entry, and a last entry cut by the end of the file.
std::vector<std::uint8_t> MixedArchive() {
    const std::vector<std::uint8_t> vsp = test::ManifestEntryBytes("archives/FIXA.ALD", 5);
    const std::vector<std::uint8_t> last(1000, 0x5A);
    std::vector<std::uint8_t> image = test::BuildAld({
        {"P.PMS", test::MakePms8Picture(40)},            // 1
        {"V.VSP", {vsp.begin(), vsp.begin() + 200}},     // 2
        {"..\\UP.TXT", {1}},                             // 3
        {"PAD.BIN", std::vector<std::uint8_t>(4000, 1)}, // 4
        {"LAST.BIN", last},                              // 5
    });
    const TUnAld reader(std::make_unique<MemoryByteSource>(image), "M.ALD");
    image.resize(static_cast<std::size_t>(reader.Entries()[4].data_offset) + 100);
    return image;
}

const std::string kNotDecodable = "the picture cannot be converted (VSP, QNT and 16-bit PMS need "
                                  "their plug-in; or it is no picture)";

// Every entry is read and every picture and scenario decoded as extract would, with the
// plug-ins where extract uses them; one line per entry that is not sound, then a summary;
// nothing is written.
TEST(CheckCommand, TellsEveryEntryThatIsNotSound) {
    TempDir cwd;
    test::WriteFileBytes(cwd.path() / "M.ALD", MixedArchive());
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    const std::string damaged_picture = "M.ALD: entry 1 (P.PMS): damaged: the data ends early; the "
                                        "rest is black";
    const std::string refused = "M.ALD: entry 3 (..\\UP.TXT): failed: the name is refused: it is "
                                "empty or would place the file outside the output folder";
    const std::string cut = "M.ALD: entry 5 (LAST.BIN): damaged: the entry is cut short by the end "
                            "of the archive; the rest is zeros";
    struct Case {
        std::vector<std::string> args;
        int want_exit;
        std::vector<std::string> want_out;
        std::vector<std::string> want_err;
    };
    const Case cases[] = {
        {{"check", fixa}, 0, {fixa + ": 18 entries: 18 ok, 0 damaged, 0 failed"}, {}},
        {{"check", fixa, "--no-plugins"},
         1,
         {fixa + ": entry 3 (HUE24.PMS): failed: " + kNotDecodable,
          fixa + ": entry 4 (HUEA24.PMS): failed: " + kNotDecodable,
          fixa + ": 18 entries: 16 ok, 0 damaged, 2 failed"},
         {}},
        {{"check", "M.ALD"},
         1,
         {damaged_picture,
          "M.ALD: entry 2 (V.VSP): damaged: the data ends early; the rest is black", refused, cut,
          "M.ALD: 5 entries: 1 ok, 3 damaged, 1 failed"},
         {}},
        // Without the plug-in a VSP is extracted unchanged, so it is not decoded either.
        {{"check", "M.ALD", "--no-plugins"},
         1,
         {damaged_picture, refused, cut, "M.ALD: 5 entries: 2 ok, 2 damaged, 1 failed"},
         {}},
        // An archive that cannot be opened does not keep the others from being checked.
        {{"check", "MISSING.ALD", fixa},
         2,
         {fixa + ": 18 entries: 18 ok, 0 damaged, 0 failed"},
         {"tessaly-cli: error: MISSING.ALD: cannot open: No such file or directory"}},
        {{"check", "NOTES.TXT"},
         2,
         {},
         {"tessaly-cli: error: NOTES.TXT: not an archive: the name must end in .ALD, or in .DAT "
          "with CG or DISK in it (--kind ald|cg|disk reads it whatever its name)"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const test::CliRun run = RunCli(c.args, cwd.path());
        EXPECT_EQ(run.exit_code, c.want_exit);
        EXPECT_EQ(Lines(run.out), c.want_out);
        EXPECT_EQ(Lines(run.err), c.want_err);
        EXPECT_EQ(FolderContents(cwd.path()), std::vector<std::string>{"M.ALD"});
    }
}

// QNT entries are decoded through ifqnt.spi as extract converts them, and by the program's own
// decoder for the damage the plug-in cannot report; without the plug-in they are written
// unchanged, so not decoded.
TEST(CheckCommand, QntPicturesAreCheckedAsExtractConvertsThem) {
    TempDir cwd;
    // A colour stream that stops after its first 40 inflated bytes.
    std::vector<std::uint8_t> planes(10 * 8 * 3, 0x31);
    std::size_t flushed = 0;
    std::vector<std::uint8_t> cut = test::Deflate(planes, 40, &flushed);
    cut.resize(flushed);
    test::WriteFileBytes(
        cwd.path() / "Q.ALD",
        test::BuildAld({{"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                        {"CUT.QNT", test::MakeQnt({.width = 10, .height = 8}, cut)},
                        {"NONE.QNT", {'Q', 'N', 'T', 0, 9}}}));
    const std::string fixqa = FixturePath("archives/FIXQA.ALD").string();
    struct Case {
        std::vector<std::string> args;
        int want_exit;
        std::vector<std::string> want_out;
    };
    const Case cases[] = {
        {{"check", fixqa}, 0, {fixqa + ": 2 entries: 2 ok, 0 damaged, 0 failed"}},
        {{"check", "Q.ALD"},
         1,
         {"Q.ALD: entry 2 (CUT.QNT): damaged: the data ends early; the rest is black",
          "Q.ALD: entry 3 (NONE.QNT): failed: " + kNotDecodable,
          "Q.ALD: 3 entries: 1 ok, 1 damaged, 1 failed"}},
        {{"check", "Q.ALD", "--no-plugins"}, 0, {"Q.ALD: 3 entries: 3 ok, 0 damaged, 0 failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::CliRun run = RunCli(c.args, cwd.path());
        EXPECT_EQ(run.exit_code, c.want_exit) << run.err;
        EXPECT_EQ(Lines(run.out), c.want_out);
        EXPECT_EQ(FolderContents(cwd.path()), std::vector<std::string>{"Q.ALD"});
    }
}

TEST(CheckCommand, JsonGivesEveryEntryItsStatusAndReason) {
    TempDir cwd;
    test::WriteFileBytes(cwd.path() / "M.ALD", MixedArchive());
    std::vector<std::uint8_t> header_cut = test::BuildAld({{"A.TXT", {1}}, {"B.TXT", {2}}});
    const TUnAld reader(std::make_unique<MemoryByteSource>(header_cut), "H.ALD");
    const std::string second_start = std::to_string(reader.Entries()[1].start);
    header_cut.resize(static_cast<std::size_t>(reader.Entries()[1].start) + 8);
    test::WriteFileBytes(cwd.path() / "H.ALD", header_cut);

    const test::CliRun run = RunCli({"check", "M.ALD", "H.ALD", "--json"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
    const nlohmann::json got = nlohmann::json::parse(run.out);
    nlohmann::json want = nlohmann::json::parse(R"([
        {"archive": "M.ALD", "index": 1, "name": "P.PMS", "status": "damaged",
         "reason": "the data ends early; the rest is black"},
        {"archive": "M.ALD", "index": 2, "name": "V.VSP", "status": "damaged",
         "reason": "the data ends early; the rest is black"},
        {"archive": "M.ALD", "index": 3, "name": "..\\UP.TXT", "status": "failed",
         "reason": "the name is refused: it is empty or would place the file outside the output folder"},
        {"archive": "M.ALD", "index": 4, "name": "PAD.BIN", "status": "ok", "reason": null},
        {"archive": "M.ALD", "index": 5, "name": "LAST.BIN", "status": "damaged",
         "reason": "the entry is cut short by the end of the archive; the rest is zeros"},
        {"archive": "H.ALD", "index": 1, "name": "A.TXT", "status": "ok", "reason": null},
        {"archive": "H.ALD", "index": 2, "name": "", "status": "failed"}
    ])");
    const std::string header_reason =
        "the header at byte " + second_start + " is cut short by the end of the file";
    want[6]["reason"] = header_reason;
    EXPECT_EQ(got, want) << got.dump(1);
    // The keys come in the order documented.
    std::size_t at = 0;
    for (const char* key : {"\"archive\"", "\"index\"", "\"name\"", "\"status\"", "\"reason\""}) {
        const std::size_t found = run.out.find(key);
        EXPECT_GT(found, at) << key;
        at = found;
    }

    const test::CliRun text = RunCli({"check", "H.ALD"}, cwd.path());
    EXPECT_EQ(Lines(text.out),
              (std::vector<std::string>{"H.ALD: entry 2: failed: " + header_reason,
                                        "H.ALD: 2 entries: 1 ok, 0 damaged, 1 failed"}));
}

} // namespace
} // namespace tessaly
