/*
 * Runs the extract command on fixture archives and on archives built byte by byte, and checks the
 * exit code, the printed lines and the files left behind. A test works in a temporary folder that
 * is also the run's current folder, so relative paths, default outputs and stray files can all be
 * checked there. Exit code 0 covers entries that were written or skipped, while a failed or
 * damaged entry gives 1 and the run still goes on to the next. The helpers between the tests list
 * and read folders, build a sparse archive with a huge entry, and measure the memory of one run.
 */
#include "archive/ArchiveReader.h"
#include "base/ByteSource.h"
#include "base/TemporaryFiles.h"
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::ReadFileBytes;
using test::RunCli;
using test::Sha256Hex;
using test::TempDir;

// The names are sorted because a directory iterator gives them in no fixed order. The sort goes by
// bytes, so expected lists must too: START.TXT comes before plain.dat, and names that begin with
// Japanese characters come last. Subfolders are listed by name but not entered.
std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the characters without a terminating zero, so the result can be compared with what was
// read from a file.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The manifest is the reference here: it gives the entry count, the names and the SHA-256 of each
// entry, and the written files must agree with all three.
TEST(ExtractCommand, RawWritesEveryFixtureEntryUnchanged) {
    TempDir cwd;
    for (const auto& archive : test::Manifest()["archives"]) {
        const std::string path = FixturePath(archive["path"]).string();
        // The manifest path is reused as the output folder, so each archive gets its own folder,
        // with parent folders that the command has to create.
        const std::filesystem::path out = cwd.path() / archive["path"].get<std::string>();
        const test::CliRun run = RunCli({"extract", path, "--raw", "-o", out.string()}, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << path << run.err;
        const std::size_t n = archive["entries"].size();
        // The expected line says "entries", so it fits archives with more than one entry; a single
        // one is reported as "1 entry".
        EXPECT_EQ(Lines(run.err),
                  (std::vector<std::string>{
                      path + ": " + std::to_string(n) + " entries: " + std::to_string(n) +
                      " written, 0 skipped, 0 failed, into " + out.string()}));
        // A count equal to n rules out extra files as well as two entries that ended up under one
        // name.
        EXPECT_EQ(FolderContents(out).size(), n);
        for (const auto& e : archive["entries"]) {
            const std::filesystem::path file = out / e["name"].get<std::string>();
            ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
            EXPECT_EQ(Sha256Hex(ReadFileBytes(file)), e["sha256"]) << file;
        }
    }
}

// Entries named in lower or mixed case are the same kinds: converted, the new extension in
// the case of the old one; check and list tell the same kinds.
TEST(ExtractCommand, LowerCaseNamesConvertKeepingTheirCase) {
    TempDir cwd;
    const std::vector<std::uint8_t> pms = test::ManifestEntryBytes("archives/FIXA.ALD", 1);
    const std::vector<std::uint8_t> sco = test::ManifestEntryBytes("archives/FIXSA.ALD", 1);
    const std::filesystem::path archive = cwd.path() / "LOW.ALD";
    // START.SCO and start.sco become START.TXT and start.txt, two files in one folder, so this
    // test needs a file system that tells upper case from lower case.
    test::WriteFileBytes(archive, test::BuildAld({{"ramp.pms", pms},
                                                  {"START.SCO", sco},
                                                  {"start.sco", sco},
                                                  {"Mixed.Pms", pms},
                                                  {"plain.dat", {1, 2, 3}}}));
    const std::filesystem::path out = cwd.path() / "out";
    const test::CliRun run =
        RunCli({"extract", archive.string(), "--no-plugins", "-o", out.string()}, cwd.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FolderContents(out), (std::vector<std::string>{"Mixed.BMP", "START.TXT", "plain.dat",
                                                             "ramp.bmp", "start.txt"}));
    // Converted as the upper-case names are.
    const TempDir upper;
    // The reference is made by calling the archive reader directly, without the command line.
    // Entries are selected by number from 1, so this is ramp.pms.
    TUnAld reader(archive);
    reader.SelectEntry(1);
    ASSERT_TRUE(reader.ExtractAsBmp(upper.path(), {}));
    EXPECT_EQ(ReadFileBytes(out / "ramp.bmp"), ReadFileBytes(upper.path() / "ramp.bmp"));
    // Mixed.Pms has an extension of mixed case and gets an upper-case one, .BMP; its pixels come
    // from the same data as ramp.pms, so the bytes must be equal.
    EXPECT_EQ(ReadFileBytes(out / "Mixed.BMP"), ReadFileBytes(out / "ramp.bmp"));
    EXPECT_EQ(ReadFileBytes(out / "start.txt"), ReadFileBytes(out / "START.TXT"));
    // Without this line the check before it would also pass if both scenario files were merely
    // copied.
    EXPECT_NE(ReadFileBytes(out / "start.txt"), sco);
}

TEST(ExtractCommand, ConvertsAsTheWindowsDoAndGoesOnAfterFailures) {
    TempDir cwd;
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    // Into the current folder by default; without the plug-ins, as when none is installed.
    const test::CliRun run = RunCli({"extract", fixa, "--no-plugins"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1); // the two 16-bit PMS pictures need the plug-in
    // 16 names for 18 entries, in byte order. In the two similar Japanese names the digit 1 sorts
    // before the underscore.
    const std::vector<std::string> want_files = {
        "ANIM1.BMP",   "ANIM2.BMP",    "ANIM3.BMP",        "ANIMTALL.BMP",
        "BEEP8.WAV",   "BLOCK40.VSP",  "CELLS96.VSP",      "CHIRP16.WAV",
        "GRID160.BMP", "MEMO.TXT",     "ODD33.BMP",        "RAMP48.BMP",
        "VOID.TXT",    "ソフト表.BMP", "名前16バイト.TXT", "名前_17バイト.TXT"};
    EXPECT_EQ(FolderContents(cwd.path()), want_files);
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 3u) << run.err;
    // Only the start of the message is fixed; what follows it is left open.
    EXPECT_EQ(err[0].rfind("tessaly-cli: error: " + fixa +
                               ": entry 3 (HUE24.PMS): the picture "
                               "cannot be converted",
                           0),
              0u)
        << err[0];
    EXPECT_EQ(err[1].rfind("tessaly-cli: error: " + fixa + ": entry 4 (HUEA24.PMS): ", 0), 0u);
    // No -o was given, so the folder is printed as a single dot.
    EXPECT_EQ(err[2], fixa + ": 18 entries: 16 written, 0 skipped, 2 failed, into .");
    EXPECT_EQ(test::LoadImageRgba(cwd.path() / "ソフト表.BMP").rgba,
              test::LoadPngRgba(FixturePath("reference/png/FIXA_ALD/016_sjis_name.png")).rgba);
    // A VSP is written unchanged while no VSP plug-in is there.
    EXPECT_EQ(Sha256Hex(ReadFileBytes(cwd.path() / "BLOCK40.VSP")),
              test::ManifestEntry("archives/FIXA.ALD", 5)["sha256"]);
}

TEST(ExtractCommand, SkipsExistingFilesUnlessToldToOverwrite) {
    TempDir cwd;
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    const std::filesystem::path out = cwd.path() / "new" / "deeper";
    // One entry is chosen by number and one by name, and memo.txt finds MEMO.TXT, so names are
    // matched without regard to case. Neither new nor new/deeper exists yet; the command has to
    // create both.
    ASSERT_EQ(RunCli({"extract", fixa, "1", "memo.txt", "-o", out.string()}, cwd.path()).exit_code,
              0);
    EXPECT_EQ(FolderContents(out), (std::vector<std::string>{"MEMO.TXT", "RAMP48.BMP"}));
    // The entry's file is replaced by other text, so the next two runs show whether it was kept or
    // written again.
    test::WriteFileBytes(out / "MEMO.TXT", Bytes("mine"));

    const test::CliRun again =
        RunCli({"extract", fixa, "MEMO.TXT", "-o", out.string()}, cwd.path());
    EXPECT_EQ(again.exit_code, 0);
    // Skipping is reported as a warning and counted apart from failures, so the exit code stays 0.
    EXPECT_EQ(Lines(again.err),
              (std::vector<std::string>{"tessaly-cli: warning: " + (out / "MEMO.TXT").string() +
                                            ": exists; skipped (--overwrite replaces it)",
                                        fixa + ": 1 entry: 0 written, 1 skipped, 0 failed, into " +
                                            out.string()}));
    EXPECT_EQ(ReadFileBytes(out / "MEMO.TXT"), Bytes("mine"));

    // 14 is the number of MEMO.TXT in this archive, so the same entry is now reached by number.
    const test::CliRun forced =
        RunCli({"extract", fixa, "14", "-o", out.string(), "--overwrite"}, cwd.path());
    EXPECT_EQ(forced.exit_code, 0);
    EXPECT_EQ(Sha256Hex(ReadFileBytes(out / "MEMO.TXT")),
              test::ManifestEntry("archives/FIXA.ALD", 14)["sha256"]);
    EXPECT_EQ(FolderContents(out), (std::vector<std::string>{"MEMO.TXT", "RAMP48.BMP"}));
}

TEST(ExtractCommand, RefusesNamesThatLeaveTheFolder) {
    TempDir cwd;
    const std::filesystem::path archive = cwd.path() / "EVIL.ALD";
    // The first seven names hold a parent step, an absolute path, a drive prefix, a separator or
    // nothing at all, and each must be refused. The eighth has the byte 0x5C, the ASCII backslash,
    // as the second half of a two-byte CP932 character. It must be accepted, so separators have to
    // be looked for in characters and not in raw bytes.
    test::WriteFileBytes(archive, test::BuildAld({{"..\\X.PMS", {1}},
                                                  {"../UP.TXT", {2}},
                                                  {"/tmp/ABS.TXT", {3}},
                                                  {"C:X.TXT", {4}},
                                                  {"", {5}},
                                                  {"..", {6}},
                                                  {"A\\B.TXT", {7}},
                                                  {"\x95\x5C.TXT", {8}}})); // 表.TXT
    const std::filesystem::path out = cwd.path() / "out";
    const test::CliRun run = RunCli({"extract", archive.string(), "-o", out.string()}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(FolderContents(out), (std::vector<std::string>{"表.TXT"}));
    // The run's folder holds nothing but the archive and the output folder, so no entry with a
    // parent step was written one level up.
    EXPECT_EQ(FolderContents(cwd.path()), (std::vector<std::string>{"EVIL.ALD", "out"}));
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 8u) << run.err;
    // Entries are numbered from 1 and lines from 0, so entry k is reported on line k - 1. Each
    // refused entry has its own line, in archive order.
    for (int k = 1; k <= 7; ++k) {
        const std::string& line = err[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(line.rfind("tessaly-cli: error: " + archive.string() + ": entry " +
                                 std::to_string(k) + " (",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find("the name is refused"), std::string::npos) << line;
    }
    EXPECT_EQ(err[7], archive.string() + ": 8 entries: 1 written, 0 skipped, 7 failed, into " +
                          out.string());
}

TEST(ExtractCommand, GoesOnAfterAnEntryThatCannotBeRead) {
    TempDir cwd;
    // Entry 1 has a negative size (its slots decrease); entries 2 and 3 are sound.
    std::vector<std::uint8_t> image(6 * 256, 0x33);
    // An entry's size is the distance between neighbouring slots in 256-byte sectors. Entry 1 runs
    // from 4 to 3, which gives -1 * 256 = -256, the number in the message; entry 2 runs from 3 to
    // 5 and entry 3 from 5 to 6.
    test::PutSlots(image, 2, {2, 4, 3, 5, 6, 0});
    std::fill(image.begin() + 2 * 256, image.begin() + 3 * 256, 0);
    test::PutSlots(image, 2, {2, 4, 3, 5, 6, 0});
    const std::filesystem::path archive = cwd.path() / "BADCG.DAT";
    test::WriteFileBytes(archive, image);
    const test::CliRun run =
        RunCli({"extract", archive.string(), "-o", "out", "--no-plugins"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    // The image holds slots and filler but no names, so the names here are made from the entry
    // numbers.
    EXPECT_EQ(FolderContents(cwd.path() / "out"),
              (std::vector<std::string>{"CG0002.VSP", "CG0003.VSP"}));
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    EXPECT_EQ(err[0], "tessaly-cli: error: " + archive.string() +
                          ": entry 1 (CG0001.VSP): the data size -256 is negative; the archive is "
                          "damaged");
}

TEST(ExtractCommand, WritesScenarioTextInTheChosenEncoding) {
    TempDir cwd;
    const std::string fixsa = FixturePath("archives/FIXSA.ALD").string();
    std::vector<std::string> lines;
    ScoToText(lines, test::ManifestEntryBytes("archives/FIXSA.ALD", 1));
    std::string sjis, utf8;
    // The expected texts are built from the same decoded lines. They differ in more than the
    // encoding: the Shift-JIS text ends its lines with CR LF, the UTF-8 text with LF alone.
    for (const std::string& line : lines) {
        sjis += line + "\r\n";
        utf8 += Cp932ToUtf8(line) + "\n";
    }
    // An empty want marks the raw case, whose file is compared with the entry's own bytes and
    // keeps its .SCO name.
    struct Case {
        std::vector<std::string> options;
        std::string want;
    };
    const Case cases[] = {
        {{}, sjis},
        {{"--text-encoding", "sjis"}, sjis},
        {{"--text-encoding", "utf-8"}, utf8},
        {{"--raw"}, ""}, // unchanged: the SCO itself
    };
    for (const Case& c : cases) {
        // Three cases write the same FXMAIN.TXT, so each needs a fresh folder; in a shared one the
        // later files would be skipped.
        TempDir out;
        std::vector<std::string> args{"extract", fixsa, "FXMAIN.SCO", "-o", out.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunCli(args, cwd.path()).exit_code, 0);
        if (c.want.empty()) {
            EXPECT_EQ(ReadFileBytes(out.path() / "FXMAIN.SCO"),
                      test::ManifestEntryBytes("archives/FIXSA.ALD", 1));
            continue;
        }
        EXPECT_EQ(FolderContents(out.path()), (std::vector<std::string>{"FXMAIN.TXT"}));
        EXPECT_EQ(ReadFileBytes(out.path() / "FXMAIN.TXT"), Bytes(c.want));
    }
}

TEST(ExtractCommand, AnOutputPathThatIsAFileFails) {
    TempDir cwd;
    // A plain file sits where the output folder should go. The run ends before the first entry, so
    // the error is the one line printed and no summary follows.
    test::WriteFileBytes(cwd.path() / "taken", Bytes("x"));
    const test::CliRun run =
        RunCli({"extract", FixturePath("archives/FIXA.ALD").string(), "-o", "taken"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_EQ(err[0].rfind("tessaly-cli: error: taken: cannot create the output folder", 0), 0u)
        << err[0];
}

// Where the data of entry k of an archive image starts, as the reader finds it.
std::size_t DataOffsetOf(const std::vector<std::uint8_t>& image, std::int32_t k) {
    // Entries are numbered from 1 but stored from 0, hence k - 1. There is no range check, so k
    // must be an entry that the archive has.
    const TUnAld archive(std::make_unique<MemoryByteSource>(image), "A.ALD");
    return static_cast<std::size_t>(archive.Entries()[static_cast<std::size_t>(k - 1)].data_offset);
}

// A damaged entry is still written, and named: a warning each, the count in the summary, and
// exit code 1. An entry written unchanged is not decoded, so only the archive's end damages it.
TEST(ExtractCommand, DamagedEntriesAreWrittenAndNamed) {
    const std::vector<std::uint8_t> last(1000, 0x5A);
    // Two kinds of damage are mixed here. P.PMS lacks picture data inside a complete entry, which
    // shows only on decoding; LAST.BIN is sound until the archive file is cut. PAD.BIN stays sound
    // in each case.
    std::vector<std::uint8_t> image =
        test::BuildAld({{"P.PMS", test::MakePms8Picture(40)},            // its data ends early
                        {"PAD.BIN", std::vector<std::uint8_t>(4000, 1)}, // sound
                        {"LAST.BIN", last}});
    const std::size_t last_data = DataOffsetOf(image, 3);
    struct Case {
        const char* what;
        std::size_t size; // of the archive file
        std::vector<std::string> options;
        std::vector<std::string> want_files;
        std::vector<std::string> want_err; // ARCHIVE stands for the archive's path
    };
    // A cut at last_data + 600 keeps 600 of the last entry's 1000 bytes, and the missing 400 are
    // written as zeros. The cut at last_data - 32 + 18 falls inside the 32-byte header before the
    // data: the name starts 16 bytes in, so 18 bytes leave two letters, LA. In the summary a
    // damaged entry is counted as damaged and not as written, although its file exists.
    const Case cases[] = {
        {"converted, cut in the last entry's data",
         last_data + 600,
         {},
         {"LAST.BIN", "P.BMP", "PAD.BIN"},
         {"tessaly-cli: warning: ARCHIVE: entry 1 (P.PMS): damaged: the data ends early; the rest "
          "is black",
          "tessaly-cli: warning: ARCHIVE: entry 3 (LAST.BIN): damaged: the entry is cut short by "
          "the end of the archive; the rest is zeros",
          "ARCHIVE: 3 entries: 1 written, 2 damaged, 0 skipped, 0 failed, into out"}},
        {"unchanged, cut in the last entry's data",
         last_data + 600,
         {"--raw"},
         {"LAST.BIN", "P.PMS", "PAD.BIN"},
         {"tessaly-cli: warning: ARCHIVE: entry 3 (LAST.BIN): damaged: the entry is cut short by "
          "the end of the archive; the rest is zeros",
          "ARCHIVE: 3 entries: 2 written, 1 damaged, 0 skipped, 0 failed, into out"}},
        {"cut in the last entry's name",
         last_data - 32 + 18,
         {"--raw"},
         {"LA", "P.PMS", "PAD.BIN"},
         {"tessaly-cli: warning: ARCHIVE: entry 3 (LA): damaged: the entry's header is cut short "
          "by the end of the archive; its name may be incomplete and its data is zeros",
          "ARCHIVE: 3 entries: 2 written, 1 damaged, 0 skipped, 0 failed, into out"}},
        {"sound where it is selected",
         last_data + 600,
         {"--raw", "2"},
         {"PAD.BIN"},
         // The line of an extraction with nothing damaged stays as it was.
         {"ARCHIVE: 1 entry: 1 written, 0 skipped, 0 failed, into out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir cwd;
        const std::string archive = (cwd.path() / "A.ALD").string();
        test::WriteFileBytes(archive,
                             std::vector<std::uint8_t>(image.begin(), image.begin() + c.size));
        std::vector<std::string> args{"extract", archive, "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun run = RunCli(args, cwd.path());
        std::vector<std::string> want_err;
        for (std::string line : c.want_err) {
            // Puts the real path in place of each seven-letter ARCHIVE. The search starts from the
            // front again after each replacement, so the path must not contain that word itself.
            for (std::size_t at; (at = line.find("ARCHIVE")) != std::string::npos;)
                line.replace(at, 7, archive);
            want_err.push_back(line);
        }
        EXPECT_EQ(Lines(run.err), want_err);
        // The summary is the last expected line, so more than one line means at least one warning,
        // and any damaged entry makes the exit code 1.
        EXPECT_EQ(run.exit_code, want_err.size() > 1 ? 1 : 0);
        EXPECT_EQ(FolderContents(cwd.path() / "out"), c.want_files);
    }
}

// The archive being read is never replaced, nor a file this run wrote for an earlier entry
// of the same name; a file from before the run is replaced with --overwrite, keeping its
// permission bits.
TEST(ExtractCommand, NeverReplacesTheArchiveNorWhatTheRunWrote) {
    TempDir cwd;
    // The four entries cover a name used twice, the name of the archive itself, and a plain entry
    // that must be handled after the refused one.
    const std::vector<std::uint8_t> image = test::BuildAld({{"A.TXT", Bytes("first")},
                                                            {"A.TXT", Bytes("second")},
                                                            {"GAME.ALD", Bytes("nested")},
                                                            {"B.TXT", Bytes("b")}});
    test::WriteFileBytes(cwd.path() / "GAME.ALD", image);
    const std::string kept_second = "tessaly-cli: warning: GAME.ALD: entry 2 (A.TXT): ./A.TXT was "
                                    "written for entry 1 (A.TXT) in this run; skipped";
    const std::string refused = "tessaly-cli: error: GAME.ALD: entry 3 (GAME.ALD): ./GAME.ALD is "
                                "the archive being read; it is never replaced (-o chooses "
                                "another folder)";
    const std::filesystem::path a_txt = cwd.path() / "A.TXT";
    // want_a is the text A.TXT must hold after the run and want_mode its permission bits.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> want_err;
        const char* want_a;
        mode_t want_mode;
    };
    // The cases share one folder and depend on their order: the first makes A.TXT and B.TXT, and
    // the others find them there. In the second case both A.TXT entries meet a file from before
    // the run. In the third, entry 1 replaces that file, and entry 2 is then held back as a
    // duplicate within the run, even with --overwrite. The new file of the first case has mode
    // 0644, which is 0666 without the bits of umask 022.
    const Case cases[] = {
        {"a first run",
         {},
         {kept_second, refused, "GAME.ALD: 4 entries: 2 written, 1 skipped, 1 failed, into ."},
         "first",
         0644},
        {"again, keeping what is there",
         {},
         {"tessaly-cli: warning: ./A.TXT: exists; skipped (--overwrite replaces it)",
          "tessaly-cli: warning: ./A.TXT: exists; skipped (--overwrite replaces it)", refused,
          "tessaly-cli: warning: ./B.TXT: exists; skipped (--overwrite replaces it)",
          "GAME.ALD: 4 entries: 0 written, 3 skipped, 1 failed, into ."},
         "before",
         0444},
        {"again, replacing what is there",
         {"--overwrite"},
         {kept_second, refused, "GAME.ALD: 4 entries: 2 written, 1 skipped, 1 failed, into ."},
         "first",
         0444},
    };
    ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // False in the first case, where A.TXT does not exist yet. Later the file may still be
        // read-only from the round before, so it is made writable, filled with "before" and then
        // made read-only again.
        if (std::filesystem::exists(a_txt)) {
            // Made read-only by its owner, which a replacement keeps.
            ASSERT_EQ(::chmod(a_txt.c_str(), 0644), 0);
            test::WriteFileBytes(a_txt, Bytes("before"));
            ASSERT_EQ(::chmod(a_txt.c_str(), 0444), 0);
        }
        std::vector<std::string> args{"extract", "GAME.ALD"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun run = RunCli(args, cwd.path());
        // Entry 3 is refused in each of the cases, so the exit code is 1 even where the rest went
        // well.
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(Lines(run.err), c.want_err);
        EXPECT_EQ(test::ReadFileBytes(cwd.path() / "GAME.ALD"), image);
        EXPECT_EQ(test::ReadFileBytes(a_txt), Bytes(c.want_a));
        struct stat st {};
        ASSERT_EQ(::stat(a_txt.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.want_mode);
        // The exact list also shows that no temporary file was left beside the results.
        EXPECT_EQ(FolderContents(cwd.path()),
                  (std::vector<std::string>{"A.TXT", "B.TXT", "GAME.ALD"}));
    }
}

// An archive of a first entry too large to hold in memory under a limit, then a small one:
// a sparse file, mostly holes.
void WriteArchiveWithAHugeEntry(const std::filesystem::path& path, std::uint32_t huge,
                                const char* huge_name = "HUGE.SCO") {
    constexpr std::uint32_t kSector = 256;
    // The first entry starts at sector 2 and takes a 32-byte header and huge bytes, rounded up to
    // whole sectors. For 1 MiB that is (32 + 1048576 + 255) / 256 = 4097 sectors, so the second
    // entry starts at sector 4099. The sum is made in 32 bits, so huge must stay a little below 4
    // GiB.
    const std::uint32_t second = 2 + (32 + huge + kSector - 1) / kSector;
    std::vector<std::uint8_t> head;
    // The slots name sectors: the link records at 1, the first entry at 2, the second at second,
    // and the end of the data one sector later. The zero closes the table.
    test::PutSlots(head, 3, {1, 2, second, second + 1, 0});
    test::PutBytes(head, kSector, {1, 1, 0, 1, 2, 0}); // link records: volume 1, slots 1 and 2
    test::PutBytes(head, 2 * kSector, test::AldHeader(32, huge, huge_name));
    std::vector<std::uint8_t> tail = test::AldHeader(32, 5, "SMALL.TXT");
    test::PutBytes(tail, 32, Bytes("small"));
    tail.resize(kSector, 0);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(head.data()),
               static_cast<std::streamsize>(head.size()));
    // Seeking past the end and writing there leaves a hole that reads as zeros, so the huge entry
    // takes almost no disk space. The cast comes before the multiplication, so the offset is
    // worked out in the wider type.
    file.seekp(static_cast<std::streamoff>(second) * kSector);
    file.write(reinterpret_cast<const char*>(tail.data()),
               static_cast<std::streamsize>(tail.size()));
    // ASSERT_TRUE needs a function that returns void. It leaves this helper alone, not the test
    // that called it.
    ASSERT_TRUE(file.good());
}

// GCC tells of the sanitizer with a macro, Clang through __has_feature. The second test is nested
// because a compiler without __has_feature could not parse both conditions in one line.
bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// Whatever goes wrong with one entry, running out of memory included (a scenario file is
// converted whole), is that entry's failure: the run goes on to the next, and the summary
// counts it.
TEST(ExtractCommand, AnEntryThatFailsDoesNotEndTheRun) {
    if (UnderAddressSanitizer())
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
    TempDir cwd;
    // The entry is 1536 MiB and the limit is 1024 MiB of address space, so it cannot be held
    // whole. The default name HUGE.SCO makes it a scenario file, the kind that is converted in
    // memory.
    WriteArchiveWithAHugeEntry(cwd.path() / "A.ALD", 1536u << 20);
    const test::RunOptions limited{.address_space = std::uint64_t{1} << 30};
    // extract reports on standard error, while check gives its findings on standard output, so
    // both streams are compared for each command.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want_out, want_err;
    };
    const Case cases[] = {
        {{"extract", "A.ALD", "-o", "out"},
         {},
         {"tessaly-cli: error: A.ALD: entry 1 (HUGE.SCO): out of memory",
          "A.ALD: 2 entries: 1 written, 0 skipped, 1 failed, into out"}},
        {{"check", "A.ALD"},
         {"A.ALD: entry 1 (HUGE.SCO): failed: out of memory",
          "A.ALD: 2 entries: 1 ok, 0 damaged, 1 failed"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const test::CliRun run = RunCli(c.args, cwd.path(), limited);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(Lines(run.out), c.want_out);
        EXPECT_EQ(Lines(run.err), c.want_err);
    }
    // The failed entry leaves neither a partial file nor a temporary one.
    EXPECT_EQ(FolderContents(cwd.path() / "out"), std::vector<std::string>{"SMALL.TXT"});
    EXPECT_EQ(test::ReadFileBytes(cwd.path() / "out" / "SMALL.TXT"), Bytes("small"));
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderBytes(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files[item.path().filename().string()] = test::ReadFileBytes(item.path());
    return files;
}

// Converting on many workers writes the same bytes and prints the same lines, in the same
// order, as on one, for the fixture and sample archives, to BMP and to PNG, raw too.
TEST(ExtractCommand, ManyJobsWriteWhatOneJobWrites) {
    const std::filesystem::path samples = test::BinDir().parent_path() / "samples";
    const std::vector<std::filesystem::path> archives = {
        FixturePath("archives/FIXA.ALD"),
        FixturePath("archives/FIXSA.ALD"),
        FixturePath("archives/FIXCG.DAT"),
        FixturePath("archives/FIXQA.ALD"),
        FixturePath("archives/FIXDISK.DAT"),
        samples / "SAMPLEA.ALD",
        samples / "SAMPLECG.DAT",
    };
    const std::vector<std::vector<std::string>> choices = {
        {"--image-format", "bmp"}, {"--image-format", "png"}, {"--raw"}};
    for (const std::filesystem::path& archive : archives) {
        for (const std::vector<std::string>& choice : choices) {
            SCOPED_TRACE(archive.filename().string() + " " + choice[0] + " " + choice.back());
            // Each run has its own current folder but the same relative arguments, so the printed
            // paths are the same and the lines can be compared word for word.
            TempDir one, many;
            std::vector<std::string> args = {"extract", archive.string(), "-o", "out"};
            args.insert(args.end(), choice.begin(), choice.end());
            std::vector<std::string> one_args = args, many_args = args;
            one_args.insert(one_args.end(), {"-j", "1"});
            many_args.insert(many_args.end(), {"-j", "8"});
            const test::CliRun by_one = RunCli(one_args, one.path());
            const test::CliRun by_many = RunCli(many_args, many.path());
            // The two runs are compared with each other and not with 0, so archives with entries
            // that fail can take part too.
            EXPECT_EQ(by_many.exit_code, by_one.exit_code);
            EXPECT_EQ(by_many.out, by_one.out);
            EXPECT_EQ(by_many.err, by_one.err);
            const auto files = FolderBytes(one.path() / "out");
            // Guards against two empty folders passing as equal.
            EXPECT_FALSE(files.empty());
            // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of whole
            // archives.
            EXPECT_TRUE(FolderBytes(many.path() / "out") == files);
        }
    }
}

// The peak resident memory in KiB of one run of tessaly-cli in `cwd`, told by the kernel for
// that process alone; its output goes nowhere. The exit code must be 0.
long PeakMemoryKib(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    const std::string program = (test::BinDir() / "tessaly-cli").string();
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must not change or go away before
    // execv has used them.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // When the folder cannot be entered or the program cannot be started, the child leaves
        // with 127, which fails the status check in the parent. _exit ends it without running the
        // exit handlers copied from the test process.
        if (::chdir(cwd.c_str()) == 0)
            ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // wait4 fills in the usage of the one child it waits for. The total for all children would
    // carry the peak of an earlier, larger run into the next one.
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Linux gives ru_maxrss in KiB.
    return usage.ru_maxrss;
}

// A raw entry is copied file to file, never held whole: extracting one of 384 MiB takes no
// more memory than one of 1 MiB, within a few MiB, and writes every byte.
TEST(ExtractCommand, ARawEntryTakesMemoryThatDoesNotGrowWithItsSize) {
    TempDir cwd;
    constexpr std::uint32_t kLarge = 384u << 20;
    // The name ends in .BIN, so the entry is copied unchanged; under the default HUGE.SCO it would
    // be converted and held in memory.
    WriteArchiveWithAHugeEntry(cwd.path() / "LARGE.ALD", kLarge, "HUGE.BIN");
    WriteArchiveWithAHugeEntry(cwd.path() / "SMALL.ALD", 1u << 20, "HUGE.BIN");
    const long small = PeakMemoryKib({"extract", "SMALL.ALD", "-o", "small"}, cwd.path());
    const long large = PeakMemoryKib({"extract", "LARGE.ALD", "-o", "large"}, cwd.path());
    // The allowance is 16 MiB against entries that differ by 383 MiB, so holding even a small part
    // of the large one goes past it.
    EXPECT_LT(large - small, 16 * 1024) << "small " << small << " KiB, large " << large << " KiB";
    EXPECT_EQ(std::filesystem::file_size(cwd.path() / "large" / "HUGE.BIN"), kLarge);
    // The entry after the large one must still be found at its place and written whole.
    EXPECT_EQ(test::ReadFileBytes(cwd.path() / "large" / "SMALL.TXT"), Bytes("small"));
}

// Keeps the names from which TemporaryFileOwner can tell an owner; finished outputs drop out.
std::vector<std::string> TemporariesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names = FolderContents(folder);
    std::erase_if(names, [](const std::string& name) { return !TemporaryFileOwner(name); });
    return names;
}

// Replacing files takes a named temporary file on every file system for a moment per file. A
// run with --overwrite is stopped until it is caught in that moment, then sent the signal:
// SIGINT, SIGTERM and SIGHUP leave no temporary file and end it the signal's way; what SIGKILL
// leaves is removed by the next run in that folder.
TEST(ExtractCommand, AnInterruptedRunLeavesNoTemporaryFile) {
    TempDir cwd;
    std::vector<test::AldEntry> entries;
    for (int k = 1; k <= 2000; ++k)
        entries.push_back({"F" + std::to_string(k) + ".BIN", std::vector<std::uint8_t>(64, 7)});
    test::WriteFileBytes(cwd.path() / "MANY.ALD", test::BuildAld(entries));
    const std::vector<std::string> args{"extract", "MANY.ALD", "-o", "out", "--overwrite"};
    // This first run fills the folder, so each later run has 2000 existing files to replace and
    // passes through the moment with a temporary file again and again.
    ASSERT_EQ(RunCli(args, cwd.path()).exit_code, 0);
    const std::filesystem::path out = cwd.path() / "out";

    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        std::optional<test::CliRun> ended;
        // Catching the moment is a matter of chance, so whole runs are repeated for up to 30
        // seconds per signal. ended stays empty until one was caught.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < give_up) {
            test::CliProcess run(test::BinDir() / "tessaly-cli", args, cwd.path());
            // The process is stopped before the folder is looked at, so what is seen there is
            // still true when the signal is sent. If nothing was caught, it goes on and is stopped
            // again a little later.
            while (run.Stop()) {
                const bool caught = !TemporariesIn(out).empty();
                if (caught)
                    ::kill(run.pid(), signal_number); // delivered as it goes on
                ::kill(run.pid(), SIGCONT);
                if (caught) {
                    ended = run.Wait();
                    break;
                }
                // A random pause of 200 to 999 microseconds keeps the stops from falling into step
                // with the program's own rhythm per file.
                std::this_thread::sleep_for(std::chrono::microseconds(200 + std::rand() % 800));
            }
        }
        ASSERT_TRUE(ended) << "no run was caught with a temporary file";
        // An end by signal is reported as 128 plus its number: 130 for SIGINT, 143 for SIGTERM,
        // 129 for SIGHUP and 137 for SIGKILL.
        EXPECT_EQ(ended->exit_code, 128 + signal_number) << ended->err;
        if (signal_number == SIGKILL) {
            // Workers may hold a few prepared entries at once; a kill leaves them all.
            EXPECT_GE(TemporariesIn(out).size(), 1u);
            // Extracting a single entry is enough: the cleaning covers the whole output folder and
            // not just the names being written.
            ASSERT_EQ(RunCli({"extract", "MANY.ALD", "1", "-o", "out", "--overwrite"}, cwd.path())
                          .exit_code,
                      0);
        }
        EXPECT_EQ(TemporariesIn(out), std::vector<std::string>{});
        // No output may be missing after an interruption: each name still has its file, whether
        // old or new.
        EXPECT_EQ(FolderContents(out).size(), 2000u);
    }
}

// An output folder that is a symbolic link to nothing is named as such; a link to a folder is
// that folder.
TEST(ExtractCommand, TellsADanglingLinkAsTheOutputFolder) {
    TempDir cwd;
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    // The target nowhere is not created at any point, and the last check makes sure that the
    // command did not create it through the link.
    std::filesystem::create_symlink("nowhere", cwd.path() / "dangling");
    std::filesystem::create_directory(cwd.path() / "real");
    std::filesystem::create_symlink("real", cwd.path() / "linked");
    // The dangling link ends the run with its one error and no summary, while the working link
    // appears in the summary under the name that was given.
    struct Case {
        const char* output;
        int want_exit;
        std::vector<std::string> want_err;
    };
    const Case cases[] = {
        {"dangling",
         1,
         {"tessaly-cli: error: dangling: the output folder is a dangling symbolic link (to "
          "nowhere)"}},
        {"linked", 0, {fixa + ": 1 entry: 1 written, 0 skipped, 0 failed, into linked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const test::CliRun run = RunCli({"extract", fixa, "14", "-o", c.output}, cwd.path());
        EXPECT_EQ(run.exit_code, c.want_exit);
        EXPECT_EQ(Lines(run.err), c.want_err);
    }
    EXPECT_EQ(FolderContents(cwd.path() / "real"), std::vector<std::string>{"MEMO.TXT"});
    EXPECT_FALSE(std::filesystem::exists(cwd.path() / "nowhere"));
}

TEST(ExtractCommand, ExtractsThousandsOfEntriesQuickly) {
    TempDir cwd;
    std::vector<test::AldEntry> entries;
    // Entries this small make the cost per entry count, and not the copying of data.
    for (int k = 1; k <= 2999; ++k)
        entries.push_back({"F" + std::to_string(k) + ".BIN", std::vector<std::uint8_t>(100, 7)});
    const std::filesystem::path archive = cwd.path() / "MANY.ALD";
    test::WriteFileBytes(archive, test::BuildAld(entries));
    // The clock starts after the archive has been built, so it covers the run alone. A steady
    // clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const test::CliRun run = RunCli({"extract", archive.string(), "-o", "out"}, cwd.path());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(FolderContents(cwd.path() / "out").size(), 2999u);
    // Generous for shared and sanitizer builds; a plain build takes a small part of it.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

} // namespace
} // namespace tessaly
