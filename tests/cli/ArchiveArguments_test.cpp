// How `list` and `extract` take several archives and the volumes of sets.
#include "archive/ArchiveSetWriter.h"
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/TestData.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::CliRun;
using test::Lines;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 2004-03-01T12:00:00Z plus `link` seconds.
std::uint64_t StampOf(std::int32_t link) {
    // Unix seconds are moved to the FILETIME epoch of 1601 by adding 11644473600, then turned into
    // units of 100 nanoseconds, ten million to the second.
    return (1078142400ull + 11644473600ull + static_cast<std::uint64_t>(link)) * 10'000'000ull;
}
std::string StampText(std::int32_t link) {
    // Must name the same moment as StampOf. The link number becomes the seconds field, so links
    // have to stay below 60; the largest used here is 10.
    return fmt::format("2004-03-01T12:00:{:02d}Z", link);
}

// Size and bytes both depend on the link, so data from a wrong entry can't pass: link 2 gives 12
// bytes starting 2, 5, 8, and link 5 gives 15 bytes starting 5, 8, 11.
std::vector<std::uint8_t> DataOf(std::int32_t link) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(10 + link));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 3 + link);
    return data;
}

// A set in `folder`: files[v] is volume v + 1; link -> volume. ALD names "L<link>.BIN".
void MakeSet(const std::filesystem::path& folder, ArchiveLayout layout,
             const std::vector<std::string>& files,
             const std::vector<std::pair<std::int32_t, int>>& links) {
    std::vector<SetVolumeTarget> volumes;
    // Volume numbers follow the position in `files`, from 1, so the names must be given in volume
    // order.
    for (std::size_t v = 0; v < files.size(); ++v)
        volumes.push_back({static_cast<int>(v + 1), folder / files[v]});
    std::vector<SetEntryToWrite> entries;
    for (const auto& [link, volume] : links) {
        SetEntryToWrite entry;
        entry.link = link;
        entry.volume = volume;
        // Name and time stamp are set for both layouts, but a DAT set doesn't give them back: the
        // list test expects names such as CG0001.VSP and no time for it.
        entry.name = "L" + std::to_string(link) + ".BIN";
        entry.filetime = StampOf(link);
        entry.data = DataOf(link);
        entries.push_back(std::move(entry));
    }
    WriteArchiveSet(layout, volumes, entries);
}

// The links are sorted, have gaps at 3 and 6 to 8, and jump between volumes, two to each. That
// keeps link, slot and position apart: link 9 is slot 2 of volume 2 and fifth in the list, so a
// mix-up of these numbers shows.
const std::vector<std::pair<std::int32_t, int>> kAldLinks = {{1, 2}, {2, 1}, {4, 3},
                                                             {5, 1}, {9, 2}, {10, 3}};

TEST(ArchiveArguments, ListsTheVolumesOfASetByLinkNumber) {
    TempDir dir;
    MakeSet(dir.path(), ArchiveLayout::Ald, {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"}, kAldLinks);
    MakeSet(dir.path(), ArchiveLayout::Dat, {"ACG.DAT", "BCG.DAT"}, {{1, 2}, {3, 1}, {4, 2}});
    // link, volume, time stamp, size, name; a DAT has no time stamp, and its made names take
    // the link number.
    const std::vector<std::string> ald = {
        "1\t2\t" + StampText(1) + "\t11\tL1.BIN", "2\t1\t" + StampText(2) + "\t12\tL2.BIN",
        "4\t3\t" + StampText(4) + "\t14\tL4.BIN", "5\t1\t" + StampText(5) + "\t15\tL5.BIN",
        "9\t2\t" + StampText(9) + "\t19\tL9.BIN", "10\t3\t" + StampText(10) + "\t20\tL10.BIN"};
    // The DAT sizes are 256 although the data is 11 to 14 bytes long, because an entry comes back
    // filled up to a full block. The start of the name is the file name without its volume letter:
    // ACG.DAT gives CG.
    const std::vector<std::string> dat = {"1\t2\t256\tCG0001.VSP", "3\t1\t256\tCG0003.VSP",
                                          "4\t2\t256\tCG0004.VSP"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> want;
    };
    // The same lines must come out whatever the order of the volumes, and --set must find the
    // whole set from any one member, alone or next to another one.
    const Case cases[] = {
        {"all given", {"list", "GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"}, ald},
        {"any order", {"list", "GAMEC.ALD", "GAMEA.ALD", "GAMEB.ALD"}, ald},
        {"--set", {"list", "--set", "GAMEB.ALD"}, ald},
        {"--set with one given", {"list", "GAMEA.ALD", "GAMEC.ALD", "--set"}, ald},
        {"dat", {"list", "BCG.DAT", "ACG.DAT"}, dat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // A complete set gives no note and no warning, also when --set and not the user named the
        // other volumes.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out), c.want);
    }

    const CliRun json = RunCli({"list", "--set", "GAMEA.ALD", "--json"}, dir.path());
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const nlohmann::json got = nlohmann::json::parse(json.out);
    ASSERT_EQ(got.size(), kAldLinks.size());
    // Slots count within each volume: links 1, 2 and 4 are the first entries of volumes 2, 1 and
    // 3, and links 5, 9 and 10 the second ones.
    const int want_slots[] = {1, 1, 1, 2, 2, 2};
    for (std::size_t i = 0; i < kAldLinks.size(); ++i) {
        SCOPED_TRACE(i);
        // In a set `index` is the link number. For a volume listed alone it is the slot, as the
        // next test checks.
        EXPECT_EQ(got[i]["index"], kAldLinks[i].first);
        EXPECT_EQ(got[i]["link"], kAldLinks[i].first);
        EXPECT_EQ(got[i]["volume"], kAldLinks[i].second);
        EXPECT_EQ(got[i]["slot"], want_slots[i]);
        EXPECT_EQ(got[i]["timestamp"], StampText(kAldLinks[i].first));
        EXPECT_EQ(got[i]["name"], "L" + std::to_string(kAldLinks[i].first) + ".BIN");
    }
}

// A volume given alone lists by pointer slot as always, with a note on the volumes its link
// table names; JSON gives its link numbers.
TEST(ArchiveArguments, AVolumeAloneListsBySlotAndNamesTheOthers) {
    TempDir dir;
    MakeSet(dir.path(), ArchiveLayout::Ald, {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"}, kAldLinks);
    const CliRun run = RunCli({"list", "GAMEB.ALD"}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    // Alone, a volume gives slot, size and name, without the volume and time columns of a set.
    // Link 9 therefore shows up as 2.
    EXPECT_THAT(Lines(run.out), ElementsAre("1\t11\tL1.BIN", "2\t19\tL9.BIN"));
    // The note goes to stderr, so the listing on stdout stays clean for a program reading it, and
    // the exit code stays 0.
    EXPECT_THAT(Lines(run.err),
                ElementsAre("tessaly-cli: note: GAMEB.ALD: its link table names volumes 1 "
                            "(GAMEA.ALD), 3 (GAMEC.ALD) too; --set lists it with the volumes "
                            "beside it as one set"));
    const CliRun json = RunCli({"list", "GAMEB.ALD", "--json"}, dir.path());
    const nlohmann::json got = nlohmann::json::parse(json.out);
    ASSERT_EQ(got.size(), 2u);
    // The second entry has index and slot 2 but link 9; the JSON carries both numberings, where
    // the text listing shows the slot alone.
    EXPECT_EQ(got[1]["index"], 2);
    EXPECT_EQ(got[1]["slot"], 2);
    EXPECT_EQ(got[1]["link"], 9);
    EXPECT_EQ(got[1]["volume"], 2);

    // Alone in a folder, --set finds none of the others: the note says so, not to use --set.
    std::filesystem::create_directory(dir.path() / "alone");
    // Only this volume is copied, so a search beside it can't find the other two.
    std::filesystem::copy_file(dir.path() / "GAMEB.ALD", dir.path() / "alone" / "GAMEB.ALD");
    const std::vector<std::string> commands[] = {{"list", "--set", "GAMEB.ALD"},
                                                 {"extract", "--set", "GAMEB.ALD", "-o", "out"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.front());
        const CliRun set = RunCli(args, dir.path() / "alone");
        // Volumes that --set can't find leave the exit code at 0 when a single volume remains. Two
        // given volumes lacking a third end with 1, as the next test shows.
        EXPECT_EQ(set.exit_code, 0) << set.err;
        EXPECT_THAT(set.err, HasSubstr("tessaly-cli: note: GAMEB.ALD: its link table names "
                                       "volumes 1 (GAMEA.ALD), 3 (GAMEC.ALD) too; --set found "
                                       "none of them beside it\n"));
    }
    // With no other volume found, --set falls back to the listing by slot, the same lines as
    // without it.
    const CliRun listed = RunCli({"list", "--set", "GAMEB.ALD"}, dir.path() / "alone");
    EXPECT_THAT(Lines(listed.out), ElementsAre("1\t11\tL1.BIN", "2\t19\tL9.BIN"));
}

// A missing volume: its links are listed as missing with a warning, the rest as ever, exit 1;
// extract writes the others.
TEST(ArchiveArguments, ListsTheLinksOfAMissingVolumeAsMissing) {
    TempDir dir;
    MakeSet(dir.path(), ArchiveLayout::Ald, {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"}, kAldLinks);
    // GAMEC.ALD does lie in the folder, but without --set the neighbours aren't taken in, so a
    // volume that wasn't given counts as missing.
    const CliRun run = RunCli({"list", "GAMEA.ALD", "GAMEB.ALD"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(Lines(run.out),
                ElementsAre("1\t2\t" + StampText(1) + "\t11\tL1.BIN",
                            "2\t1\t" + StampText(2) + "\t12\tL2.BIN", "4\t3\t-\t-\t(missing)",
                            "5\t1\t" + StampText(5) + "\t15\tL5.BIN",
                            "9\t2\t" + StampText(9) + "\t19\tL9.BIN", "10\t3\t-\t-\t(missing)"));
    EXPECT_THAT(Lines(run.err),
                ElementsAre("tessaly-cli: warning: GAMEA.ALD: volume 3 (GAMEC.ALD) is missing: "
                            "links 4, 10 are listed as missing"));
    const CliRun json = RunCli({"list", "GAMEA.ALD", "GAMEB.ALD", "--json"}, dir.path());
    EXPECT_EQ(json.exit_code, 1);
    const nlohmann::json got = nlohmann::json::parse(json.out);
    // Position 2 is link 4: missing links keep their place in link order and aren't moved to the
    // end.
    EXPECT_EQ(got[2]["missing"], true);
    EXPECT_EQ(got[2]["link"], 4);
    EXPECT_EQ(got[2]["volume"], 3);

    // All six links are asked for, so links 4 and 10 of the missing volume count as failed and
    // make the exit code 1, while the other four are still written.
    const CliRun extract = RunCli({"extract", "GAMEA.ALD", "GAMEB.ALD", "-o", "out"}, dir.path());
    EXPECT_EQ(extract.exit_code, 1);
    EXPECT_THAT(extract.err, HasSubstr("GAMEA.ALD + GAMEB.ALD: 6 entries: 4 written, 0 skipped, "
                                       "2 failed, into out\n"));
    for (const std::int32_t link : {1, 2, 5, 9})
        EXPECT_EQ(ReadFileBytes(dir.path() / "out" / ("L" + std::to_string(link) + ".BIN")),
                  DataOf(link));
    // A failed link leaves no empty or partial file under its name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "L4.BIN"));
}

// In a set, ENTRY arguments are link numbers (or names); each volume's entry comes out whole.
TEST(ArchiveArguments, ExtractsEntriesOfASetByLinkNumber) {
    TempDir dir;
    MakeSet(dir.path(), ArchiveLayout::Ald, {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"}, kAldLinks);
    // The second set covers entries without stored names: they are addressed and written under
    // names made from the file name and the link, such as DISK0007.SCO.
    MakeSet(dir.path(), ArchiveLayout::Dat, {"ADISK.DAT", "BDISK.DAT"}, {{1, 2}, {2, 1}, {7, 2}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Sorted as text, to match the sorted folder listing: L10.BIN comes before L2.BIN.
        // `want_links` names the same entries in number order, so the two lists don't run in step.
        std::vector<std::string> want_files;
        std::vector<std::int32_t> want_links;
    };
    // Names and patterns ignore case, as l9.bin and l?.bin show. In the case with two patterns,
    // l?.bin finds the five links of one digit and L1* adds L10.BIN; L1.BIN matches both and is
    // still one file. The last case lacks volume 3 but asks for none of its links, so it succeeds.
    const Case cases[] = {
        {"by link",
         {"extract", "--set", "GAMEA.ALD", "10", "1", "--raw"},
         {"L1.BIN", "L10.BIN"},
         {1, 10}},
        {"by name",
         {"extract", "GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD", "l9.bin", "--raw"},
         {"L9.BIN"},
         {9}},
        {"every link, one job",
         {"extract", "--set", "GAMEB.ALD", "--raw", "-j", "1"},
         {"L1.BIN", "L10.BIN", "L2.BIN", "L4.BIN", "L5.BIN", "L9.BIN"},
         {1, 2, 4, 5, 9, 10}},
        {"every link",
         {"extract", "--set", "GAMEC.ALD", "--raw"},
         {"L1.BIN", "L10.BIN", "L2.BIN", "L4.BIN", "L5.BIN", "L9.BIN"},
         {1, 2, 4, 5, 9, 10}},
        {"dat set",
         {"extract", "ADISK.DAT", "BDISK.DAT", "--raw"},
         {"DISK0001.SCO", "DISK0002.SCO", "DISK0007.SCO"},
         {1, 2, 7}},
        // Links 1 and 9 are in volume 2, link 10 in volume 3.
        {"pattern over volumes",
         {"extract", "--set", "GAMEA.ALD", "l?.bin", "L1*", "--raw"},
         {"L1.BIN", "L10.BIN", "L2.BIN", "L4.BIN", "L5.BIN", "L9.BIN"},
         {1, 2, 4, 5, 9, 10}},
        {"pattern over two volumes",
         {"extract", "ADISK.DAT", "BDISK.DAT", "DISK000[27].*", "--raw"},
         {"DISK0002.SCO", "DISK0007.SCO"},
         {2, 7}},
        {"set of two, pattern",
         {"extract", "GAMEA.ALD", "GAMEB.ALD", "L[125].BIN", "--raw"},
         {"L1.BIN", "L2.BIN", "L5.BIN"},
         {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        auto args = c.args;
        // The output goes to a folder of its own, away from the archives, so the listing below
        // sees extracted files and nothing else.
        args.insert(args.end(), {"-o", out.path().string()});
        const CliRun run = RunCli(args, dir.path());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(out.path()))
            files.push_back(item.path().filename().string());
        // directory_iterator gives the files in no fixed order.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.want_files);
        for (std::size_t i = 0; i < c.want_links.size(); ++i) {
            const std::int32_t link = c.want_links[i];
            auto want = DataOf(link);
            // One look at the first name is enough, as no case mixes the two layouts.
            const bool dat = c.want_files[0].ends_with(".SCO");
            const std::string file =
                dat ? fmt::format("DISK{:04d}.SCO", link) : "L" + std::to_string(link) + ".BIN";
            // A DAT entry comes out filled with zeros to 256 bytes: link 7 has 17 bytes of data
            // followed by 239 zeros.
            if (dat)
                want.resize(256, 0);
            EXPECT_EQ(ReadFileBytes(out.path() / file), want) << file;
        }
    }
    // Link 3 lies in a gap between 2 and 4. An unknown number is refused with exit code 2, and the
    // count in the message is of links, not of the highest number, which is 10.
    const CliRun none = RunCli({"extract", "--set", "GAMEA.ALD", "3"}, dir.path());
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_THAT(none.err, HasSubstr("no entry with link number 3 (the set has 6 link numbers)"));
    // Names and patterns that match nothing in a set, each told as what it is; nothing written.
    struct Miss {
        std::string entry;
        std::string want_reason;
    };
    // The wording depends on the argument: one with wildcards "matches" nothing, a plain one is
    // "named" nothing. L[3]* counts as a pattern even though its brackets hold a single character.
    const Miss misses[] = {
        {"*.VSP", "no entry matches *.VSP (the set has 6 link numbers)"},
        {"L[3]*", "no entry matches L[3]* (the set has 6 link numbers)"},
        {"L3.BIN", "no entry named L3.BIN (the set has 6 link numbers)"},
    };
    for (const Miss& c : misses) {
        // Entry 1 exists and is asked for along with the bad one. It must not be written either,
        // so the arguments have to be resolved before the output folder is made.
        const CliRun run =
            RunCli({"extract", "GAMEA.ALD", "GAMEB.ALD", "1", c.entry, "-o", "none"}, dir.path());
        EXPECT_EQ(run.exit_code, 2) << c.entry;
        // After the warning of the volume not given.
        ASSERT_FALSE(Lines(run.err).empty()) << c.entry;
        // Volume 3 isn't given here, so a warning comes first and the error has to be looked for
        // in the last line.
        EXPECT_EQ(Lines(run.err).back(),
                  "tessaly-cli: error: GAMEA.ALD + GAMEB.ALD: " + c.want_reason)
            << c.entry;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "none")) << c.entry;
    }
}

// Archives of different sets are taken one after another, each under a heading line.
TEST(ArchiveArguments, TakesOtherArchivesOneAfterAnother) {
    TempDir dir;
    MakeSet(dir.path(), ArchiveLayout::Ald, {"GAMEA.ALD", "GAMEB.ALD"}, {{1, 1}, {2, 2}});
    test::WriteFileBytes(dir.path() / "ONE.ALD", test::BuildAld({{"X.BIN", {1, 2, 3}}}));
    // GAMEB.ALD is given before GAMEA.ALD, yet the heading names them in volume order. The groups
    // keep the order of the command line, and each has its own form: slots for the single archive,
    // links with volume and time for the set.
    const CliRun run = RunCli({"list", "ONE.ALD", "GAMEB.ALD", "GAMEA.ALD"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(Lines(run.out), ElementsAre("ONE.ALD:", "1\t3\tX.BIN", "", "GAMEA.ALD + GAMEB.ALD:",
                                            "1\t1\t" + StampText(1) + "\t11\tL1.BIN",
                                            "2\t2\t" + StampText(2) + "\t12\tL2.BIN"));
    const CliRun json = RunCli({"list", "ONE.ALD", "GAMEA.ALD", "GAMEB.ALD", "--json"}, dir.path());
    const nlohmann::json got = nlohmann::json::parse(json.out);
    // With more than one group the JSON is a list of objects, each with `archives` and `entries`;
    // a single group, as in the tests above, gives the list of entries directly.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["archives"], nlohmann::json::array({"ONE.ALD"}));
    EXPECT_EQ(got[0]["entries"][0]["name"], "X.BIN");
    EXPECT_EQ(got[1]["archives"], nlohmann::json::array({"GAMEA.ALD", "GAMEB.ALD"}));
    EXPECT_EQ(got[1]["entries"][1]["link"], 2);

    // extract: a summary per group; an entry argument after the archives applies to each.
    const CliRun extract =
        RunCli({"extract", "ONE.ALD", "GAMEA.ALD", "GAMEB.ALD", "1", "-o", "out"}, dir.path());
    EXPECT_EQ(extract.exit_code, 0) << extract.err;
    // The argument 1 is read in each group's own numbering: slot 1 of ONE.ALD, which is X.BIN, and
    // link 1 of the set, which is L1.BIN.
    EXPECT_THAT(Lines(extract.err),
                ElementsAre("ONE.ALD: 1 entry: 1 written, 0 skipped, 0 failed, into out",
                            "GAMEA.ALD + GAMEB.ALD: 1 entry: 1 written, 0 skipped, 0 failed, "
                            "into out"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "out" / "X.BIN"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadFileBytes(dir.path() / "out" / "L1.BIN"), DataOf(1));
}

// Two volumes holding entries of one name: the second is not written over the first, and the
// warning names the volume that wrote it.
TEST(ArchiveArguments, AnEntryOfAnotherVolumeIsNotWrittenOver) {
    TempDir dir;
    const std::vector<SetVolumeTarget> volumes = {{1, dir.path() / "DUPA.ALD"},
                                                  {2, dir.path() / "DUPB.ALD"}};
    std::vector<SetEntryToWrite> entries(2);
    // The two entries share a name but hold one different byte each, 1 and 2, so the file written
    // shows which volume it came from.
    entries[0] = {1, 1, "SAME.BIN", 0, std::nullopt, {1}};
    entries[1] = {2, 2, "SAME.BIN", 0, std::nullopt, {2}};
    WriteArchiveSet(ArchiveLayout::Ald, volumes, entries);
    // --overwrite is given on purpose: it allows replacing files from before the run, but not one
    // that this same run has written.
    const CliRun run =
        RunCli({"extract", "--set", "DUPA.ALD", "-o", "out", "--overwrite"}, dir.path());
    // The entry left out counts as skipped, not failed, so the exit code stays 0.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Both entries are called entry 1 because the message counts slots within each volume; the
    // second one's link number is 2.
    EXPECT_THAT(run.err, HasSubstr("DUPB.ALD: entry 1 (SAME.BIN): out/SAME.BIN was written for "
                                   "entry 1 (SAME.BIN) of DUPA.ALD in this run; skipped"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "out" / "SAME.BIN"), (std::vector<std::uint8_t>{1}));
}

} // namespace
} // namespace tessaly
