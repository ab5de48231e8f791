// Usage errors, archives that cannot be opened, and damaged archives, for every command: each
// ends with its exit code and one clear line per error on stderr, never a crash.
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::RunCli;
using test::TempDir;

// Each command line runs in a folder that holds a one-entry archive, a folder named like an
// archive and a file whose name is no archive's; MISSING.ALD is never created. Each run must give
// exit code 2, nothing on stdout and exactly one line on stderr.
TEST(CliErrors, BadUsageAndUnopenableArchivesExitWith2) {
    TempDir dir;
    // The .ALD ending gets this past the check of the name, so what is tested is the refusal to
    // open a folder.
    std::filesystem::create_directory(dir.path() / "FOLDER.ALD");
    test::WriteFileBytes(dir.path() / "NOTES.BIN", {1, 2, 3});
    // One entry, so that the singular "1 entry" in the message is tested beside the fixture's "18
    // entries".
    const std::string one = (dir.path() / "ONE.ALD").string();
    test::WriteFileBytes(one, test::BuildAld({{"ONLY.TXT", {'a'}}}));
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    const std::string missing = (dir.path() / "MISSING.ALD").string();
    const std::string folder = (dir.path() / "FOLDER.ALD").string();
    const std::string notes = (dir.path() / "NOTES.BIN").string();
    struct Case {
        std::vector<std::string> args;
        std::string want_err; // the whole stderr line, or its start ending in '*'
    };
    // Entry numbers start at 1, so 0 and 19 lie just outside the fixture's 1 to 18. extract takes
    // its first argument as the archive and the next ones as entries: after fixa, the path of
    // notes is looked up as an entry name, while alone it is refused as an archive.
    const Case cases[] = {
        {{}, "tessaly-cli: error: A subcommand is required"},
        {{"frob"}, "*"},
        {{"list"}, "tessaly-cli: error: ARCHIVE is required"},
        {{"list", fixa, "--bogus"}, "*"},
        {{"extract", fixa, "--text-encoding", "latin1"}, "*"},
        {{"text", fixa}, "*"},
        {{"text", fixa, "1", "--encoding", "ebcdic"}, "*"},
        {{"cat", fixa}, "*"},
        {{"list", missing},
         "tessaly-cli: error: " + missing + ": cannot open: No such file or directory"},
        {{"extract", missing}, "tessaly-cli: error: " + missing + ": cannot open: *"},
        {{"cat", folder, "1"}, "tessaly-cli: error: " + folder + ": cannot open: it is a folder"},
        // Every command that reads archives names the option that reads a renamed one.
        {{"list", notes},
         "tessaly-cli: error: " + notes +
             ": not an archive: the name must end in .ALD, or in .DAT with CG or DISK in it "
             "(--kind ald|cg|disk reads it whatever its name)"},
        {{"extract", fixa, notes, "-o", "out"},
         "tessaly-cli: error: " + fixa + ": no entry named " + notes + " *"},
        {{"extract", notes, "-o", "out"},
         "tessaly-cli: error: " + notes +
             ": not an archive: the name must end in .ALD, or in .DAT with CG or DISK in it "
             "(--kind ald|cg|disk reads it whatever its name)"},
        {{"cat", notes, "1"},
         "tessaly-cli: error: " + notes +
             ": not an archive: the name must end in .ALD, or in .DAT with CG or DISK in it "
             "(--kind ald|cg|disk reads it whatever its name)"},
        {{"cat", fixa, "19"},
         "tessaly-cli: error: " + fixa + ": no entry number 19 (the archive holds 18 entries)"},
        {{"cat", fixa, "0"}, "tessaly-cli: error: " + fixa + ": no entry number 0 *"},
        {{"cat", one, "2"},
         "tessaly-cli: error: " + one + ": no entry number 2 (the archive holds 1 entry)"},
        {{"text", fixa, "NOPE.SCO"},
         "tessaly-cli: error: " + fixa +
             ": no entry named NOPE.SCO (the archive holds 18 entries)"},
        {{"extract", fixa, "1", "nothing", "-o", "out"},
         "tessaly-cli: error: " + fixa + ": no entry named nothing *"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 2) << joined;
        EXPECT_EQ(run.out, "") << joined;
        const std::vector<std::string> err = Lines(run.err);
        // An assertion, since err[0] is read below. A failure here leaves the whole test, so the
        // cases after it do not run.
        ASSERT_EQ(err.size(), 1u) << joined << "\n" << run.err;
        // The '*' is dropped and what stands before it must open the line: "no entry number 0 *"
        // demands "no entry number 0 ", space included.
        if (c.want_err.ends_with('*')) {
            const std::string prefix = c.want_err.substr(0, c.want_err.size() - 1);
            // rfind limited to position 0 can match just at the start of the line, so a result of
            // 0 means "starts with". A bare "*" leaves an empty prefix, which any line would pass,
            // so the program's own error start is demanded instead.
            EXPECT_EQ(err[0].rfind(prefix.empty() ? "tessaly-cli: error: " : prefix, 0), 0u)
                << joined << "\n"
                << err[0];
        } else {
            EXPECT_EQ(err[0], c.want_err) << joined;
        }
    }
    // A selection that matches nothing writes nothing, not even the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

// Help that was asked for is a success: it goes to stdout with exit code 0, where a missing
// subcommand exits with 2. Just "Usage:" is looked for, which leaves the rest of the text free to
// change.
TEST(CliErrors, HelpExitsWith0) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"extract", "--help"}}) {
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_NE(run.out.find("Usage:"), std::string::npos);
    }
}

// Empty, truncated and garbage archives through every command: exit codes 0, 1 or 2 only, and
// every stderr line a message of ours.
TEST(CliErrors, DamagedArchivesNeverCrashAnyCommand) {
    TempDir dir;
    const std::vector<std::uint8_t> fixa = test::ReadFileBytes(FixturePath("archives/FIXA.ALD"));
    const std::vector<std::uint8_t> fixcg = test::ReadFileBytes(FixturePath("archives/FIXCG.DAT"));
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. garbage()
    // draws on from this one generator: the two images of 5000 bytes differ, and a garbage case
    // added before another changes the later one's bytes.
    std::mt19937 random(1234);
    auto garbage = [&](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    };
    struct Case {
        const char* file;
        std::vector<std::uint8_t> image;
    };
    // No --kind is given below, so the file name decides how the bytes are read: .ALD, or .DAT
    // with CG or DISK in it. The cuts need fixtures at least as long as what is taken: 3000 bytes
    // of FIXA.ALD and 1500 of FIXCG.DAT.
    const Case cases[] = {
        {"EMPTY.ALD", {}},
        {"EMPTYCG.DAT", {}},
        {"ONEBYTE.ALD", {0x01}},
        {"CUT.ALD", std::vector<std::uint8_t>(fixa.begin(), fixa.begin() + 3000)},
        {"CUT2.ALD", std::vector<std::uint8_t>(fixa.begin(), fixa.begin() + 600)},
        {"CUTCG.DAT", std::vector<std::uint8_t>(fixcg.begin(), fixcg.begin() + 1500)},
        {"FF.ALD", std::vector<std::uint8_t>(4096, 0xFF)},
        {"FFDISK.DAT", std::vector<std::uint8_t>(4096, 0xFF)},
        {"RANDOM.ALD", garbage(5000)},
        {"RANDOMCG.DAT", garbage(5000)},
        {"RANDOMDISK.DAT", garbage(700)},
    };
    for (const Case& c : cases) {
        const std::string path = (dir.path() / c.file).string();
        test::WriteFileBytes(path, c.image);
        // The second extract writes into the folder that the first may have filled, hence
        // --overwrite.
        const std::vector<std::vector<std::string>> commands = {
            {"list", path},
            {"list", path, "--json"},
            {"extract", path, "-o", "out"},
            {"extract", path, "--raw", "-o", "out", "--overwrite"},
            {"cat", path, "1"},
            {"text", path, "1"},
        };
        for (const std::vector<std::string>& args : commands) {
            const test::CliRun run = RunCli(args, dir.path());
            const std::string what = std::string(c.file) + " " + args[0];
            EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1 || run.exit_code == 2)
                << what << " exit " << run.exit_code << "\n"
                << run.err;
            for (const std::string& line : Lines(run.err)) {
                const bool ours = line.starts_with("tessaly-cli: error: " + path) ||
                                  line.starts_with("tessaly-cli: warning: ") ||
                                  line.starts_with(path + ": "); // the extract summary
                EXPECT_TRUE(ours) << what << ": " << line;
            }
        }
        // Whatever the names, nothing is written outside the output folder.
        for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
            // The archives of earlier cases stay in this folder, so names ending in .ALD and .DAT
            // are allowed beside "out".
            const std::string name = item.path().filename().string();
            EXPECT_TRUE(name == "out" || name.ends_with(".ALD") || name.ends_with(".DAT"))
                << c.file << " left " << name;
        }
        // The next case must not find this one's files. remove_all reports no error when the
        // folder is not there, as when nothing was extracted.
        std::filesystem::remove_all(dir.path() / "out");
    }
}

// A picture file too large for its data: info and convert name the file and say so, where a
// picture of no known kind would say that instead.
TEST(CliErrors, APictureTooLargeForItsDataSaysSo) {
    TempDir dir;
    const std::filesystem::path tiny = dir.path() / "TINY.PMS";
    // 16384 × 16384 is 268,435,456 pixels, declared by a file with 3 bytes of picture data.
    test::WriteFileBytes(tiny, test::TinyPms16(16384, 16384));
    const std::string want = "tessaly-cli: error: " + tiny.string() +
                             ": too large for its data: declared 16384 × 16384, 3 bytes of data";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", tiny.string()},
          std::vector<std::string>{"convert", tiny.string(), "--to", "bmp", "-o", "out"}}) {
        SCOPED_TRACE(args[0]);
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 1);
        const std::vector<std::string> err = Lines(run.err);
        // Only the first line is compared below, so it must exist; a command may print more lines
        // after it.
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], want);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "TINY.BMP"));
}

} // namespace
} // namespace tessaly
