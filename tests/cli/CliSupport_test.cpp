// What every command shares, run as the real program on archives written to disk: entry
// selection by number, name or pattern; --kind and the refusal of "-"; stdout that ends early;
// one JSON indentation.
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::Lines;
using test::RunCli;
using test::TempDir;

// Copies each char as one byte, so code page 932 bytes such as 0x82 and embedded zeros come
// through unchanged, even where char is signed. The text is not re-encoded: a literal typed in
// UTF-8 would give its UTF-8 bytes.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Entry names in code page 932 (the UTF-8 of the double-byte ones in comments), each entry's
// data its own name and a ';', so `cat` shows which entries it selected, in order.
const std::vector<std::string> kNames = {
    "CG0012.PMS",           // 1
    "CG0022.PMS",           // 2
    "cg0032.pms",           // 3
    "A.TXT",                // 4
    "B.SCO",                // 5
    "\x82\xA0.TXT",         // 6: あ.TXT
    "\x82\xA0\x82\xA2.TXT", // 7: あい.TXT
    "\x83\x5C.TXT",         // 8: ソ.TXT, its trail byte '\'
    "[X].BIN",              // 9
};

// Entries are added in the order of kNames, so entry number k is kNames[k - 1]. Data() and the
// numbers in the tests rely on this; a name put in the middle renumbers those after it.
std::filesystem::path WriteNamedArchive(const std::filesystem::path& folder) {
    std::vector<test::AldEntry> entries;
    for (const std::string& name : kNames)
        entries.push_back({name, Bytes(name + ";")});
    const std::filesystem::path path = folder / "NAMES.ALD";
    test::WriteFileBytes(path, test::BuildAld(entries));
    return path;
}

// The data `cat` writes for the entries numbered (from 1).
std::string Data(const std::vector<int>& numbers) {
    // Each number must be from 1 to 9, as the index is not checked. {4, 5} gives "A.TXT;B.SCO;",
    // in the order of the numbers and not of the archive.
    std::string out;
    for (int k : numbers)
        out += kNames[static_cast<std::size_t>(k - 1)] + ";";
    return out;
}

// Each case passes its selections to cat and compares the joined data with what Data() builds for
// the entries wanted. A missing, extra, repeated or misplaced entry changes that text.
TEST(CliSupport, EntriesAreSelectedByNumberNameOrPattern) {
    TempDir dir;
    const std::string archive = WriteNamedArchive(dir.path()).string();
    struct Case {
        std::vector<std::string> entries;
        std::vector<int> want;
    };
    // Letter case is ignored both in names and in the sets of patterns. In the last case B.SCO
    // gives 5, *.TXT adds 4, 6, 7 and 8, the number 4 adds nothing as it is already chosen, and *
    // adds the rest in archive order: 1, 2, 3 and 9.
    const Case cases[] = {
        {{"2"}, {2}},
        {{"a.txt"}, {4}},
        {{"*.PMS"}, {1, 2, 3}},
        {{"*.pms"}, {1, 2, 3}},
        {{"CG00?2.PMS"}, {1, 2, 3}},
        {{"[AB]*"}, {4, 5}},
        {{"[ab]*"}, {4, 5}},
        {{"[!C]*.TXT"}, {4, 6, 7, 8}},
        // A double-byte character is one character, whatever its bytes.
        {{"?.TXT"}, {4, 6, 8}},
        {{"??.TXT"}, {7}},
        // The pattern is turned into code page 932, as the names are kept.
        {{"あ*"}, {6, 7}},
        {{"*い.txt"}, {7}},
        // A name that is an entry's own selects it, though it reads as a pattern.
        {{"[X].BIN"}, {9}},
        // In the order given, each entry once.
        {{"B.SCO", "*.TXT", "4", "*"}, {5, 4, 6, 7, 8, 1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"cat", archive};
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 0) << c.entries[0] << "\n" << run.err;
        EXPECT_EQ(run.err, "") << c.entries[0];
        EXPECT_EQ(run.out, Data(c.want)) << c.entries[0];
    }
}

// First a pattern that matches is extracted, then patterns and names that match nothing are tried,
// where the exact message counts.
TEST(CliSupport, PatternsSelectInEveryCommandThatTakesEntries) {
    TempDir dir;
    const std::string archive = WriteNamedArchive(dir.path()).string();

    const test::CliRun extracted =
        RunCli({"extract", archive, "*.txt", "-o", "out", "--raw"}, dir.path());
    EXPECT_EQ(extracted.exit_code, 0) << extracted.err;
    std::vector<std::string> written;
    for (const auto& item : std::filesystem::directory_iterator(dir.path() / "out"))
        written.push_back(item.path().filename().string());
    // A directory is listed in no fixed order. Sorting by bytes puts あ.TXT before あい.TXT, since
    // '.' is lower than the first byte of い.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"A.TXT", "あ.TXT", "あい.TXT", "ソ.TXT"}));
    // The second byte of ソ in code page 932 is 0x5C, the backslash. The file must still lie
    // directly in "out" under its whole name, not be split there into a folder and a file.
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "out" / "ソ.TXT"), Bytes(kNames[7] + ";"));

    // A pattern that matches nothing is an error that names it, in every command, before
    // anything is written.
    const std::string no_match =
        "tessaly-cli: error: " + archive + ": no entry matches *.VSP (the archive holds 9 entries)";
    // extract also gets entry 1, which exists: it must still write nothing, so the selections have
    // to be resolved before the output is begun.
    const std::vector<std::vector<std::string>> commands = {
        {"cat", archive, "*.VSP"},
        {"text", archive, "*.VSP"},
        {"extract", archive, "1", "*.VSP", "-o", "none"},
        {"animate", archive, "*.VSP", "--frames", "--rate", "5", "-o", "none.gif"},
    };
    for (const std::vector<std::string>& args : commands) {
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{no_match}) << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.gif"));

    // Names and patterns that match nothing, each told as what it is.
    struct Case {
        std::string entry;
        std::string want_reason;
    };
    // The first pattern asks for a backslash, and the second byte of ソ must not count as one. The
    // emoji has no form in code page 932, so it can match no name, yet is shown as typed. [X]*
    // means a name beginning with X, while entry 9 begins with a bracket. [X.BIN never closes its
    // bracket, so it is reported as a name and not as a pattern.
    const Case cases[] = {
        {"*\\\\*", "no entry matches *\\\\* (the archive holds 9 entries)"},
        {"😀*", "no entry matches 😀* (the archive holds 9 entries)"},
        {"[X]*", "no entry matches [X]* (the archive holds 9 entries)"},
        {"C.TXT", "no entry named C.TXT (the archive holds 9 entries)"},
        {"[X.BIN", "no entry named [X.BIN (the archive holds 9 entries)"},
    };
    for (const Case& c : cases) {
        const test::CliRun run = RunCli({"cat", archive, c.entry}, dir.path());
        EXPECT_EQ(run.exit_code, 2) << c.entry;
        EXPECT_EQ(run.err, "tessaly-cli: error: " + archive + ": " + c.want_reason + "\n")
            << c.entry;
    }
}

// The same DAT image is read once as cg and once as disk. Its entries are built without names, so
// the kind and the number make them: entry 1 is CG0001.VSP or DISK0001.SCO.
TEST(CliSupport, KindReadsAnArchiveWhateverItsName) {
    TempDir dir;
    const std::vector<std::uint8_t> ald =
        test::BuildAld({{"ONE.TXT", Bytes("one")}, {"TWO.BIN", Bytes("second")}});
    const std::vector<std::uint8_t> dat = test::BuildDat({Bytes("first"), Bytes("2nd")});
    test::WriteFileBytes(dir.path() / "game.bin", ald);
    test::WriteFileBytes(dir.path() / "pictures", dat);
    test::WriteFileBytes(dir.path() / "DISK.ALD", dat); // named as what it is not
    struct Case {
        std::vector<std::string> args;
        int want_exit;
        std::string want_out;
        std::string want_err; // its start
    };
    // DAT entries come out padded with zeros to 256 bytes: 5 for "first" and 251 zeros, 3 for
    // "2nd" and 253 zeros. ALD entries keep their exact length, so "one" and "second" join without
    // a gap.
    const Case cases[] = {
        {{"cat", "game.bin", "1"},
         2,
         "",
         "tessaly-cli: error: game.bin: not an archive: the name must end in .ALD, or in .DAT "
         "with CG or DISK in it (--kind ald|cg|disk reads it whatever its name)\n"},
        {{"cat", "game.bin", "*", "--kind", "ald"}, 0, "onesecond", ""},
        {{"cat", "pictures", "CG0001.VSP", "--kind", "cg"},
         0,
         "first" + std::string(251, '\0'),
         ""},
        {{"cat", "pictures", "DISK0001.SCO", "--kind", "disk"},
         0,
         "first" + std::string(251, '\0'),
         ""},
        {{"cat", "DISK.ALD", "DISK0002.SCO", "--kind", "disk"},
         0,
         "2nd" + std::string(253, '\0'),
         ""},
        {{"cat", "game.bin", "TWO.BIN", "--kind", "ald"}, 0, "second", ""},
        {{"cat", "--kind", "cg", "pictures", "CG0002.VSP"}, 0, "2nd" + std::string(253, '\0'), ""},
        {{"text", "game.bin", "9", "--kind", "ald"}, 2, "", "tessaly-cli: error: game.bin: no "},
        {{"cat", "game.bin", "1", "--kind", "zip"}, 2, "", "tessaly-cli: error: --kind: "},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, c.want_exit) << what << "\n" << run.err;
        EXPECT_EQ(run.out, c.want_out) << what;
        EXPECT_EQ(run.err.substr(0, c.want_err.size()), c.want_err) << what;
        // An empty want_err is the start of any text, so the comparison above would let an
        // unexpected message pass; this one catches it.
        EXPECT_EQ(run.err.empty(), c.want_err.empty()) << what;
    }

    // list and extract read it too, and fail without --kind.
    struct Listed {
        std::vector<std::string> args;
        std::string want_out_end; // the listing's last line
    };
    const Listed listings[] = {
        {{"list", "game.bin", "--kind", "ald"}, "TWO.BIN"},
        {{"list", "--kind", "cg", "pictures"}, "CG0002.VSP"},
        {{"list", "DISK.ALD", "--kind", "disk"}, "DISK0002.SCO"},
    };
    for (const Listed& c : listings) {
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 0) << c.args[1] << "\n" << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        // Both archives hold two entries and a listing has no heading, so two lines are due;
        // lines[1] is read next.
        ASSERT_EQ(lines.size(), 2u) << c.args[1];
        EXPECT_TRUE(lines[1].ends_with("\t" + c.want_out_end)) << lines[1];
    }
    EXPECT_EQ(RunCli({"list", "game.bin"}, dir.path()).exit_code, 2);
    EXPECT_EQ(RunCli({"extract", "pictures", "-o", "none"}, dir.path()).exit_code, 2);
    struct Extracted {
        std::vector<std::string> args;
        std::string want_file;
        std::vector<std::uint8_t> want_bytes;
    };
    std::vector<std::uint8_t> second_dat = Bytes("2nd");
    second_dat.resize(256, 0);
    // The output folder must stay the last argument, since the loop reads it from args.back().
    // Each case has its own folder, so that exactly one file is expected there.
    const Extracted extractions[] = {
        {{"extract", "game.bin", "T*", "--kind", "ald", "--raw", "-o", "ald"},
         "TWO.BIN",
         Bytes("second")},
        {{"extract", "pictures", "2", "--kind", "disk", "--raw", "-o", "dat"},
         "DISK0002.SCO",
         second_dat},
    };
    for (const Extracted& c : extractions) {
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 0) << c.args[1] << "\n" << run.err;
        const std::filesystem::path folder = dir.path() / c.args.back();
        std::vector<std::string> written;
        for (const auto& item : std::filesystem::directory_iterator(folder))
            written.push_back(item.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{c.want_file}) << c.args[1];
        EXPECT_EQ(test::ReadFileBytes(folder / c.want_file), c.want_bytes) << c.args[1];
    }

    // check reads it too.
    const test::CliRun checked = RunCli({"check", "game.bin", "--kind", "ald"}, dir.path());
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    EXPECT_EQ(checked.out, "game.bin: 2 entries: 2 ok, 0 damaged, 0 failed\n");
}

TEST(CliSupport, StandardInputIsNoArchive) {
    TempDir dir;
    // A file called "-" is there, and is read only as ./-.
    test::WriteFileBytes(dir.path() / "-", test::BuildAld({{"ONE.TXT", Bytes("one")}}));
    const std::string refusal =
        "tessaly-cli: error: -: not an archive: archives are not read from standard input; name "
        "the file (./- for a file called -)\n";
    // The refusal is the same with --kind ald as without, so "-" is turned down whatever kind is
    // asked for.
    const std::vector<std::vector<std::string>> commands = {
        {"list", "-"},
        {"cat", "-", "1", "--kind", "ald"},
        {"extract", "-", "-o", "out"},
        {"check", "-"},
        {"text", "-", "1"},
        {"cat", "-", "1"},
        {"animate", "-", "1", "--cell", "2,2", "--rate", "5", "-o", "a.gif"},
    };
    for (const std::vector<std::string>& args : commands) {
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, refusal) << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    // --kind is needed here because "-" has none of the endings that mark an archive.
    const test::CliRun dotted = RunCli({"cat", "./-", "1", "--kind", "ald"}, dir.path());
    EXPECT_EQ(dotted.exit_code, 0) << dotted.err;
    EXPECT_EQ(dotted.out, "one");
}

// An archive of many entries, whose listing is far larger than a pipe holds.
std::filesystem::path WriteLargeArchive(const std::filesystem::path& folder) {
    std::vector<test::AldEntry> entries;
    // Each name has 34 characters, so the names alone make 98,600 bytes of listing, more than the
    // 65,536 a Linux pipe holds by default. The program must therefore still be writing when the
    // reader closes the pipe. The data for cat comes to 870,000 bytes.
    for (int k = 1; k <= 2900; ++k)
        entries.push_back(
            {fmt::format("AN-ENTRY-OF-A-LONGER-NAME-{:04d}.BIN", k), Bytes(std::string(300, 'x'))});
    const std::filesystem::path path = folder / "LARGE.ALD";
    test::WriteFileBytes(path, test::BuildAld(entries));
    return path;
}

// A reader that stops early, as head does, is no error: the run ends with no message about the
// pipe and with the exit code it would have had.
TEST(CliSupport, AClosedPipeEndsTheOutputQuietly) {
    TempDir dir;
    const std::string large = WriteLargeArchive(dir.path()).string();
    const std::string missing = (dir.path() / "MISSING.ALD").string();
    struct Case {
        std::vector<std::string> args;
        int want_exit;
        std::string want_err;
    };
    const Case cases[] = {
        {{"list", large, "--json"}, 0, ""},
        {{"list", large}, 0, ""},
        {{"cat", large, "*"}, 0, ""},
        {{"text", large, "*.BIN"}, 0, ""},
        {{"check", large, "--json"}, 0, ""},
        // What went wrong before keeps its status and its message.
        {{"check", missing, large, "--json"},
         2,
         "tessaly-cli: error: " + missing + ": cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // With 0 the pipe is closed before anything is read, with 100 in the middle of the output.
        // Each output must be longer than 100 bytes for the size check below to hold.
        for (const std::size_t read : {std::size_t{0}, std::size_t{100}}) {
            const std::string what =
                c.args[0] + " " + c.args.back() + " after " + std::to_string(read) + " bytes";
            const test::CliRun run = RunCli(c.args, dir.path(), {.stdout_pipe_read = read});
            EXPECT_EQ(run.exit_code, c.want_exit) << what << "\n" << run.err;
            EXPECT_EQ(run.err, c.want_err) << what;
            EXPECT_EQ(run.out.size(), read) << what;
        }
    }
    // The same output to a full disk is a failure.
    const test::CliRun full =
        RunCli({"list", large, "--json"}, dir.path(), {.stdout_file = "/dev/full"});
    // Writes to /dev/full fail as on a disk with no space left. Here output that was wanted is
    // lost, so unlike a closed pipe it is reported and exits with 1.
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err,
              "tessaly-cli: error: cannot write to standard output: No space left on device\n");
}

TEST(CliSupport, JsonIsIndentedAlikeInEveryCommand) {
    TempDir dir;
    const std::string archive = WriteNamedArchive(dir.path()).string();
    const std::string picture = (dir.path() / "P.PMS").string();
    test::WriteFileBytes(picture, test::MakePms8Picture());
    const std::vector<std::vector<std::string>> commands = {
        {"list", archive, "--json"},
        {"check", archive, "--json"},
        {"info", picture, picture, "--json"},
    };
    for (const std::vector<std::string>& args : commands) {
        const test::CliRun run = RunCli(args, dir.path());
        // check finds the made-up pictures damaged, and says so in its JSON.
        ASSERT_LE(run.exit_code, 1) << args[0] << "\n" << run.err;
        // ordered_json keeps the keys in the order they were read. The plain json type sorts them,
        // and the text dumped below would then differ from the output even with the right
        // indentation.
        const nlohmann::ordered_json value = nlohmann::ordered_json::parse(run.out);
        // An empty array would be dumped as "[]" on a single line, leaving no second line to look
        // at below.
        ASSERT_TRUE(value.is_array() && !value.empty() && value[0].is_object()) << args[0];
        // Nested to the second level, indented by two spaces a level.
        EXPECT_EQ(run.out, value.dump(2) + "\n") << args[0];
        EXPECT_EQ(Lines(run.out)[1], "  {") << args[0];
    }
}

} // namespace
} // namespace tessaly
