// tessaly-cli animate on the fixture archive: sheets cut into cells and runs of pictures, saved
// as AVI, GIF, APNG and PNG series, read back by ffprobe, ffmpeg and stb_image and held to the
// fixtures' reference pictures; and every refusal with its exit code and reason.
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TempDir;

// This relative path does two jobs: FixturePath turns it into the file to open, and ManifestEntry
// takes it as the key of the archive's reference data. Changing it here without the manifest would
// break the digests as well as the runs.
const char kFixa[] = "archives/FIXA.ALD";

std::string Fixa() {
    return test::FixturePath(kFixa).string();
}

// The digest of a frame's pixels as R, G, B, A.
std::string Digest(std::vector<std::uint8_t> pixels, int channels) {
    // The reference digests cover four bytes a pixel, so a three-channel frame is widened before
    // hashing: 10 20 30 becomes 10 20 30 255. A four-channel frame is hashed as it came, which
    // keeps its real alpha in the comparison.
    if (channels == 3) {
        std::vector<std::uint8_t> rgba;
        // The step is one pixel and i + 1 and i + 2 are read without a check, so the buffer must
        // hold whole pixels, a multiple of three bytes.
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
        pixels = rgba;
    }
    return test::Sha256Hex(pixels);
}

// The digests of the pictures a frame should show: a cell of a sheet, or a whole entry.
std::string CellDigest(int entry, int cell) {
    // Cells count from 0 in the manifest, while --first and --last count frames from 1: frame 11
    // on the command line is cell 10 here.
    return test::ManifestEntry(kFixa, entry)["image"]["sheet"]["cells"][cell]["rgba_sha256"]
        .get<std::string>();
}
// `opaque`: as an AVI file shows it, every alpha 255.
std::string EntryDigest(int entry, bool opaque = false) {
    // The digest comes from the fixture's reference PNG and not from the program under test, so a
    // decoding error in the program can't hide in both sides of a comparison.
    const std::string png =
        test::ManifestEntry(kFixa, entry)["image"]["reference_png"].get<std::string>();
    std::vector<std::uint8_t> rgba = test::LoadImageRgba(test::FixturePath(png)).rgba;
    // Index 3 is the alpha of the first pixel and each step of 4 reaches the next one. With
    // `opaque` false the condition fails at once and the pixels stay as loaded.
    for (std::size_t i = 3; opaque && i < rgba.size(); i += 4)
        rgba[i] = 255;
    return test::Sha256Hex(rgba);
}

// Cell k of the 64 x 48 QNT picture of FIXQA.ALD cut into 32 x 24, from its reference picture.
std::string QntCellDigest(int k) {
    const test::RgbaImage band = test::LoadImageRgba(test::FixturePath(
        test::ManifestEntry("archives/FIXQA.ALD", 2)["image"]["reference_png"].get<std::string>()));
    std::vector<std::uint8_t> cell;
    // Cells run left to right and then down, two to a row: k = 1 starts at (32, 0), k = 2 at (0,
    // 24) and k = 3 at (32, 24).
    const int left = (k % 2) * 32, top = (k / 2) * 24;
    for (int y = top; y < top + 24; ++y) {
        // A row's first byte is (y * width + left) * 4. For cell 1 of the 64 wide picture, row 0
        // starts at byte 128 and row 1 at byte 384.
        const auto row =
            band.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * band.width + left) * 4;
        // Only 32 pixels, 128 bytes, are taken from each row, so the rest of the wider picture
        // stays out. After 24 rows the cell holds 3072 bytes with no gaps, the layout a decoded
        // frame has.
        cell.insert(cell.end(), row, row + 32 * 4);
    }
    return test::Sha256Hex(cell);
}

// Each case goes through the whole path: the command writes a file into a fresh folder, then size,
// frame count, pixels and frame times are read back by other tools and compared with the fixtures.
TEST(AnimateCommand, SavesTheFramesAsTheWindowDoes) {
    struct Case {
        std::string name;
        std::vector<std::string> args; // after "animate FIXA.ALD"
        std::string file;              // what ffmpeg reads, in the output folder
        // `rate` is the rate the saved file must have, which can differ from the one asked for:
        // --rate 20 is accepted and saved at 18. A 0 marks a PNG series, which has no times to
        // check.
        int width, height, rate;
        std::vector<std::string> want; // the frames' digests in order
        std::string summary;           // the end of the line on stderr
        // Being last and having a default, this can be left out of a case; the QNT case alone
        // names another archive.
        std::string archive = kFixa;
    };
    // Ranges may wrap. In the twelve cells of entry 7, --first 11 --last 2 gives frames 11, 12, 1,
    // 2, so cells 10, 11, 0, 1. With three pictures, --first 2 --last 1 gives the second, third
    // and first, entries 9, 10 and 8.
    const Case cases[] = {
        {"a VSP sheet in cells of 32 x 24 as GIF",
         {"6", "--cell", "32,24", "--rate", "5", "-o", "cells.gif"},
         "cells.gif",
         32,
         24,
         5,
         {CellDigest(6, 0), CellDigest(6, 1), CellDigest(6, 2), CellDigest(6, 3), CellDigest(6, 4),
          CellDigest(6, 5)},
         "6 frames of 32 x 24 at 5 per second written to cells.gif"},
        {"a PMS sheet by name, a wrapped range, as AVI",
         {"grid160.pms", "--cell", "40,30", "--rate", "12", "--first", "11", "--last", "2", "-o",
          "grid.avi"},
         "grid.avi",
         40,
         30,
         12,
         {CellDigest(7, 10), CellDigest(7, 11), CellDigest(7, 0), CellDigest(7, 1)},
         "4 frames of 40 x 30 at 12 per second written to grid.avi"},
        {"three pictures as frames from the second, as APNG",
         {"ANIM1.PMS", "ANIM2.PMS", "ANIM3.PMS", "--frames", "--rate", "7", "--first", "2",
          "--last", "1", "-o", "run.apng"},
         "run.apng",
         32,
         32,
         7,
         {EntryDigest(9), EntryDigest(10), EntryDigest(8)},
         "3 frames of 32 x 32 at 7 per second written to run.apng"},
        {"16-bit pictures, one with alpha, through the plug-in as APNG",
         {"3", "4", "--frames", "--rate", "20", "-o", "hue.apng"},
         "hue.apng",
         24,
         16,
         18, // the window's fastest
         {EntryDigest(3), EntryDigest(4)},
         "2 frames of 24 x 16 at 18 per second written to hue.apng"},
        {"16-bit pictures, one with alpha, as a 24-bit AVI shown opaque",
         {"3", "4", "--frames", "--rate", "6", "-o", "hue.avi"},
         "hue.avi",
         24,
         16,
         6,
         {EntryDigest(3, true), EntryDigest(4, true)},
         "2 frames of 24 x 16 at 6 per second written to hue.avi"},
        {"a QNT picture through its plug-in, cut into cells of 32 x 24, as APNG",
         {"BAND.QNT", "--cell", "32,24", "--rate", "4", "-o", "band.apng"},
         "band.apng",
         32,
         24,
         4,
         {QntCellDigest(0), QntCellDigest(1), QntCellDigest(2), QntCellDigest(3)},
         "4 frames of 32 x 24 at 4 per second written to band.apng",
         "archives/FIXQA.ALD"},
        {"the same as a numbered PNG series",
         {"3", "4", "--frames", "--rate", "2", "-o", "hue.png"},
         "hue%04d.png",
         24,
         16,
         0,
         {EntryDigest(3), EntryDigest(4)},
         "2 frames of 24 x 16 at 2 per second written to hue0001.png ... hue0002.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string archive = test::FixturePath(c.archive).string();
        std::vector<std::string> args = {"animate", archive};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The command runs in the temporary folder, so the relative name after -o lands there and
        // goes away with it.
        const test::CliRun run = RunCli(args, out.path());
        // An ASSERT leaves the whole test, not just this turn of the loop, so the cases after a
        // failed one don't run. The checks below would have no file to read.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The whole of stderr is compared, so an extra warning or note fails the case even when
        // the summary is right.
        EXPECT_EQ(run.err, archive + ": " + c.summary + "\n");
        const fs::path file = out.path() / c.file;
        const test::VideoProbe probe = test::ProbeVideo(file);
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
        EXPECT_EQ(probe.frames, static_cast<int>(c.want.size()));
        // AVI frames are read without alpha and Digest fills in 255, to match EntryDigest with
        // `opaque` set. The other formats are read with alpha, so a lost transparency shows up as
        // a different digest.
        const int channels = c.file.ends_with(".avi") ? 3 : 4;
        const auto decoded = test::DecodeVideoFrames(file, c.width, c.height, channels);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(decoded.size(), c.want.size());
        for (std::size_t n = 0; n < decoded.size(); ++n)
            EXPECT_EQ(Digest(decoded[n], channels), c.want[n]) << "frame " << n;
        if (c.rate > 0) {
            // Frame n is due at n / rate seconds: at 18 per second frame 1 comes at about 0.0556.
            // The tolerance of 0.0051 is just over half of a hundredth of a second, the unit in
            // which GIF stores its delays.
            const std::vector<double> times = test::FrameTimes(file);
            ASSERT_EQ(times.size(), c.want.size());
            for (std::size_t n = 0; n < times.size(); ++n)
                EXPECT_NEAR(times[n], static_cast<double>(n) / c.rate, 0.0051) << n;
        } else {
            // The series' files, read one by one.
            for (std::size_t n = 0; n < c.want.size(); ++n) {
                // Frame n is in file n + 1, so the series starts at hue0001.png. The fixed
                // "hue000" gives the four digits only up to nine frames.
                const fs::path png = out.path() / ("hue000" + std::to_string(n + 1) + ".png");
                EXPECT_EQ(test::Sha256Hex(test::LoadImageRgba(png).rgba), c.want[n]) << png;
            }
            // For a series the name after -o is just the pattern for the numbered names; no file
            // may appear under that name itself.
            EXPECT_FALSE(fs::exists(out.path() / "hue.png"));
        }
    }
}

// The exit code tells two kinds of refusal apart: 2 for arguments that can't be met, 1 for entries
// or output that fail while being worked on. A cell larger than its picture counts as the first
// kind, though the picture's size is needed to notice it.
TEST(AnimateCommand, RefusesWithTheReason) {
    struct Case {
        std::string name;
        std::vector<std::string> args; // after "animate FIXA.ALD"
        int want_exit;
        // Matched as a part of stderr, so a case may give just the start of a message, as "both"
        // does.
        std::string want; // found in stderr
    };
    // Many cases sit right at a limit: a cell 33 wide on a picture of 32, 1 and 10 pictures where
    // 2 to 9 are allowed, rate 21 where 20 passes above. The ten pictures also differ in size, yet
    // the count must be the reason given, so that check has to come first.
    const Case cases[] = {
        {"neither --cell nor --frames",
         {"8", "--rate", "5", "-o", "x.avi"},
         2,
         "give either --cell W,H (one picture cut into cells) or --frames"},
        {"both",
         {"8", "--cell", "8,8", "--frames", "--rate", "5", "-o", "x.avi"},
         2,
         "give either --cell"},
        {"a cell that is no size",
         {"8", "--cell", "32x24", "--rate", "5", "-o", "x.avi"},
         2,
         "--cell: '32x24' is not W,H with two whole numbers above 0"},
        {"a cell of 0",
         {"8", "--cell", "0,8", "--rate", "5", "-o", "x.avi"},
         2,
         "--cell: '0,8' is not W,H"},
        {"a cell larger than the picture",
         {"8", "--cell", "33,8", "--rate", "5", "-o", "x.avi"},
         2,
         "entry 8 (ANIM1.PMS): --cell: 33 x 8 is larger than the picture of 32 x 32"},
        {"a sheet of two entries",
         {"8", "9", "--cell", "8,8", "--rate", "5", "-o", "x.avi"},
         2,
         "--cell cuts one picture; 2 entries were given"},
        {"one picture as frames",
         {"8", "--frames", "--rate", "5", "-o", "x.avi"},
         2,
         "--frames takes 2 to 9 pictures; 1 were given"},
        {"ten pictures as frames",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "--frames", "--rate", "5", "-o",
          "x.avi"},
         2,
         "--frames takes 2 to 9 pictures; 10 were given"},
        {"pictures of two sizes",
         {"8", "11", "--frames", "--rate", "5", "-o", "x.avi"},
         1,
         "entry 11 (ANIMTALL.PMS): the picture is 32 x 40, the first 32 x 32"},
        {"an entry that is no picture",
         {"12", "--cell", "8,8", "--rate", "5", "-o", "x.avi"},
         1,
         "entry 12 (BEEP8.WAV): no PMS, VSP or QNT picture"},
        {"16-bit pictures without plug-ins",
         {"3", "4", "--frames", "--rate", "5", "--no-plugins", "-o", "x.avi"},
         1,
         "entry 3 (HUE24.PMS): the picture cannot be decoded (VSP, QNT and 16-bit PMS need "
         "their plug-in)"},
        {"no such entry",
         {"99", "--cell", "8,8", "--rate", "5", "-o", "x.avi"},
         2,
         "no entry number 99"},
        {"a first frame of 0",
         {"8", "9", "--frames", "--rate", "5", "--first", "0", "-o", "x.avi"},
         2,
         "--first: 0 is no frame number; the animation has frames 1 to 2"},
        {"a last frame past the end",
         {"8", "9", "--frames", "--rate", "5", "--last", "3", "-o", "x.avi"},
         2,
         "--last: 3 is no frame number; the animation has frames 1 to 2"},
        {"a rate past the window's",
         {"8", "9", "--frames", "--rate", "21", "-o", "x.avi"},
         2,
         "--rate"},
        {"no rate", {"8", "9", "--frames", "-o", "x.avi"}, 2, "--rate is required"},
        {"a file of another type",
         {"8", "9", "--frames", "--rate", "5", "-o", "x.mp4"},
         2,
         "x.mp4: the name must end in .avi, .gif, .apng or .png (a numbered series)"},
        {"a GIF frame of more than 256 colours",
         {"3", "4", "--frames", "--rate", "5", "-o", "hue.gif"},
         1,
         "hue.gif: frame 2 has more than 256 colours, more than a GIF frame holds (APNG and AVI "
         "files keep them all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> args = {"animate", Fixa()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = RunCli(args, out.path());
        EXPECT_EQ(run.exit_code, c.want_exit) << run.err;
        EXPECT_NE(run.err.find(c.want), std::string::npos) << run.err;
        // A refusal leaves nothing behind, not even a partial file. The GIF case needs this most,
        // since it fails on frame 2 after frame 1 was found to fit.
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

// Both runs of a case use the same folder: the first must leave the file in the way untouched, the
// second, with --overwrite, must put the right picture in its place.
TEST(AnimateCommand, ReplacesOnlyWithOverwrite) {
    struct Case {
        std::string name;
        std::string output;
        // The file in the way, which for a series isn't the name given to -o: run.png leads to
        // run0001.png and run0002.png, and the clash is with the second.
        std::string existing;
    };
    const Case cases[] = {
        {"an APNG", "run.apng", "run.apng"},
        {"a file of a series", "run.png", "run0002.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        // Three bytes that form no picture, so the final check can only pass if the file was
        // really replaced.
        test::WriteFileBytes(out.path() / c.existing, {1, 2, 3});
        const std::vector<std::string> args = {"animate", Fixa(), "8",  "9",     "--frames",
                                               "--rate",  "5",    "-o", c.output};
        const test::CliRun refused = RunCli(args, out.path());
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err, "tessaly-cli: error: " + c.existing +
                                   ": exists; not replaced (--overwrite replaces it)\n");
        EXPECT_EQ(test::ReadFileBytes(out.path() / c.existing),
                  (std::vector<std::uint8_t>{1, 2, 3}));
        // One file means that the refused series didn't leave run0001.png either, although only
        // run0002.png was in the way.
        EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);

        std::vector<std::string> overwrite = args;
        overwrite.push_back("--overwrite");
        const test::CliRun replaced = RunCli(overwrite, out.path());
        EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
        // run0002.png is the second frame, entry 9. The APNG is loaded as a still picture, which
        // gives its first frame, entry 8.
        EXPECT_EQ(test::Sha256Hex(test::LoadImageRgba(out.path() / c.existing).rgba),
                  EntryDigest(c.existing == "run0002.png" ? 9 : 8));
    }
}

} // namespace
} // namespace tessaly
