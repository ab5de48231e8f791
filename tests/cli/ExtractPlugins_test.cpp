// tessaly-cli extract converting pictures through the plug-ins ifvsp.spi, ifpms.spi and
// ifqnt.spi.
#include "picture/png/PngFile.h"
#include "support/ArchiveBuilder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;

// One source picture: the archive path and entry number that ManifestEntry and ManifestEntryBytes
// take.
struct Picture {
    const char* archive;
    int index;
};

// Every picture kind: VSP (bank 0 and bank 2 at an offset), 8-bit PMS, legacy PMS, 16-bit PMS
// without and with alpha, all under the .VSP names of a picture archive.
const Picture kPictures[] = {
    {"archives/FIXCG.DAT", 1}, {"archives/FIXCG.DAT", 2}, {"archives/FIXCG.DAT", 3},
    {"archives/FIXCG.DAT", 4}, {"archives/FIXA.ALD", 3},  {"archives/FIXA.ALD", 4},
};

// Packs the bytes of kPictures into one DAT, in table order. The entries carry no names, so
// position alone ties a picture to its output: kPictures[i] comes out under EntryName(i + 1),
// which both checkers below rely on.
fs::path WritePictureArchive(const fs::path& folder) {
    std::vector<std::vector<std::uint8_t>> entries;
    for (const Picture& p : kPictures)
        entries.push_back(test::ManifestEntryBytes(p.archive, p.index));
    const fs::path archive = folder / "PICCG.DAT";
    test::WriteFileBytes(archive, test::BuildDat(entries));
    return archive;
}

// Pads the number to four digits with zeros: 7 gives "CG" + "000" + "7", so CG0007. k must be
// non-negative and have at most four digits, because 4 - digits.size() is unsigned and would wrap
// for a longer number.
std::string EntryName(int k) {
    std::string digits = std::to_string(k);
    return "CG" + std::string(4 - digits.size(), '0') + digits;
}

// Compares each extracted BMP with the reference PNG of the picture it came from. An ASSERT here
// returns from this helper only, so the calling test carries on after a missing file, though it is
// still marked as failed.
void ExpectConverted(const fs::path& out) {
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
        const Picture& p = kPictures[i];
        const fs::path bmp = out / (EntryName(static_cast<int>(i) + 1) + ".BMP");
        // Names the file in any failure below, since the same checks run for each picture.
        SCOPED_TRACE(bmp.string());
        ASSERT_TRUE(fs::is_regular_file(bmp));
        const auto& image = test::ManifestEntry(p.archive, p.index)["image"];
        const test::RgbaImage got = test::LoadImageRgba(bmp);
        const test::RgbaImage want =
            test::LoadPngRgba(test::FixturePath(image["reference_png"].get<std::string>()));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.rgba, want.rgba);
        // A picture with alpha keeps it in the file.
        if (image["has_alpha"].get<bool>()) {
            // The channel count comes from the file itself, before expansion to RGBA. For pictures
            // without alpha it is not checked here.
            EXPECT_EQ(got.file_channels, 4);
        }
    }
}

// The counterpart of ExpectConverted: the entries must come out under their .VSP names with the
// bytes the archive holds.
void ExpectUnchanged(const fs::path& out) {
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
        const fs::path vsp = out / (EntryName(static_cast<int>(i) + 1) + ".VSP");
        SCOPED_TRACE(vsp.string());
        ASSERT_TRUE(fs::is_regular_file(vsp));
        // The DAT pads every entry to whole 256-byte sectors.
        std::vector<std::uint8_t> want =
            test::ManifestEntryBytes(kPictures[i].archive, kPictures[i].index);
        // Rounds up to the next multiple of 256 and fills with zeros: 300 bytes give (300 + 255) /
        // 256 = 2 sectors, so 512, while exactly 256 bytes stay at 256.
        want.resize((want.size() + 255) / 256 * 256, 0);
        EXPECT_EQ(ReadFileBytes(vsp), want);
    }
    // A converted copy must not lie beside the raw entry; the first name stands for the rest.
    EXPECT_FALSE(fs::exists(out / "CG0001.BMP"));
}

TEST(ExtractPlugins, PicturesOfEveryKindConvertThroughThePlugInsBesideTheProgram) {
    TempDir cwd;
    const fs::path archive = WritePictureArchive(cwd.path());
    // Neither --plugin-dir nor --no-plugins is given, so the program has to find the plug-ins by
    // itself.
    const test::CliRun run = RunCli({"extract", archive.string(), "-o", "out"}, cwd.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectConverted(cwd.path() / "out");
}

TEST(ExtractPlugins, WithoutPlugInsVspNamedEntriesAreWrittenUnchanged) {
    TempDir cwd;
    const fs::path archive = WritePictureArchive(cwd.path());
    const test::CliRun run =
        RunCli({"extract", archive.string(), "-o", "out", "--no-plugins"}, cwd.path());
    // Writing an entry unconverted counts as success, so the exit code is 0 even though no picture
    // was decoded.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectUnchanged(cwd.path() / "out");

    // A 16-bit PMS under its own name cannot be converted without its plug-in.
    const test::CliRun pms = RunCli({"extract", test::FixturePath("archives/FIXA.ALD").string(),
                                     "HUEA24.PMS", "-o", "pms", "--no-plugins"},
                                    cwd.path());
    // The extension decides the outcome: the archive above holds 16-bit PMS data too, but under
    // .VSP names, and those entries are written raw with exit code 0. Asked for as .PMS, the entry
    // fails and leaves no BMP.
    EXPECT_EQ(pms.exit_code, 1);
    EXPECT_FALSE(fs::exists(cwd.path() / "pms" / "HUEA24.BMP"));
    // The same command without --no-plugins. Its success shows that the failure above came from
    // the missing plug-in and not from the entry or the arguments.
    const test::CliRun with = RunCli(
        {"extract", test::FixturePath("archives/FIXA.ALD").string(), "HUEA24.PMS", "-o", "pms"},
        cwd.path());
    EXPECT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(test::LoadImageRgba(cwd.path() / "pms" / "HUEA24.BMP").rgba,
              test::LoadPngRgba(test::FixturePath("reference/png/FIXA_ALD/004_HUEA24.png")).rgba);
}

TEST(ExtractPlugins, AProgramWithoutPlugInsBesideItFindsThemInThePlugInFolder) {
    TempDir cwd;
    const fs::path archive = WritePictureArchive(cwd.path());
    // The folder holds nothing but the copied program, so a search beside the program finds no
    // plug-ins.
    fs::create_directory(cwd.path() / "alone");
    const fs::path program = cwd.path() / "alone" / "tessaly-cli";
    fs::copy_file(test::BinDir() / "tessaly-cli", program);
    // The copy must be executable to be started. This call replaces the whole mode, leaving read,
    // write and execute for the owner.
    fs::permissions(program, fs::perms::owner_all);

    const test::CliRun bare =
        test::RunProgram(program, {"extract", archive.string(), "-o", "bare"}, cwd.path());
    // Finding no plug-ins is no error; the result matches a run with --no-plugins.
    EXPECT_EQ(bare.exit_code, 0) << bare.err;
    ExpectUnchanged(cwd.path() / "bare");

    // The same copy of the program, now pointed at the folder that holds the plug-ins. Only the
    // option differs from the bare run, so the conversion must come from it.
    const test::CliRun found = test::RunProgram(
        program,
        {"extract", archive.string(), "-o", "found", "--plugin-dir", test::BinDir().string()},
        cwd.path());
    EXPECT_EQ(found.exit_code, 0) << found.err;
    ExpectConverted(cwd.path() / "found");

    // The folder "no" is never created. A plug-in folder that does not exist is treated like an
    // empty one: exit code 0 and the entries written raw.
    const test::CliRun missing = test::RunProgram(program,
                                                  {"extract", archive.string(), "-o", "missing",
                                                   "--plugin-dir", (cwd.path() / "no").string()},
                                                  cwd.path());
    EXPECT_EQ(missing.exit_code, 0) << missing.err;
    ExpectUnchanged(cwd.path() / "missing");
}

// The QNT pictures of FIXQA.ALD: as BMP (32 bits with the alpha, 24 without) or PNG (the position
// in oFFs) through ifqnt.spi, wherever it is found; without it they are written unchanged.
TEST(ExtractPlugins, QntPicturesConvertThroughTheirPlugInAndStayUnchangedWithoutIt) {
    TempDir cwd;
    const std::string archive = test::FixturePath("archives/FIXQA.ALD").string();
    // Checks both pictures in one output folder; the extension selects which format is expected.
    // The ASSERT leaves just this lambda, so later runs in the test are still checked.
    const auto expect_pictures = [&](const fs::path& out, const char* extension) {
        for (const int index : {1, 2}) {
            const auto& entry = test::ManifestEntry("archives/FIXQA.ALD", index);
            const auto& image = entry["image"];
            const std::string name = entry["name"];
            const fs::path file = out / (name.substr(0, name.size() - 4) + extension);
            SCOPED_TRACE(file.string());
            ASSERT_TRUE(fs::is_regular_file(file));
            // The converted file replaces the raw entry, so the .QNT name must be absent.
            EXPECT_FALSE(fs::exists(out / name));
            const test::RgbaImage got = test::LoadImageRgba(file);
            EXPECT_EQ(got.rgba, test::LoadPngRgba(
                                    test::FixturePath(image["reference_png"].get<std::string>()))
                                    .rgba);
            // Checked in both directions, unlike in ExpectConverted: a picture without alpha must
            // not gain a fourth channel.
            EXPECT_EQ(got.file_channels, image["has_alpha"].get<bool>() ? 4 : 3);
            // The extension is wrapped in a std::string so that == compares the text and not two
            // pointers.
            if (std::string(extension) == ".PNG") {
                PngOffset offset;
                // The pixels were compared above, so the returned bitmap is dropped and just the
                // offset is used.
                ReadPng(ReadFileBytes(file), &offset);
                // The outer parentheses keep the comma inside the braces from splitting the
                // macro's arguments.
                EXPECT_EQ(offset, (PngOffset{image["offset"][0], image["offset"][1]}));
            }
        }
    };
    const auto expect_unchanged = [&](const fs::path& out) {
        for (const int index : {1, 2}) {
            const std::string name = test::ManifestEntry("archives/FIXQA.ALD", index)["name"];
            SCOPED_TRACE(name);
            // An exact comparison: unlike the DAT entries in ExpectUnchanged, these ALD entries
            // come out without sector padding.
            EXPECT_EQ(ReadFileBytes(out / name),
                      test::ManifestEntryBytes("archives/FIXQA.ALD", index));
        }
        EXPECT_FALSE(fs::exists(out / "GLOW.BMP"));
    };

    const test::CliRun bmp = RunCli({"extract", archive, "-o", "bmp"}, cwd.path());
    EXPECT_EQ(bmp.exit_code, 0) << bmp.err;
    expect_pictures(cwd.path() / "bmp", ".BMP");
    const test::CliRun png =
        RunCli({"extract", archive, "-o", "png", "--image-format", "png"}, cwd.path());
    EXPECT_EQ(png.exit_code, 0) << png.err;
    expect_pictures(cwd.path() / "png", ".PNG");
    const test::CliRun none =
        RunCli({"extract", archive, "-o", "none", "--no-plugins"}, cwd.path());
    EXPECT_EQ(none.exit_code, 0) << none.err;
    expect_unchanged(cwd.path() / "none");

    // A program alone finds ifqnt.spi in the folder given, and only that one is needed.
    fs::create_directories(cwd.path() / "alone");
    fs::create_directories(cwd.path() / "qnt-only");
    const fs::path program = cwd.path() / "alone" / "tessaly-cli";
    fs::copy_file(test::BinDir() / "tessaly-cli", program);
    fs::permissions(program, fs::perms::owner_all);
    // The folder gets this one plug-in and no other, so the run below would fail to convert if the
    // program insisted on the full set.
    fs::copy_file(test::BinDir() / "ifqnt.spi", cwd.path() / "qnt-only" / "ifqnt.spi");
    const test::CliRun bare =
        test::RunProgram(program, {"extract", archive, "-o", "bare"}, cwd.path());
    EXPECT_EQ(bare.exit_code, 0) << bare.err;
    // Run before the folder is given, this shows that the copied program really has no plug-in of
    // its own to fall back on.
    expect_unchanged(cwd.path() / "bare");
    const test::CliRun found = test::RunProgram(
        program,
        {"extract", archive, "-o", "found", "--plugin-dir", (cwd.path() / "qnt-only").string()},
        cwd.path());
    EXPECT_EQ(found.exit_code, 0) << found.err;
    expect_pictures(cwd.path() / "found", ".BMP");
}

// Ten 54-byte 16-bit PMS entries that declare 16384 × 16384 pixels: each fails at once with
// the reason, through the plug-in beside the program as without plug-ins, and nothing is
// written.
TEST(ExtractPlugins, PicturesTooLargeForTheirDataFailWithTheReasonAndWriteNothing) {
    // Each picture declares 16384 × 16384 = 268,435,456 pixels, which at 16 bits each is 512 MiB.
    // Ten of them would need 5 GiB decoded, so the size has to be refused before the pixels are
    // allocated or filled.
    TempDir cwd;
    std::vector<test::AldEntry> entries;
    for (int k = 1; k <= 10; ++k)
        entries.push_back({"HUGE" + std::to_string(k) + ".PMS", test::TinyPms16(16384, 16384)});
    const fs::path archive = cwd.path() / "HUGE.ALD";
    test::WriteFileBytes(archive, test::BuildAld(entries));
    // Guards the setup: the whole archive stays below 4 KiB, so the entries cannot hold the pixels
    // they declare.
    ASSERT_LT(fs::file_size(archive), 4096u);
    // Both roads must give the same messages; the folder name in the summary is the one part that
    // differs.
    for (const bool plugins : {true, false}) {
        SCOPED_TRACE(plugins ? "through ifpms.spi" : "without plug-ins");
        const std::string out = plugins ? "with" : "without";
        std::vector<std::string> args = {"extract", archive.string(), "-o", out};
        if (!plugins)
            args.push_back("--no-plugins");
        // steady_clock is not moved by changes to the system time. The limit is loose enough for a
        // slow machine and covers the whole run of ten entries.
        const auto start = std::chrono::steady_clock::now();
        const test::CliRun run = RunCli(args, cwd.path());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(run.exit_code, 1);
        const std::vector<std::string> err = test::Lines(run.err);
        // Ten errors and one summary line. This is an ASSERT because the checks below index up to
        // err[10].
        ASSERT_EQ(err.size(), 11u) << run.err;
        // Entries are numbered from 1 and lines from 0, so entry 1 is err[0]. The messages must
        // come in entry order.
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(err[static_cast<std::size_t>(k - 1)],
                      "tessaly-cli: error: " + archive.string() + ": entry " + std::to_string(k) +
                          " (HUGE" + std::to_string(k) +
                          ".PMS): too large for its data: declared 16384 × 16384, 3 bytes of "
                          "data");
        // The summary comes last and has to count the failures as failed, not as skipped.
        EXPECT_EQ(err[10], archive.string() +
                               ": 10 entries: 0 written, 0 skipped, 10 failed, "
                               "into " +
                               out);
        // is_empty throws for a path that does not exist, so this also needs the output folder to
        // have been created even though each entry failed.
        EXPECT_TRUE(fs::is_empty(cwd.path() / out));
    }
}

// A version-2 8-bit PMS converts through the PMS plug-in, as `convert` takes it.
TEST(ExtractPlugins, AVersion2PmsConvertsThroughThePlugIn) {
    TempDir cwd;
    std::vector<std::uint8_t> pixels(5 * 3);
    // The indexes repeat 0, 1, 2, 3 across the 15 pixels, so row 0 is 0 1 2 3 0 and row 1 starts
    // at 1. A wrong row width would shift the colours.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 4);
    // The braces zero the palette, so index 0 and the entries left unset are black.
    std::array<PaletteEntry, 256> palette{};
    palette[1] = {255, 0, 0};
    palette[2] = {0, 255, 0};
    palette[3] = {0, 0, 255};
    // Built in two steps: a complete 8-bit PMS first, which PmsAsVersion2 then turns into the
    // version-2 form.
    const std::vector<std::uint8_t> version2 =
        test::PmsAsVersion2(test::MakePms8(5, 3, test::EncodePms8Stream(5, 3, pixels), palette));
    const fs::path archive = cwd.path() / "V2.ALD";
    test::WriteFileBytes(archive, test::BuildAld({{"V2.PMS", version2}}));
    // The same bytes again as a loose file, because convert takes a file while extract takes an
    // archive.
    const fs::path v2_file = cwd.path() / "V2.PMS";
    test::WriteFileBytes(v2_file, version2);

    const test::CliRun run = RunCli({"extract", archive.string(), "-o", "out"}, cwd.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const test::CliRun converted =
        RunCli({"convert", v2_file.string(), "--to", "bmp", "-o", "conv"}, cwd.path());
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    const test::RgbaImage got = test::LoadImageRgba(cwd.path() / "out" / "V2.BMP");
    const test::RgbaImage want = test::LoadImageRgba(cwd.path() / "conv" / "V2.BMP");
    // Size and one known colour are checked against fixed values as well. Agreement between the
    // two commands alone would not notice an error they share.
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 3);
    EXPECT_EQ(got.rgba, want.rgba);
    // Pixel 1 of row 0 is index 1: red.
    EXPECT_EQ(std::vector<std::uint8_t>(got.rgba.begin() + 4, got.rgba.begin() + 8),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));

    const test::CliRun bare =
        RunCli({"extract", archive.string(), "-o", "bare", "--no-plugins"}, cwd.path());
    // With the plug-ins off, the version-2 entry fails and leaves no BMP, so the success above
    // depended on the plug-in.
    EXPECT_EQ(bare.exit_code, 1);
    EXPECT_FALSE(fs::exists(cwd.path() / "bare" / "V2.BMP"));
}

// The program copied alone into `folder`/alone: it finds no plug-in of its own, so a plug-in
// folder given to it is an outside one, loaded for every picture.
fs::path ProgramAlone(const fs::path& folder) {
    // Call this once per folder: create_directories accepts an existing folder, but copy_file
    // without options throws if the program is already there.
    fs::create_directories(folder / "alone");
    const fs::path program = folder / "alone" / "tessaly-cli";
    fs::copy_file(test::BinDir() / "tessaly-cli", program);
    // Makes the copy runnable by its owner, whatever mode it was copied with.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Every regular file under `folder`, by its path below it, with its bytes.
std::map<fs::path, std::vector<std::uint8_t>> FilesUnder(const fs::path& folder) {
    // Keys are relative to the folder, so two output folders with different names compare equal
    // when their contents match. The map sorts them, which makes the unspecified order of
    // directory iteration harmless. Directories are not recorded, so an empty one goes unnoticed.
    std::map<fs::path, std::vector<std::uint8_t>> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[fs::relative(item.path(), folder)] = ReadFileBytes(item.path());
    return files;
}

// The pictures of the project's own plug-ins decoded in-process (the program's own plug-ins)
// and through the loaded plug-ins (the same files as outside ones) give the same bytes, as BMP
// and as PNG, for every fixture and sample archive.
TEST(ExtractPlugins, InProcessDecodingWritesWhatTheLoadedPlugInsWrite) {
    TempDir cwd;
    // Two programs do the same work here: the one RunCli starts has the plug-ins beside it and
    // decodes in-process, while the lone copy is given the same folder through --plugin-dir and
    // has to load them.
    const fs::path program = ProgramAlone(cwd.path());
    // The samples folder is a sibling of the program's folder: a BinDir of build/bin would give
    // build/samples.
    const fs::path samples = test::BinDir().parent_path() / "samples";
    std::vector<fs::path> archives = {samples / "SAMPLEA.ALD", samples / "SAMPLECG.DAT"};
    for (const auto& archive : test::Manifest()["archives"])
        archives.push_back(test::FixturePath(archive["path"].get<std::string>()));
    // Numbers the output folders so that no run writes into another's. It is raised after naming
    // the second folder of a pair, giving own0 and loaded0, then own1 and loaded1.
    int out = 0;
    for (const fs::path& archive : archives) {
        for (const char* format : {"bmp", "png"}) {
            SCOPED_TRACE(archive.filename().string() + " " + format);
            const std::string own = "own" + std::to_string(out);
            const std::string loaded = "loaded" + std::to_string(out++);
            const test::CliRun in_process = RunCli(
                {"extract", archive.string(), "-o", own, "--image-format", format}, cwd.path());
            const test::CliRun through_host =
                test::RunProgram(program,
                                 {"extract", archive.string(), "-o", loaded, "--image-format",
                                  format, "--plugin-dir", test::BinDir().string()},
                                 cwd.path());
            EXPECT_EQ(in_process.exit_code, 0) << in_process.err;
            EXPECT_EQ(through_host.exit_code, 0) << through_host.err;
            // The summaries differ only in the folder named.
            EXPECT_EQ(test::Lines(in_process.err).size(), test::Lines(through_host.err).size());
            const auto own_files = FilesUnder(cwd.path() / own);
            // Two empty folders would compare equal, so an extraction that wrote nothing has to be
            // caught first.
            EXPECT_FALSE(own_files.empty());
            // Compares names and bytes at once: a file missing on one side, an extra one or a
            // single different byte fails.
            EXPECT_EQ(own_files, FilesUnder(cwd.path() / loaded));
        }
    }
}

// Damaged VSP, 16-bit PMS and QNT pictures (their data ends early) are written and told as
// damaged: one warning each, counted in the summary, exit 1; on the in-process road and through
// the loaded plug-ins alike, BMP and PNG alike, with the same bytes.
TEST(ExtractPlugins, DamagedPicturesOfThePlugInsAreToldCountedAndFailTheRun) {
    TempDir cwd;
    // Keeps the front part of an entry, so its header stays and the data stops early. The cast
    // rounds down: 101 bytes at 0.7 give 70.
    const auto cut = [](const char* archive, int index, double kept) {
        std::vector<std::uint8_t> data = test::ManifestEntryBytes(archive, index);
        data.resize(static_cast<std::size_t>(data.size() * kept));
        return data;
    };
    // A QNT whose colour stream stops after its first 40 inflated bytes.
    std::vector<std::uint8_t> planes(10 * 8 * 3);
    // 10 × 8 pixels with 3 bytes each make 240 bytes. Multiplying by 7 and keeping the low byte
    // varies them: byte 36 is 252 and byte 37 wraps from 259 to 3.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7);
    std::size_t flushed = 0;
    std::vector<std::uint8_t> stream = test::Deflate(planes, 40, &flushed);
    // Drops what follows the flush point, so 40 of the 240 bytes can still be inflated and the
    // remaining 200 are missing.
    stream.resize(flushed);
    const fs::path archive = cwd.path() / "CUT.ALD";
    // The order fixes the entry numbers in the expected warnings: entries 2 to 5 are cut, 1 and 6
    // are whole. The whole ones show that damage to their neighbours neither marks them nor stops
    // the run. WHOLE.VSP is the same picture as CUT.VSP, before the cut.
    test::WriteFileBytes(
        archive, test::BuildAld({{"WHOLE.VSP", test::ManifestEntryBytes("archives/FIXA.ALD", 5)},
                                 {"CUT.VSP", cut("archives/FIXA.ALD", 5, 0.7)},
                                 {"CUT16.PMS", cut("archives/FIXA.ALD", 3, 0.6)},
                                 {"CUTA16.PMS", cut("archives/FIXA.ALD", 4, 0.9)},
                                 {"CUTQ.QNT", test::MakeQnt({.width = 10, .height = 8}, stream)},
                                 {"BAND.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2)}}));
    const fs::path program = ProgramAlone(cwd.path());
    const std::string damaged = ": damaged: the data ends early; the rest is black";
    const std::string prefix = "tessaly-cli: warning: " + archive.string() + ": entry ";
    for (const char* format : {"bmp", "png"}) {
        std::map<fs::path, std::vector<std::uint8_t>> first;
        // The in-process run must come first, because its files are what the loaded run is
        // compared with.
        for (const bool in_process : {true, false}) {
            SCOPED_TRACE(std::string(format) + (in_process ? " in-process" : " loaded"));
            const std::string out = std::string(format) + (in_process ? "-own" : "-loaded");
            const std::vector<std::string> args = {"extract", archive.string(), "-o",
                                                   out,       "--image-format", format};
            std::vector<std::string> loaded = args;
            // The folder is the one the plug-ins normally lie in, so both roads use the same
            // plug-in files and only the way they are reached differs.
            loaded.insert(loaded.end(), {"--plugin-dir", test::BinDir().string()});
            const test::CliRun run = in_process ? RunCli(args, cwd.path())
                                                : test::RunProgram(program, loaded, cwd.path());
            // Damaged pictures fail the run even though each of them was written.
            EXPECT_EQ(run.exit_code, 1);
            // The whole output is compared, so the warnings must come in entry order with nothing
            // between them and none for entries 1 and 6. The damaged ones have their own count: 2
            // written + 4 damaged makes the 6 entries.
            EXPECT_EQ(test::Lines(run.err),
                      (std::vector<std::string>{
                          prefix + "2 (CUT.VSP)" + damaged, prefix + "3 (CUT16.PMS)" + damaged,
                          prefix + "4 (CUTA16.PMS)" + damaged, prefix + "5 (CUTQ.QNT)" + damaged,
                          archive.string() +
                              ": 6 entries: 2 written, 4 damaged, 0 skipped, 0 "
                              "failed, into " +
                              out}));
            const auto files = FilesUnder(cwd.path() / out);
            // A damaged picture still produces a file, so all six entries are present.
            EXPECT_EQ(files.size(), 6u);
            if (in_process) {
                // Kept per format, since first is declared inside the format loop; BMP files are
                // never compared with PNG files.
                first = files;
            } else {
                EXPECT_EQ(files, first);
            }
        }
    }
    // Without plug-ins the VSP and QNT entries are written unchanged, nothing to tell of them; the
    // 16-bit PMS entries fail.
    const test::CliRun none =
        RunCli({"extract", archive.string(), "-o", "none", "--no-plugins"}, cwd.path());
    EXPECT_EQ(none.exit_code, 1);
    // The two VSP and two QNT entries make the 4 written, CUT16.PMS and CUTA16.PMS the 2 failed.
    // With no damage found, the summary leaves out the damaged count altogether.
    EXPECT_EQ(test::Lines(none.err).back(),
              archive.string() + ": 6 entries: 4 written, 0 skipped, 2 failed, into none");
    // Damage is noticed only when a picture is decoded, so cut entries that are copied raw must
    // raise no warning.
    EXPECT_EQ(none.err.find("damaged"), std::string::npos) << none.err;
}

} // namespace
} // namespace tessaly
