/*
 * Runs the list command on archives and compares its output, as tab-separated lines and as JSON,
 * with what is known of them. The first two tests take that knowledge from the fixture manifest;
 * the others build small archives in a temporary folder, to reach odd names, a very long pointer
 * table and a header that is cut short. In each test the path goes through RunCli, and the exit
 * code, output and error text are judged from the run it returns. Listed entries count from 1,
 * while the vectors and JSON arrays that hold them count from 0.
 */
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::RunCli;
using test::TempDir;

TEST(ListCommand, ListsEveryFixtureEntryAsTheManifestSays) {
    TempDir cwd;
    for (const auto& archive : test::Manifest()["archives"]) {
        const std::string path = FixturePath(archive["path"]).string();
        const test::CliRun run = RunCli({"list", path}, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << path;
        EXPECT_EQ(run.err, "") << path;
        // The expected line is index, size in bytes and name with tabs between. The name is
        // compared as the manifest has it, so this holds for names that need no escape.
        std::vector<std::string> want;
        for (const auto& e : archive["entries"])
            want.push_back(std::to_string(e["index"].get<int>()) + "\t" +
                           std::to_string(e["size"].get<long>()) + "\t" +
                           e["name"].get<std::string>());
        EXPECT_EQ(Lines(run.out), want) << path;
    }
}

TEST(ListCommand, JsonHoldsTheFieldsOfEveryEntry) {
    TempDir cwd;
    for (const auto& archive : test::Manifest()["archives"]) {
        const std::string path = FixturePath(archive["path"]).string();
        const test::CliRun run = RunCli({"list", path, "--json"}, cwd.path());
        ASSERT_EQ(run.exit_code, 0) << path;
        const nlohmann::json got = nlohmann::json::parse(run.out);
        ASSERT_TRUE(got.is_array());
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), archive["entries"].size()) << path;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& e = archive["entries"][i];
            const std::string name = e["name"];
            EXPECT_EQ(got[i]["index"], e["index"]);
            EXPECT_EQ(got[i]["name"], name);
            EXPECT_EQ(got[i]["size"], e["size"]);
            EXPECT_EQ(got[i]["data_offset"], e["data_offset"]);
            // Each fixture name needs a dot: without one, rfind gives npos and substr throws.
            const std::string ext = name.substr(name.rfind('.'));
            // The comparison is with upper-case extensions, as the fixtures have them; lower-case
            // ones are covered by the test with the built archive.
            const char* want_type = ext == ".PMS"   ? "pms"
                                    : ext == ".VSP" ? "vsp"
                                    : ext == ".QNT" ? "qnt"
                                    : ext == ".SCO" ? "sco"
                                    : ext == ".WAV" ? "wav"
                                                    : "other";
            EXPECT_EQ(got[i]["type"], want_type) << name;
            // Where it stands: its volume, its slot, and the link number that names it (every
            // fixture's link k names slot k); an ALD's time stamp.
            EXPECT_EQ(got[i]["volume"], archive["volume"]);
            EXPECT_EQ(got[i]["slot"], e["pointer_slot"]);
            EXPECT_EQ(got[i]["link"], e["index"]);
            // Whether the field is there depends on the archive's kind, not on the entry. Its
            // value is compared where the manifest records one.
            EXPECT_EQ(got[i].contains("timestamp"), archive["kind"] == "ald") << name;
            if (e.contains("timestamp_utc")) {
                EXPECT_EQ(got[i]["timestamp"], e["timestamp_utc"]) << name;
            }
        }
    }
}

TEST(ListCommand, NamesAreEscapedAndLowerCaseExtensionsCount) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "NAMES.ALD";
    // One byte of data each, so the sizes are all 1 and the type can come from the name alone.
    test::WriteFileBytes(path, test::BuildAld({{"low.pms", {1}},
                                               {"TAB\tNAME.WAV", {2}},
                                               {"100%.SCO", {3}},
                                               {"BAD\x85\x40.VSP", {4}},
                                               {"low.qnt", {5}},
                                               {"PIC.QNT", {6}}}));
    const test::CliRun run = RunCli({"list", path.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    // A tab inside a name would break the columns, so it becomes %09. The percent sign becomes
    // %25, or a name holding "%09" could not be told from an escaped tab. In the fourth name 0x40
    // would be "@" by itself, but is escaped together with the 0x85 before it.
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"1\t1\tlow.pms", "2\t1\tTAB%09NAME.WAV", "3\t1\t100%25.SCO",
                                        "4\t1\tBAD%85%40.VSP", "5\t1\tlow.qnt", "6\t1\tPIC.QNT"}));
    const test::CliRun json = RunCli({"list", path.string(), "--json"}, dir.path());
    const nlohmann::json got = nlohmann::json::parse(json.out);
    EXPECT_EQ(got[0]["type"], "pms");
    EXPECT_EQ(got[1]["type"], "wav");
    EXPECT_EQ(got[1]["name"], "TAB%09NAME.WAV");
    EXPECT_EQ(got[2]["type"], "sco");
    EXPECT_EQ(got[3]["type"], "vsp");
    EXPECT_EQ(got[4]["type"], "qnt");
    EXPECT_EQ(got[5]["type"], "qnt");
}

// The command line lists every entry the pointer table holds, past the window's 2,999: here
// slots 1 ... 3100 up to the end of the file, the last naming the end of entry 3099.
TEST(ListCommand, ListsEveryEntryPastTheWindowsCap) {
    TempDir dir;
    std::vector<std::uint8_t> image;
    // Slot 0 holds 100 and slot k holds 100 + k, so neighbours differ by 1, which the list shows
    // as 256 bytes. An entry's size needs the slot after it: 3100 slots give 3099 entries.
    std::vector<std::uint32_t> slots{100};
    for (std::uint32_t k = 1; k <= 3100; ++k)
        slots.push_back(100 + k);
    test::PutSlots(image, 2, slots);
    const std::filesystem::path path = dir.path() / "BIGCG.DAT";
    test::WriteFileBytes(path, image);
    const test::CliRun run = RunCli({"list", path.string()}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3099u);
    // Position 2998 is entry 2999, the last one inside the window's cap; the back of the list
    // shows that the command went on past it. The image holds no names, so these are made from the
    // entry's number.
    EXPECT_EQ(lines[2998], "2999\t256\tCG2999.VSP");
    EXPECT_EQ(lines.back(), "3099\t256\tCG3099.VSP");
    EXPECT_EQ(run.err, "");
}

TEST(ListCommand, DamagedEntriesAreReportedAndTheRestListed) {
    TempDir dir;
    std::vector<std::uint8_t> image(256, 0);
    // Slot values count blocks of 256 bytes: slot 1 holds 1, byte 256, where OK.BIN's header is
    // put, and slot 2 holds 2, byte 512. The cut below leaves 8 bytes there, too few for a 32-byte
    // header like the first entry's.
    test::PutSlots(image, 3, {1, 1, 2, 3, 0});
    test::PutBytes(image, 256, test::AldHeader(32, 2, "OK.BIN"));
    image.resize(512 + 8, 0); // entry 2's header is cut short
    const std::filesystem::path path = dir.path() / "CUT.ALD";
    test::WriteFileBytes(path, image);
    const test::CliRun run = RunCli({"list", path.string()}, dir.path());
    // The code is 1 although an entry was listed, so a script can tell a partial list from a full
    // one.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"1\t2\tOK.BIN"}));
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{"tessaly-cli: error: " + path.string() +
                                        ": entry 2: the header at byte 512 is cut short by the "
                                        "end of the file"}));
}

} // namespace
} // namespace tessaly
