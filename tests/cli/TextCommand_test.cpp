/*
 * Runs the text and cat commands as a user would and compares their exit codes and output with
 * bytes taken from the fixtures. For text, the expected output is built by passing the entry's
 * bytes through ScoToText, then converting each line to UTF-8 or leaving it in its own encoding.
 * For cat, it is the entries' bytes joined in the expected order. Each test runs the program in
 * its own temporary folder and shares no state with the others.
 */
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::RunCli;
using test::TempDir;

TEST(TextCommand, PrintsEveryDecodedLine) {
    TempDir cwd;
    struct Case {
        const char* archive;
        int index;
        std::string entry_arg;
    };
    // The entry argument may be a name or a number counted from 1, and index says which entry it
    // must find. Names are given here in various cases of letters.
    const Case cases[] = {
        {"archives/FIXSA.ALD", 1, "fxmain.sco"},
        {"archives/FIXKSA.ALD", 2, "2"},
        {"archives/FIXDISK.DAT", 1, "DISK0001.SCO"},
        {"archives/FIXA.ALD", 14, "MEMO.TXT"}, // any entry, whatever its extension
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        ScoToText(lines, test::ManifestEntryBytes(c.archive, c.index));
        std::string utf8, sjis;
        for (const std::string& line : lines) {
            // Each line is converted by itself and gets its own newline, the last one too. The
            // sjis text takes the same lines unconverted, which is what --encoding sjis must
            // print.
            utf8 += Cp932ToUtf8(line) + "\n";
            sjis += line + "\n";
        }
        const std::string path = FixturePath(c.archive).string();
        const test::CliRun run = RunCli({"text", path, c.entry_arg}, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << c.archive << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, utf8) << c.archive;
        const test::CliRun raw =
            RunCli({"text", path, c.entry_arg, "--encoding", "sjis"}, cwd.path());
        EXPECT_EQ(raw.exit_code, 0);
        EXPECT_EQ(raw.out, sjis) << c.archive;
    }
}

TEST(TextCommand, KeepsTheEmptyLines) {
    TempDir cwd;
    std::vector<std::string> lines;
    ScoToText(lines, test::ManifestEntryBytes("archives/FIXSA.ALD", 1));
    // Makes sure the fixture holds an empty line at all; without one, the count below would match
    // even if the command dropped empty lines.
    ASSERT_TRUE(std::find(lines.begin(), lines.end(), "") != lines.end());
    const test::CliRun run =
        RunCli({"text", FixturePath("archives/FIXSA.ALD").string(), "1"}, cwd.path());
    EXPECT_EQ(Lines(run.out).size(), lines.size());
}

TEST(CatCommand, WritesTheRawBytes) {
    TempDir cwd;
    struct Case {
        const char* archive;
        std::vector<std::string> args;
        std::vector<int> indexes;
    };
    // An entry asked for twice is written once, at its first place: 13, beep8.wav, 13 gives entry
    // 13 and then entry 12.
    const Case cases[] = {
        {"archives/FIXA.ALD", {"14"}, {14}},
        {"archives/FIXA.ALD", {"ソフト表.pms"}, {16}},
        {"archives/FIXA.ALD", {"void.txt"}, {15}},
        {"archives/FIXA.ALD", {"13", "beep8.wav", "13"}, {13, 12}},
        {"archives/FIXCG.DAT", {"cg0004.vsp"}, {4}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"cat", FixturePath(c.archive).string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = RunCli(args, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::uint8_t> want;
        for (const int k : c.indexes) {
            const std::vector<std::uint8_t> bytes = test::ManifestEntryBytes(c.archive, k);
            want.insert(want.end(), bytes.begin(), bytes.end());
        }
        // The string is built from a range, so zero bytes count too and the comparison does not
        // end at the first of them.
        EXPECT_EQ(run.out, std::string(want.begin(), want.end())) << c.args[0];
    }
}

TEST(CatCommand, ANameSelectsEveryEntryThatHasIt) {
    TempDir cwd;
    const std::filesystem::path archive = cwd.path() / "TWICE.ALD";
    // Names match without regard to case, so "Same.Bin" selects the first and third entries,
    // written in archive order as "ac".
    test::WriteFileBytes(
        archive, test::BuildAld({{"SAME.BIN", {'a'}}, {"OTHER.BIN", {'b'}}, {"same.bin", {'c'}}}));
    const test::CliRun run = RunCli({"cat", archive.string(), "Same.Bin"}, cwd.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "ac");
}

} // namespace
} // namespace tessaly
