// tessaly-cli convert: loose pictures into every format, header settings, refusals, existing
// outputs, and usage errors.
#include "picture/PictureFile.h"
#include "picture/vsp/VspEncoder.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::Lines;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;
using test::WriteFileBytes;

// 16 colours that every format holds exactly: red and blue 0 or 255 (on the RGB565 and the
// 4-bit levels), green 0, 85, 170 or 255 (on both as well).
Bitmap SixteenColourPicture(int width, int height) {
    // The index climbs by one every three pixels across and with each row down, modulo 16, so the
    // size decides how many of the colours occur. At 24 by 10, x / 3 reaches 7 and y reaches 9, so
    // the sums run from 0 to 16 and all 16 indices are drawn; at 8 by 2 the picture holds indices
    // 0 to 3.
    Bitmap bitmap = test::Draw8(width, height, [](int x, int y) { return (x / 3 + y) % 16; });
    // Bit 0 of the index switches the first channel, bits 1 and 2 choose the middle one in steps
    // of 85, and bit 3 switches the third. Index 13 (binary 1101) gives 255, 85 * 2 = 170 and 255.
    // The 16 entries all differ, so a mix-up of two indices changes the colours seen.
    for (std::uint8_t i = 0; i < 16; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                             static_cast<std::uint8_t>(85 * ((i >> 1) & 3)),
                             static_cast<std::uint8_t>(i & 8 ? 255 : 0)};
    return bitmap;
}

// Gives an empty string when the run printed too few lines, so a missing message shows up as a
// failed comparison and not as a read past the end of the vector.
std::string ErrLine(const test::CliRun& run, std::size_t i = 0) {
    const auto lines = Lines(run.err);
    return i < lines.size() ? lines[i] : "";
}

// One PNG source is converted once per target, and each result is recognised and decoded from its
// bytes: the format found must be the one asked for, and the pixels must match. The last part
// converts a file that the loop has made, so it has to stay after the loop.
TEST(ConvertCommand, WritesEveryFormatThatDecodesToTheSamePicture) {
    TempDir dir;
    // 24 is a multiple of 8, which the vsp case needs; a width such as 20 would be refused there.
    const Bitmap picture = SixteenColourPicture(24, 10);
    const std::filesystem::path source = dir.path() / "SHAPES.PNG";
    WriteFileBytes(source, WritePictureFile(picture, PictureFormat::Png));
    // pms and pms16 both end in .PMS, and pms-legacy and vsp both in .VSP, so the file name cannot
    // tell which writer ran; want_format does. The shared names are also why each case gets a
    // folder of its own: in one folder the second would meet an existing file and be skipped.
    struct Case {
        const char* to;
        const char* file;
        PictureFormat want_format;
    } cases[] = {
        {"png", "SHAPES.PNG", PictureFormat::Png},
        {"bmp", "SHAPES.BMP", PictureFormat::Bmp},
        {"pms", "SHAPES.PMS", PictureFormat::Pms},
        {"pms16", "SHAPES.PMS", PictureFormat::Pms16},
        {"pms-legacy", "SHAPES.VSP", PictureFormat::LegacyPms},
        {"vsp", "SHAPES.VSP", PictureFormat::Vsp},
        {"qnt", "SHAPES.QNT", PictureFormat::Qnt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::filesystem::path out = dir.path() / c.to;
        const test::CliRun run =
            RunCli({"convert", source.string(), "--to", c.to, "-o", out.string()}, dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // This is the first line printed, so the check also shows that no warning or error came
        // before the summary.
        EXPECT_EQ(ErrLine(run), "1 file: 1 written, 0 skipped, 0 failed, into " + out.string());
        const PictureFile back = ReadPictureFile(ReadFileBytes(out / c.file));
        EXPECT_EQ(back.info.format, c.want_format);
        // Both sides are turned into RGBA first, so a target that stores its colours in another
        // way than the indexed source can still count as the same picture.
        EXPECT_EQ(test::BitmapRgba(back.bitmap), test::BitmapRgba(picture));
        if (c.want_format == PictureFormat::Png || c.want_format == PictureFormat::Bmp) {
            // And an outside reader sees the same.
            const test::RgbaImage outside = test::LoadImageRgba(out / c.file);
            EXPECT_EQ(outside.rgba, test::BitmapRgba(picture));
        }
    }
    // No --to: PNG into the current folder.
    const std::filesystem::path sub = dir.path() / "cwd";
    // The folder is new, so a SHAPES.PNG in it can only come from this run; the source PNG of the
    // same name lies one level up.
    std::filesystem::create_directory(sub);
    const std::filesystem::path vsp = dir.path() / "vsp" / "SHAPES.VSP";
    EXPECT_EQ(RunCli({"convert", vsp.string()}, sub).exit_code, 0);
    EXPECT_EQ(test::BitmapRgba(ReadPictureFile(ReadFileBytes(sub / "SHAPES.PNG")).bitmap),
              test::BitmapRgba(picture));
}

// The source VSP is placed at 16,8 with bank 5 and has no mask. A setting given on the command
// line wins; one not given comes from the source where the target has a place for it; a mask that
// nobody gives gets the target's default, 0xFFFF for pms and 0 for pms-legacy.
TEST(ConvertCommand, HeaderSettingsCarryOverUnlessGiven) {
    TempDir dir;
    EncodeOptions at;
    at.x = 16;
    at.y = 8;
    at.bank = 5;
    const std::filesystem::path source = dir.path() / "PLACED.VSP";
    WriteFileBytes(source, EncodeVsp(SixteenColourPicture(16, 4), at));
    // An empty bank or mask means that the header read back must report no such value, which is
    // not the same as 0: pms-legacy reports a mask of 0, vsp reports none. The masks 0x7FFF and
    // 255 show that --mask takes hexadecimal and decimal.
    struct Case {
        std::vector<std::string> args;
        const char* file;
        int x, y;
        std::optional<int> bank;
        std::optional<std::uint16_t> mask;
    } cases[] = {
        {{"--to", "vsp"}, "PLACED.VSP", 16, 8, 5, {}},
        {{"--to", "vsp", "--position", "0,392", "--bank", "15"}, "PLACED.VSP", 0, 392, 15, {}},
        {{"--to", "pms-legacy"}, "PLACED.VSP", 16, 8, {}, 0},
        {{"--to", "pms", "--mask", "0x7FFF"}, "PLACED.PMS", 16, 8, {}, 0x7FFF},
        {{"--to", "pms", "--mask", "255", "--position", "1,2"}, "PLACED.PMS", 1, 2, {}, 255},
        {{"--to", "pms"}, "PLACED.PMS", 16, 8, {}, 0xFFFF},
        // PNG keeps the position in its oFFs chunk, the default target too.
        {{"--to", "png"}, "PLACED.PNG", 16, 8, {}, {}},
        {{"--position", "3,4"}, "PLACED.PNG", 3, 4, {}, {}},
        {{"--to", "qnt"}, "PLACED.QNT", 16, 8, {}, {}},
        {{"--to", "qnt", "--position", "0,65535"}, "PLACED.QNT", 0, 65535, {}, {}},
    };
    // Numbered output folders keep the rows apart. Several rows write PLACED.VSP, and in a shared
    // folder a later one would be skipped with exit code 0, so the header of an earlier row would
    // be checked in its place.
    int n = 0;
    for (const auto& c : cases) {
        // The second word is the value of the row's first option, so a row needs at least two
        // words.
        SCOPED_TRACE(c.args[1]);
        const std::filesystem::path out = dir.path() / std::to_string(n++);
        std::vector<std::string> args = {"convert", source.string(), "-o", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliRun run = RunCli(args, dir.path());
        // A failed run ends the test here, because the header check needs the file.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const PictureInfo info = ReadPictureFileInfo(ReadFileBytes(out / c.file));
        EXPECT_EQ(info.x, c.x);
        EXPECT_EQ(info.y, c.y);
        EXPECT_EQ(info.bank, c.bank);
        EXPECT_EQ(info.mask, c.mask);
    }
}

// The fixtures' QNT pictures (made by another tool) to PNG and back: the PNG shows the reference
// picture and holds the position in its oFFs chunk, and the QNT made from it is the picture
// again, at the same place, with its alpha.
TEST(ConvertCommand, QntThroughPngAndBackKeepsThePictureAndItsPosition) {
    TempDir dir;
    for (const int index : {1, 2}) {
        const auto& entry = test::ManifestEntry("archives/FIXQA.ALD", index);
        const auto& image = entry["image"];
        const std::string name = entry["name"];
        // Drops the last four characters, so the entry's name must end in a dot and a three-letter
        // extension.
        const std::string stem = name.substr(0, name.size() - 4);
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> qnt = test::ManifestEntryBytes("archives/FIXQA.ALD", index);
        WriteFileBytes(dir.path() / name, qnt);

        // The input and the output folder are relative here and are resolved against dir, the
        // folder the run starts in.
        const test::CliRun to_png =
            RunCli({"convert", name, "--to", "png", "-o", "png"}, dir.path());
        ASSERT_EQ(to_png.exit_code, 0) << to_png.err;
        const std::vector<std::uint8_t> png = ReadFileBytes(dir.path() / "png" / (stem + ".PNG"));
        const PictureInfo png_info = ReadPictureFileInfo(png);
        EXPECT_EQ(png_info.format, PictureFormat::Png);
        EXPECT_EQ(png_info.x, image["offset"][0]);
        EXPECT_EQ(png_info.y, image["offset"][1]);
        EXPECT_EQ(png_info.has_alpha, image["has_alpha"]);
        // Both pictures go through the test's own image loader, and the reference comes from the
        // fixtures, so a mistake shared by the program's PNG writer and PNG reader would still
        // show.
        EXPECT_EQ(test::LoadImageRgba(dir.path() / "png" / (stem + ".PNG")).rgba,
                  test::LoadImageRgba(test::FixturePath(image["reference_png"])).rgba);

        const test::CliRun back =
            RunCli({"convert", (std::filesystem::path("png") / (stem + ".PNG")).string(), "--to",
                    "qnt", "-o", "qnt"},
                   dir.path());
        ASSERT_EQ(back.exit_code, 0) << back.err;
        const PictureFile again = ReadPictureFile(ReadFileBytes(dir.path() / "qnt" / name));
        EXPECT_EQ(again.info.format, PictureFormat::Qnt);
        EXPECT_EQ(again.info.x, image["offset"][0]);
        EXPECT_EQ(again.info.y, image["offset"][1]);
        EXPECT_EQ(again.info.has_alpha, image["has_alpha"]);
        // The whole bitmaps are compared and not the file bytes, because two QNT encoders may pack
        // the same pixels differently.
        EXPECT_EQ(again.bitmap, ReadPictureFile(qnt).bitmap);
    }
}

// The three bad inputs come before the good one, so GOOD.VSP can exist only if the run goes on
// after each failure.
TEST(ConvertCommand, APictureThatDoesNotFitFailsAloneWithItsReason) {
    TempDir dir;
    const std::filesystem::path odd = dir.path() / "ODD.PNG";
    const std::filesystem::path good = dir.path() / "GOOD.PNG";
    const std::filesystem::path text = dir.path() / "NOTES.TXT";
    const std::filesystem::path missing = dir.path() / "MISSING.PNG";
    // 12 divided by 8 leaves 4, so this picture cannot become a VSP, while the 16 pixels of the
    // next one make two whole columns.
    WriteFileBytes(odd, WritePictureFile(SixteenColourPicture(12, 3), PictureFormat::Png));
    WriteFileBytes(good, WritePictureFile(SixteenColourPicture(16, 3), PictureFormat::Png));
    WriteFileBytes(text, {'h', 'i', '\n'});
    const std::filesystem::path out = dir.path() / "out";
    const test::CliRun run = RunCli({"convert", odd.string(), text.string(), missing.string(),
                                     good.string(), "--to", "vsp", "-o", out.string()},
                                    dir.path());
    EXPECT_EQ(run.exit_code, 1);
    const auto lines = Lines(run.err);
    // The errors come in the order of the arguments and the summary comes last. The count is
    // asserted because the four lines are then read by index.
    ASSERT_EQ(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "tessaly-cli: error: " + odd.string() +
                            ": cannot be written as vsp: the picture is 12 pixels wide; a VSP "
                            "picture is made of 8-pixel columns, so its width must be a multiple "
                            "of 8");
    EXPECT_EQ(lines[1], "tessaly-cli: error: " + text.string() +
                            ": not a picture of a known kind (PNG, BMP, PMS, VSP or QNT)");
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // reason that follows the path is left open.
    EXPECT_EQ(lines[2].rfind("tessaly-cli: error: " + missing.string() + ": ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "4 files: 1 written, 0 skipped, 3 failed, into " + out.string());
    EXPECT_TRUE(std::filesystem::exists(out / "GOOD.VSP"));
    EXPECT_FALSE(std::filesystem::exists(out / "ODD.VSP"));
    // Nothing but the one result, no temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
}

// An output name that the file system cannot hold (the input's 253-byte name and ".PNG" pass
// the 255-byte limit) fails that file alone: the others are still converted and counted.
TEST(ConvertCommand, AnOutputNameTooLongForTheFileSystemFailsAlone) {
    TempDir dir;
    const std::string long_name(253, 'a');
    // The name has no extension, so the picture has to be recognised from its content, and there
    // is nothing to cut off before ".PNG" is added: 253 + 4 = 257 bytes.
    WriteFileBytes(dir.path() / long_name,
                   WritePictureFile(SixteenColourPicture(16, 3), PictureFormat::Pms));
    WriteFileBytes(dir.path() / "GOOD.PMS",
                   WritePictureFile(SixteenColourPicture(16, 3), PictureFormat::Pms));
    const test::CliRun run = RunCli({"convert", long_name, "GOOD.PMS", "-o", "out"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("tessaly-cli: error: " + long_name + ": ", 0), 0u) << lines[0];
    // This is the system's text for ENAMETOOLONG, so the failure has to come from the file system
    // and not from some other check.
    EXPECT_NE(lines[0].find("File name too long"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "2 files: 1 written, 0 skipped, 1 failed, into out");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "GOOD.PNG"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"), {}), 1);
}

// Both inputs have the stem SAME and so aim at one SAME.PMS. Their widths, 8 and 16, tell
// afterwards which of them the output was made from.
TEST(ConvertCommand, ExistingFilesAreKeptUnlessOverwriteAndOneRunNeverReplacesItsOwnOutput) {
    TempDir dir;
    const std::filesystem::path png = dir.path() / "SAME.PNG";
    const std::filesystem::path bmp = dir.path() / "SAME.BMP";
    WriteFileBytes(png, WritePictureFile(SixteenColourPicture(8, 2), PictureFormat::Png));
    WriteFileBytes(bmp, WritePictureFile(SixteenColourPicture(16, 2), PictureFormat::Bmp));
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    // Three bytes that are no picture, so an untouched file can be told from a replaced one.
    WriteFileBytes(out / "SAME.PMS", {1, 2, 3});

    test::CliRun run =
        RunCli({"convert", png.string(), "--to", "pms", "-o", out.string()}, dir.path());
    // A skipped file is not a failure, so the exit code stays 0, unlike for the refusal in the
    // second run.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(ErrLine(run), "tessaly-cli: warning: " + (out / "SAME.PMS").string() +
                                ": exists; skipped (--overwrite replaces it)");
    EXPECT_EQ(ReadFileBytes(out / "SAME.PMS"), (std::vector<std::uint8_t>{1, 2, 3}));

    // With --overwrite the PNG may replace the three bytes from before the run, but the BMP may
    // not replace what this same run has just written. One of the two inputs fails, hence exit
    // code 1.
    run = RunCli(
        {"convert", png.string(), bmp.string(), "--to", "pms", "-o", out.string(), "--overwrite"},
        dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(ErrLine(run), "tessaly-cli: error: " + bmp.string() + ": " +
                                (out / "SAME.PMS").string() +
                                " was already written from another file in this run; not "
                                "replaced");
    EXPECT_EQ(ReadPictureFile(ReadFileBytes(out / "SAME.PMS")).info.width, 8)
        << "the first file's result stays";
}

// Mistakes in the arguments give exit code 2, which sets them apart from the 1 of a file that
// could not be converted. P.PNG is a sound picture, so the rows that name it can fail by their
// options alone.
TEST(ConvertCommand, BadUsageExitsWith2) {
    TempDir dir;
    const std::filesystem::path png = dir.path() / "P.PNG";
    WriteFileBytes(png, WritePictureFile(SixteenColourPicture(8, 2), PictureFormat::Png));
    const std::string p = png.string();
    // The number limits are tried one step past the end: bank 16 where 15 is the last, mask 65536
    // where 65535 is. PNG in capitals shows that --to is matched by case, and the row with --bank
    // but no --to is refused because the default target is png.
    struct Case {
        std::vector<std::string> args;
        std::string want_err;
    } cases[] = {
        {{"convert"}, "tessaly-cli: error: FILE is required"},
        {{"convert", p, "--to", "gif"},
         "tessaly-cli: error: --to: gif not in {png,bmp,pms,pms16,pms-legacy,vsp,qnt}"},
        {{"convert", p, "--to", "PNG"},
         "tessaly-cli: error: --to: PNG not in {png,bmp,pms,pms16,pms-legacy,vsp,qnt}"},
        {{"convert", p, "--to", "pms16", "--bank", "1"},
         "tessaly-cli: error: --bank applies to vsp only"},
        {{"convert", p, "--to", "bmp", "--mask", "1"},
         "tessaly-cli: error: --mask applies to pms, pms16 and pms-legacy only"},
        {{"convert", p, "--to", "bmp", "--position", "1,2"},
         "tessaly-cli: error: --position applies to png, pms, pms16, pms-legacy, vsp and qnt only"},
        {{"convert", p, "--bank", "3"}, "tessaly-cli: error: --bank applies to vsp only"},
        {{"convert", p, "--to", "vsp", "--bank", "16"},
         "tessaly-cli: error: --bank: 16 is not a palette bank from 0 to 15"},
        {{"convert", p, "--to", "vsp", "--mask", "1"},
         "tessaly-cli: error: --mask applies to pms, pms16 and pms-legacy only"},
        {{"convert", p, "--to", "pms", "--mask", "65536"},
         "tessaly-cli: error: --mask: '65536' is not a number from 0 to 65535 (or 0x0 to 0xFFFF)"},
        {{"convert", p, "--to", "pms", "--position", "3"},
         "tessaly-cli: error: --position: '3' is not X,Y with two numbers from 0 to 65535"},
        {{"convert", p, "--to", "pms", "--position", "-1,2"},
         "tessaly-cli: error: --position: '-1,2' is not X,Y with two numbers from 0 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want_err);
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(ErrLine(run), c.want_err);
        // No -o is given, so a result would land in this folder beside P.PNG; a P.PMS or P.VSP
        // would raise the count to two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "nothing written";
    }
}

// The help names the formats of the table, the default first.
TEST(ConvertCommand, HelpNamesEveryFormat) {
    TempDir dir;
    // Help that was asked for is no error: it goes to standard output with exit code 0, while the
    // usage errors go to standard error with 2.
    const test::CliRun run = RunCli({"convert", "--help"}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "Convert loose picture files (PNG, BMP, PMS, VSP, QNT) into another picture format.");
    EXPECT_NE(run.out.find("--to TEXT:{png,bmp,pms,pms16,pms-legacy,vsp,qnt}"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("png (the default), bmp, pms (8-bit), pms16, pms-legacy, vsp or qnt\n"),
              std::string::npos)
        << run.out;
}

} // namespace
} // namespace tessaly
