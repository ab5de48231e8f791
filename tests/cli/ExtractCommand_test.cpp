#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Lines;
using test::ReadFileBytes;
using test::RunCli;
using test::Sha256Hex;
using test::TempDir;

std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(ExtractCommand, RawWritesEveryFixtureEntryUnchanged) {
    TempDir cwd;
    for (const auto& archive : test::Manifest()["archives"]) {
        const std::string path = FixturePath(archive["path"]).string();
        const std::filesystem::path out = cwd.path() / archive["path"].get<std::string>();
        const test::CliRun run = RunCli({"extract", path, "--raw", "-o", out.string()}, cwd.path());
        EXPECT_EQ(run.exit_code, 0) << path << run.err;
        const std::size_t n = archive["entries"].size();
        EXPECT_EQ(Lines(run.err),
                  (std::vector<std::string>{
                      path + ": " + std::to_string(n) + " entries: " + std::to_string(n) +
                      " written, 0 skipped, 0 failed, into " + out.string()}));
        EXPECT_EQ(FolderContents(out).size(), n);
        for (const auto& e : archive["entries"]) {
            const std::filesystem::path file = out / e["name"].get<std::string>();
            ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
            EXPECT_EQ(Sha256Hex(ReadFileBytes(file)), e["sha256"]) << file;
        }
    }
}

TEST(ExtractCommand, ConvertsAsTheWindowsDoAndGoesOnAfterFailures) {
    TempDir cwd;
    const std::string fixa = FixturePath("archives/FIXA.ALD").string();
    // Into the current folder by default; without the plug-ins, as when none is installed.
    const test::CliRun run = RunCli({"extract", fixa, "--no-plugins"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1); // the two 16-bit PMS pictures need the plug-in
    const std::vector<std::string> want_files = {
        "ANIM1.BMP",   "ANIM2.BMP",    "ANIM3.BMP",        "ANIMTALL.BMP",
        "BEEP8.WAV",   "BLOCK40.VSP",  "CELLS96.VSP",      "CHIRP16.WAV",
        "GRID160.BMP", "MEMO.TXT",     "ODD33.BMP",        "RAMP48.BMP",
        "VOID.TXT",    "ソフト表.BMP", "名前16バイト.TXT", "名前_17バイト.TXT"};
    EXPECT_EQ(FolderContents(cwd.path()), want_files);
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 3u) << run.err;
    EXPECT_EQ(err[0].rfind("tessaly-cli: error: " + fixa +
                               ": entry 3 (HUE24.PMS): the picture "
                               "cannot be converted",
                           0),
              0u)
        << err[0];
    EXPECT_EQ(err[1].rfind("tessaly-cli: error: " + fixa + ": entry 4 (HUEA24.PMS): ", 0), 0u);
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
    ASSERT_EQ(RunCli({"extract", fixa, "1", "memo.txt", "-o", out.string()}, cwd.path()).exit_code,
              0);
    EXPECT_EQ(FolderContents(out), (std::vector<std::string>{"MEMO.TXT", "RAMP48.BMP"}));
    test::WriteFileBytes(out / "MEMO.TXT", Bytes("mine"));

    const test::CliRun again =
        RunCli({"extract", fixa, "MEMO.TXT", "-o", out.string()}, cwd.path());
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(Lines(again.err),
              (std::vector<std::string>{"tessaly-cli: warning: " + (out / "MEMO.TXT").string() +
                                            ": exists; skipped (--overwrite replaces it)",
                                        fixa + ": 1 entry: 0 written, 1 skipped, 0 failed, into " +
                                            out.string()}));
    EXPECT_EQ(ReadFileBytes(out / "MEMO.TXT"), Bytes("mine"));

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
    EXPECT_EQ(FolderContents(cwd.path()), (std::vector<std::string>{"EVIL.ALD", "out"}));
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 8u) << run.err;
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
    test::PutSlots(image, 2, {2, 4, 3, 5, 6, 0});
    std::fill(image.begin() + 2 * 256, image.begin() + 3 * 256, 0);
    test::PutSlots(image, 2, {2, 4, 3, 5, 6, 0});
    const std::filesystem::path archive = cwd.path() / "BADCG.DAT";
    test::WriteFileBytes(archive, image);
    const test::CliRun run =
        RunCli({"extract", archive.string(), "-o", "out", "--no-plugins"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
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
    for (const std::string& line : lines) {
        sjis += line + "\r\n";
        utf8 += Cp932ToUtf8(line) + "\n";
    }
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
    test::WriteFileBytes(cwd.path() / "taken", Bytes("x"));
    const test::CliRun run =
        RunCli({"extract", FixturePath("archives/FIXA.ALD").string(), "-o", "taken"}, cwd.path());
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_EQ(err[0].rfind("tessaly-cli: error: taken: cannot create the output folder", 0), 0u)
        << err[0];
}

TEST(ExtractCommand, ExtractsThousandsOfEntriesQuickly) {
    TempDir cwd;
    std::vector<test::AldEntry> entries;
    for (int k = 1; k <= 2999; ++k)
        entries.push_back({"F" + std::to_string(k) + ".BIN", std::vector<std::uint8_t>(100, 7)});
    const std::filesystem::path archive = cwd.path() / "MANY.ALD";
    test::WriteFileBytes(archive, test::BuildAld(entries));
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
