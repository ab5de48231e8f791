/*
 * Checks the command-line tool's pack command from outside, by running it in temporary folders and
 * comparing exit codes, messages and the bytes of the archives it writes. Fixture archives are
 * taken apart into plain files, with their time stamps set again, and packed back to see that the
 * result is identical. Other tests build small archives and look at fixed offsets, pass them on to
 * list and extract, or give arguments that must be refused. The tests share no state: each makes
 * its own folders, and the relative names in the arguments are resolved in the folder handed to
 * RunCli.
 */
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaly {
namespace {

using test::CliRun;
using test::FixturePath;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;
using ::testing::HasSubstr;

// Names only, not contents, and without going into subfolders. The order of directory_iterator is
// unspecified, so the names are sorted to let two listings be compared directly.
std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A FILETIME counts 100-nanosecond ticks from 1601, while a timespec counts from 1970. For
// 125784795041234567 the division gives 12578479504 s, less the offset 934005904 s, and the
// remaining 1234567 ticks become 123456700 ns. The subtraction is done signed, so a time before
// 1970 comes out negative instead of wrapping.
void SetModificationTime(const std::filesystem::path& path, std::uint64_t filetime) {
    constexpr std::uint64_t kTicks = 10'000'000;
    constexpr std::int64_t kEpochOffset = 11644473600;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec =
        static_cast<time_t>(static_cast<std::int64_t>(filetime / kTicks) - kEpochOffset);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(filetime % kTicks * 100);
    // A failed ASSERT leaves only this function; the calling test is marked as failed but goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes the entries of a fixture archive as files of their own names and time stamps, and
// gives their paths in archive order.
std::vector<std::string> UnpackFixture(const std::string& archive,
                                       const std::filesystem::path& folder) {
    // An archive that the manifest doesn't list leaves this empty; pack is then run without any
    // FILE, and the caller's check of the exit code fails.
    std::vector<std::string> paths;
    for (const auto& a : test::Manifest()["archives"]) {
        if (a["path"] != archive)
            continue;
        for (const auto& e : a["entries"]) {
            const int index = e["index"].get<int>();
            auto bytes = test::ManifestEntryBytes(archive, index);
            // Cuts the entry back to the size it had before padding, so that pack has to add the
            // padding itself for the archives to match.
            if (e.contains("unpadded_size"))
                bytes.resize(e["unpadded_size"].get<std::size_t>());
            const auto path = folder / e["name"].get<std::string>();
            // The bytes must be written before the time is set, as writing would change the
            // modification time again.
            test::WriteFileBytes(path, bytes);
            if (e.contains("filetime"))
                SetModificationTime(path, e["filetime"].get<std::uint64_t>());
            paths.push_back(path.string());
        }
    }
    return paths;
}

TEST(PackCommand, RebuildsTheFixtureArchivesFromTheirFiles) {
    struct Case {
        const char* archive;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"archives/FIXA.ALD", {}},
        {"archives/FIXA.ALD", {"--volume", "1"}},
        {"archives/FIXCG.DAT", {"--volume", "6"}},
        {"archives/FIXDISK.DAT", {"--volume=6"}},
        // Without --volume the letter of the name gives it: F, the first letter of a DAT's.
        {"archives/FIXCG.DAT", {}},
        {"archives/FIXDISK.DAT", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir files;
        // The output gets a folder apart from the inputs, so that the listing at the end can
        // demand the archive and nothing else, such as a leftover temporary file.
        TempDir out;
        std::vector<std::string> args = {"pack",
                                         std::filesystem::path(c.archive).filename().string()};
        for (const auto& path : UnpackFixture(c.archive, files.path()))
            args.push_back(path);
        // The options go last, which keeps the output name at args[1] for the checks below.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = RunCli(args, out.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFileBytes(out.path() / args[1]), ReadFileBytes(FixturePath(c.archive)));
        EXPECT_THAT(FolderContents(out.path()), ::testing::ElementsAre(args[1]));
    }
}

// The volume byte of the footer and the link table: from the output's volume letter unless
// --volume gives it.
TEST(PackCommand, TakesTheVolumeFromTheOutputsLetter) {
    struct Case {
        const char* archive;
        std::vector<std::string> options;
        int volume;
    };
    // The letter counts from A = 1 in either case, so Z gives 26. GAME1.ALD has a digit where the
    // letter would be and is expected to give 1. The last two rows show that --volume wins over
    // the letter.
    const Case cases[] = {
        {"GAMEA.ALD", {}, 1},
        {"gameb.ald", {}, 2},
        {"GAMEZ.ALD", {}, 26},
        {"GAME1.ALD", {}, 1},
        {"ACG.DAT", {}, 1},
        {"bcg.dat", {}, 2},
        {"CDISK.DAT", {}, 3},
        {"GAMEB.ALD", {"--volume", "1"}, 1},
        {"ACG.DAT", {"--volume", "9"}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir dir;
        test::WriteFileBytes(dir.path() / "E.BIN", {1, 2, 3});
        std::vector<std::string> args = {"pack", c.archive, "E.BIN"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = RunCli(args, dir.path());
        // ASSERT rather than EXPECT, because the bytes below are indexed and need an archive that
        // was really written.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, fmt::format("{}: 1 entry packed, volume {}\n", c.archive, c.volume));
        const auto bytes = ReadFileBytes(dir.path() / c.archive);
        const bool ald = std::string(c.archive).find(".ALD") != std::string::npos ||
                         std::string(c.archive).find(".ald") != std::string::npos;
        // The link record of link 1 in the second sector; the footer at the end.
        EXPECT_EQ(bytes[256], c.volume);
        EXPECT_EQ(bytes[257], 1);
        // The 16-byte footer is looked at for an ALD only; its volume byte is at offset 8.
        if (ald) {
            EXPECT_EQ(bytes[bytes.size() - 16 + 8], c.volume);
        }
    }
}

TEST(PackCommand, RefusesWithAClearMessageAndWritesNothing) {
    TempDir dir;
    const auto& d = dir.path();
    test::WriteFileBytes(d / "A.TXT", {'a'});
    test::WriteFileBytes(d / "😀.TXT", {'b'});
    test::WriteFileBytes(d / "OLD.ALD", {1, 2, 3});
    std::filesystem::create_directory(d / "sub");
    // Opening a named pipe waits for a writer unless it is refused first.
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    // One small file named 256 times is enough, since the refusal depends on the number of
    // entries.
    std::vector<std::string> many = {"pack", "MANYCG.DAT"};
    for (int i = 0; i < 256; ++i)
        many.push_back("A.TXT");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    // Exit code 2 goes with bad arguments and with inputs that can't be opened or aren't regular
    // files. Code 1 goes with a name that can't be encoded, an output that already exists and too
    // many entries.
    const Case cases[] = {
        {"no arguments", {"pack"}, 2, "OUTPUT"},
        {"no files", {"pack", "NEW.ALD"}, 2, "FILE"},
        {"volume 0", {"pack", "NEW.ALD", "A.TXT", "--volume", "0"}, 2, "--volume"},
        {"volume 256", {"pack", "NEW.ALD", "A.TXT", "--volume", "256"}, 2, "--volume"},
        {"volume no number", {"pack", "NEW.ALD", "A.TXT", "--volume", "x"}, 2, "--volume"},
        {"unknown option", {"pack", "NEW.ALD", "A.TXT", "--force"}, 2, "--force"},
        {"other extension",
         {"pack", "NEW.ZIP", "A.TXT"},
         2,
         "NEW.ZIP: not an archive name: it must end in .ALD, or in .DAT with CG or DISK"},
        {"dat of no kind", {"pack", "NEW.DAT", "A.TXT"}, 2, "NEW.DAT: not an archive name"},
        {"missing file",
         {"pack", "NEW.ALD", "A.TXT", "NONE.TXT"},
         2,
         "NONE.TXT: cannot open: No such file or directory"},
        {"folder", {"pack", "NEW.ALD", "sub"}, 2, "sub: cannot pack: not a regular file"},
        {"named pipe", {"pack", "NEW.ALD", "pipe"}, 2, "pipe: cannot pack: not a regular file"},
        {"name without cp932",
         {"pack", "NEW.ALD", "A.TXT", "😀.TXT"},
         1,
         "😀.TXT: cannot pack: \"😀.TXT\": the name has no code-page-932"},
        {"existing archive",
         {"pack", "OLD.ALD", "A.TXT"},
         1,
         "OLD.ALD: the file already exists; it is not replaced"},
        {"dat of 256", many, 1, "MANYCG.DAT: 256 entries are too many"},
    };
    // Taken once all the inputs exist. The cases share this folder, so an archive left behind by
    // one of them would also upset the comparison in those after it.
    const auto before = FolderContents(d);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(c.args, d);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(test::Lines(run.err).size(), 1u) << run.err;
        // Searching backwards from position 0 can match only there, so this tests that the message
        // starts with the prefix.
        EXPECT_EQ(run.err.rfind("tessaly-cli: error: ", 0), 0u) << run.err;
        EXPECT_EQ(FolderContents(d), before);
    }
    // The listings compare names alone, so the old archive's bytes are checked separately.
    EXPECT_EQ(ReadFileBytes(d / "OLD.ALD"), test::Hex("01 02 03"));
}

// The name in the header is the file's own name, whatever folder it was given in, and a name
// whose code-page-932 form has a 0x5C trail byte stays whole.
TEST(PackCommand, NamesEntriesByTheirFileNames) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "in");
    test::WriteFileBytes(dir.path() / "in" / "表.TXT", {'x', 'y'});
    SetModificationTime(dir.path() / "in" / "表.TXT", 125784795041234567ull);
    const CliRun run = RunCli({"pack", "T.ALD", "in/表.TXT"}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto bytes = ReadFileBytes(dir.path() / "T.ALD");
    // One sector each for the pointers, the links and the entry, whose 32 + 2 bytes are padded to
    // 256, then the footer. The entry therefore starts at 512.
    ASSERT_EQ(bytes.size(), 3u * 256 + 16);
    // Header length 32, 2 bytes of data, the FILETIME, then the name.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 512, bytes.begin() + 512 + 24),
              test::Hex("20 00 00 00 02 00 00 00 87 fe 93 ca 9a e0 be 01 95 5c 2e 54 58 54 00 00"));
    EXPECT_EQ(bytes[512 + 32], 'x');
}

// What pack writes, list and extract give back: the same names in the same order, the same
// sizes (a DAT's padded to sectors) and the same bytes.
TEST(PackCommand, ListAndExtractGiveBackWhatWasPacked) {
    struct Case {
        const char* archive;
        int volume; // the letter before ".ALD", the first letter of a DAT's name
        std::vector<std::string> want_list;
    };
    // Each row is number, size and name. In the DAT, 300 bytes are listed as 512 and 5000 as 5120,
    // while 0 and 256 are whole sectors already; its names are numbered ones, not those of the
    // packed files.
    const Case cases[] = {
        {"GAME.ALD",
         5,
         {"1\t300\tE1.SCO", "2\t0\t空.TXT", "3\t5000\tソフト表.PMS", "4\t256\tE4.bin"}},
        {"GAMECG.DAT",
         7,
         {"1\t512\tCG0001.VSP", "2\t0\tCG0002.VSP", "3\t5120\tCG0003.VSP", "4\t256\tCG0004.VSP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir dir;
        const std::vector<std::pair<std::string, std::size_t>> files = {
            {"E1.SCO", 300}, {"空.TXT", 0}, {"ソフト表.PMS", 5000}, {"E4.bin", 256}};
        std::vector<std::string> args = {"pack", c.archive};
        for (const auto& [name, size] : files) {
            std::vector<std::uint8_t> bytes(size);
            // Starting from the size makes the non-empty files begin with different bytes (44, 136
            // and 0), so swapped entries would be noticed.
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 13 + size);
            test::WriteFileBytes(dir.path() / name, bytes);
            args.push_back(name);
        }
        const CliRun pack = RunCli(args, dir.path());
        ASSERT_EQ(pack.exit_code, 0) << pack.err;
        EXPECT_EQ(pack.err, fmt::format("{}: 4 entries packed, volume {}\n", c.archive, c.volume));

        const CliRun list = RunCli({"list", c.archive}, dir.path());
        EXPECT_EQ(list.exit_code, 0) << list.err;
        EXPECT_EQ(test::Lines(list.out), c.want_list);

        const CliRun extract = RunCli({"extract", c.archive, "--raw", "-o", "out"}, dir.path());
        EXPECT_EQ(extract.exit_code, 0) << extract.err;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The extracted file is looked up by its listed name, the part after the last tab,
            // which for a DAT differs from the input's name.
            const std::string listed = c.want_list[i].substr(c.want_list[i].rfind('\t') + 1);
            auto want = ReadFileBytes(dir.path() / files[i].first);
            // Rounds up to whole sectors with zeros: 300 becomes 555 / 256 * 256 = 512, and an
            // empty file stays empty.
            if (std::string(c.archive).ends_with(".DAT"))
                want.resize((want.size() + 255) / 256 * 256, 0);
            EXPECT_EQ(ReadFileBytes(dir.path() / "out" / listed), want) << listed;
        }
    }
}

// More entries than the reader lists: the archive is written whole, with a warning.
TEST(PackCommand, WarnsWhenTheReaderWouldListOnlyPartOfTheArchive) {
    TempDir dir;
    test::WriteFileBytes(dir.path() / "A.TXT", {'a'});
    std::vector<std::string> args = {"pack", "BIG.ALD"};
    // The same file given again counts as another entry each time, so one file makes all 3000.
    args.insert(args.end(), 3000, "A.TXT");
    const CliRun run = RunCli(args, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The warning comes before the usual report and leaves the exit code at 0. Volume 7 is the G
    // of BIG.
    EXPECT_EQ(test::Lines(run.err),
              (std::vector<std::string>{
                  "tessaly-cli: warning: BIG.ALD: 3000 entries; Tessaly lists only the first 2999",
                  "BIG.ALD: 3000 entries packed, volume 7"}));
    // 3003 slots of 3 bytes: 36 sectors of pointers, 36 of links, 3000 entries, the footer.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "BIG.ALD"), (36u + 36 + 3000) * 256 + 16);
}

} // namespace
} // namespace tessaly
