// tessaly-cli info: the facts of every picture kind, as lines and as JSON.
#include "picture/PictureFile.h"
#include "support/CliRun.h"
#include "support/FixtureManifest.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::Lines;
using test::RunCli;
using test::TempDir;
using test::WriteFileBytes;

// The last return is a catch-all: "vsp", but also a type this list does not know, is compared as
// "vsp". A new picture type in the manifest therefore needs its own line here, or its entries fail
// against the wrong kind. The words on the right are those of the info command, which differ from
// the manifest's for pms8 and pms_legacy.
const char* KindOfManifestType(const std::string& type) {
    if (type == "pms8")
        return "pms";
    if (type == "pms16")
        return "pms16";
    if (type == "pms_legacy")
        return "pms-legacy";
    if (type == "qnt")
        return "qnt";
    return "vsp";
}

// The fixtures' pictures, made by other tools, as loose files: the JSON says what the manifest
// says about each.
TEST(InfoCommand, JsonOfTheFixturePicturesMatchesTheManifest) {
    TempDir dir;
    // The two words in front shift the file names: picture i is args[i + 2], which the comparison
    // below counts on. Another option put before the names would need that 2 changed.
    std::vector<std::string> args = {"info", "--json"};
    // Pointers into the manifest's JSON, not copies, so that object must stay alive and unchanged
    // until the comparison loop is done.
    std::vector<const nlohmann::json*> entries;
    for (const auto& archive : test::Manifest()["archives"])
        for (const auto& entry : archive["entries"]) {
            if (!entry.contains("image"))
                continue;
            // The number is taken before the entry is pushed, so the first picture is 0.pic and
            // number and position in `entries` agree. The extension names no picture kind, which
            // leaves the bytes to tell it.
            const std::string name = std::to_string(entries.size()) + ".pic";
            WriteFileBytes(dir.path() / name,
                           test::ManifestEntryBytes(archive["path"], entry["index"]));
            args.push_back(name);
            entries.push_back(&entry);
        }
    const test::CliRun run = RunCli(args, dir.path());
    // Fatal, since the parse below would throw on incomplete output and hide the message that
    // explains the failure.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json got = nlohmann::json::parse(run.out);
    ASSERT_EQ(got.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = *entries[i];
        const auto& image = entry["image"];
        // The files are only numbered, so a failure is traced by the entry's name in the archive.
        SCOPED_TRACE(entry["name"].get<std::string>());
        EXPECT_EQ(got[i]["file"], args[i + 2]);
        EXPECT_EQ(got[i]["kind"], KindOfManifestType(entry["type"]));
        EXPECT_EQ(got[i]["width"], image["width"]);
        EXPECT_EQ(got[i]["height"], image["height"]);
        EXPECT_EQ(got[i]["x"], image["offset"][0]);
        EXPECT_EQ(got[i]["y"], image["offset"][1]);
        EXPECT_EQ(got[i]["depth"], image["bits"]);
        EXPECT_EQ(got[i]["has_alpha"], image["has_alpha"]);
        // Presence is compared both ways, so a bank on a picture that has none fails too. The
        // manifest's value is read inside the if because a const JSON object must not be indexed
        // with a key it lacks. Mask and version follow the same pattern.
        EXPECT_EQ(got[i].contains("bank"), image.contains("palette_bank"));
        if (image.contains("palette_bank")) {
            EXPECT_EQ(got[i]["bank"], image["palette_bank"]);
        }
        EXPECT_EQ(got[i].contains("mask"), image.contains("palette_mask"));
        if (image.contains("palette_mask")) {
            EXPECT_EQ(got[i]["mask"], image["palette_mask"]);
        }
        // Only a QNT tells its version.
        EXPECT_EQ(got[i].contains("version"), image.contains("qnt_version"));
        if (image.contains("qnt_version")) {
            EXPECT_EQ(got[i]["version"], image["qnt_version"]);
        }
    }
}

// File names come from the file system and need not be UTF-8 (names unpacked from Japanese
// archives are often code page 932): the JSON still comes out, with U+FFFD for such bytes.
TEST(InfoCommand, JsonOfFileNamesThatAreNoUtf8) {
    struct Case {
        const char* name;
        std::string file; // the name as the JSON gives it
    };
    // In UTF-8, 0x82 and 0xA0 are continuation bytes with no lead byte before them, so each
    // becomes its own U+FFFD (EF BF BD): two bytes in, two marks out. 0xFF cannot occur in UTF-8
    // at all and gives one. The plain name shows that valid text passes unchanged.
    const Case cases[] = {
        {"PLAIN.PMS", "PLAIN.PMS"},
        {"a\x82\xA0.PMS", "a\xEF\xBF\xBD\xEF\xBF\xBD.PMS"},
        {"\xFF.PMS", "\xEF\xBF\xBD.PMS"},
    };
    const Bitmap picture = test::Draw8(4, 2, [](int x, int y) { return x + y; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteFileBytes(dir.path() / c.name, WritePictureFile(picture, PictureFormat::Pms, {}));
        const test::CliRun run = RunCli({"info", "--json", c.name}, dir.path());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const nlohmann::json got = nlohmann::json::parse(run.out);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["file"], c.file);
        // The width proves that the file was opened by its real bytes; the replaced name in the
        // JSON names no file in the folder.
        EXPECT_EQ(got[0]["width"], 4);
    }
}

TEST(InfoCommand, OneLinePerPictureAndOneErrorPerFileThatIsNone) {
    TempDir dir;
    // Each row runs once through the indexes 0 to 15, so the picture fits a 16-colour format as
    // well as the 8-bit ones.
    Bitmap sixteen = test::Draw8(16, 4, [](int x, int) { return x % 16; });
    // 17 * i spreads 16 different reds over the whole range: 0, 17, 34 and so on up to 17 * 15 =
    // 255.
    for (std::uint8_t i = 0; i < 16; ++i)
        sixteen.palette[i] = {static_cast<std::uint8_t>(17 * i), 0, 0};
    const Bitmap rgba = test::DrawTrue(3, 2, 32, [](int, int) { return test::Rgba{0, 0, 0, 9}; });
    // One set of options for several formats, each of which shows the part it keeps: the VSP line
    // has the bank but no mask, the 8-bit PMS lines the mask but no bank, and the QNT and PNG
    // lines the position alone.
    EncodeOptions placed;
    placed.x = 8;
    placed.y = 2;
    placed.bank = 7;
    placed.mask = 0x00F0;
    WriteFileBytes(dir.path() / "A.VSP", WritePictureFile(sixteen, PictureFormat::Vsp, placed));
    WriteFileBytes(dir.path() / "B.VSP",
                   WritePictureFile(sixteen, PictureFormat::LegacyPms, placed));
    WriteFileBytes(dir.path() / "C.PMS", WritePictureFile(sixteen, PictureFormat::Pms, placed));
    WriteFileBytes(dir.path() / "D.PMS", WritePictureFile(rgba, PictureFormat::Pms16, placed));
    WriteFileBytes(dir.path() / "E.PNG", WritePictureFile(rgba, PictureFormat::Png));
    WriteFileBytes(dir.path() / "F.BMP", WritePictureFile(sixteen, PictureFormat::Bmp));
    WriteFileBytes(dir.path() / "H.QNT", WritePictureFile(rgba, PictureFormat::Qnt, placed));
    WriteFileBytes(dir.path() / "I.QNT", WritePictureFile(sixteen, PictureFormat::Qnt));
    WriteFileBytes(dir.path() / "J.PNG", WritePictureFile(sixteen, PictureFormat::Png, placed));
    // A version 0 QNT, its 48-byte header without the length field: a black 2 x 1 picture.
    WriteFileBytes(dir.path() / "K.QNT",
                   test::MakeQnt({.version = 0, .x = 1, .y = 2, .width = 2, .height = 1},
                                 test::Deflate(std::vector<std::uint8_t>(2 * 2 * 3, 0))));
    WriteFileBytes(dir.path() / "G.TXT", {'n', 'o'});
    // G.TXT stands in the middle and NONE.PMS is never written: a file that fails must not stop
    // the ones after it.
    const test::CliRun run = RunCli({"info", "A.VSP", "B.VSP", "C.PMS", "D.PMS", "G.TXT", "E.PNG",
                                     "F.BMP", "H.QNT", "I.QNT", "J.PNG", "K.QNT", "NONE.PMS"},
                                    dir.path());
    EXPECT_EQ(run.exit_code, 1);
    // Tabs part the fields. The bank or mask column holds "-" when there is neither, so the alpha
    // column keeps its place, and the version comes last, on QNT lines alone. I.QNT was written
    // from an 8-bit picture and is told as 24-bit.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                  "A.VSP\tvsp\t16x4\tat 8,2\t4-bit\tbank 7\tno alpha",
                                  "B.VSP\tpms-legacy\t16x4\tat 8,2\t8-bit\tmask 0x00F0\tno alpha",
                                  "C.PMS\tpms\t16x4\tat 8,2\t8-bit\tmask 0x00F0\tno alpha",
                                  "D.PMS\tpms16\t3x2\tat 8,2\t16-bit\t-\talpha",
                                  "E.PNG\tpng\t3x2\tat 0,0\t32-bit\t-\talpha",
                                  "F.BMP\tbmp\t16x4\tat 0,0\t8-bit\t-\tno alpha",
                                  "H.QNT\tqnt\t3x2\tat 8,2\t24-bit\t-\talpha\tversion 1",
                                  "I.QNT\tqnt\t16x4\tat 0,0\t24-bit\t-\tno alpha\tversion 1",
                                  "J.PNG\tpng\t16x4\tat 8,2\t8-bit\t-\tno alpha",
                                  "K.QNT\tqnt\t2x1\tat 1,2\t24-bit\t-\tno alpha\tversion 0",
                              }));
    const auto errors = Lines(run.err);
    ASSERT_EQ(errors.size(), 2u) << run.err;
    EXPECT_EQ(
        errors[0],
        "tessaly-cli: error: G.TXT: not a picture of a known kind (PNG, BMP, PMS, VSP or QNT)");
    // rfind from position 0 tests for a prefix; the reason after the file name is left open.
    EXPECT_EQ(errors[1].rfind("tessaly-cli: error: NONE.PMS: ", 0), 0u) << errors[1];

    // No file at all is a usage error, code 2, apart from the code 1 of files that failed.
    const test::CliRun usage = RunCli({"info"}, dir.path());
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.out, "");
}

} // namespace
} // namespace tessaly
