// extract --manifest, edit, pack --manifest: the volumes come back byte for byte, and an edited
// picture changes exactly its own entry.
#include "archive/ArchiveReader.h"
#include "archive/ArchiveSetWriter.h"
#include "picture/PictureFile.h"
#include "picture/png/PngFile.h"
#include "support/CliRun.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <fmt/format.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::CliRun;
using test::FixturePath;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;
using ::testing::HasSubstr;

// Each of these goes through each conversion in the byte-for-byte test and in the test of the job
// counts, so a name added here is covered by both.
const char* const kFixtures[] = {"FIXA.ALD",  "FIXCG.DAT",  "FIXDISK.DAT",
                                 "FIXSA.ALD", "FIXKSA.ALD", "FIXQA.ALD"};

// The extraction flags of each way of converting.
struct Conversion {
    const char* name;
    std::vector<std::string> flags;
};
// "bmp" has no flags because it is what extract does with pictures by default. The names serve for
// failure traces.
const Conversion kConversions[] = {
    {"raw", {"--raw"}},
    {"bmp", {}},
    {"png", {"--image-format", "png"}},
};

// A copy of a fixture archive in `folder`, so a test may change it or set files beside it.
std::filesystem::path CopyFixture(const std::string& name, const std::filesystem::path& folder) {
    // The packed archive is compared with this copy, which stays in the temporary folder; the
    // shared fixture is never written to.
    const std::filesystem::path copy = folder / name;
    std::filesystem::copy_file(FixturePath("archives/" + name), copy);
    return copy;
}

// Extracts `archive` into folder/out with a manifest folder/out/manifest.json.
void ExtractWithManifest(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         const std::vector<std::string>& flags) {
    // "out" is relative, and RunCli is given `folder` to run in, so the manifest lands beside the
    // extracted files and messages name them as out/NAME.
    std::vector<std::string> args = {"extract", archive.string(), "-o",
                                     "out",     "--manifest",     "out/manifest.json"};
    args.insert(args.end(), flags.begin(), flags.end());
    const CliRun run = RunCli(args, folder);
    // A fatal check ends this helper and not the test that called it, so the test's next steps
    // still run and may fail as well. It also obliges the function to return void.
    ASSERT_EQ(run.exit_code, 0) << run.err;
}

CliRun Pack(const std::filesystem::path& folder) {
    // The volumes go to a folder of their own, so the originals stay in place to compare with. The
    // run is returned unchecked because several tests expect it to fail.
    return RunCli({"pack", "--manifest", "out/manifest.json", "-o", "packed"}, folder);
}

nlohmann::json ReadJson(const std::filesystem::path& path) {
    // Throws when the file is not JSON, which ends the test with an error.
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

void WriteJson(const std::filesystem::path& path, const nlohmann::json& json) {
    const std::string text = json.dump(1);
    test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

nlohmann::json& EntryNamed(nlohmann::json& manifest, const std::string& name) {
    // Gives a reference into the manifest, so an assignment to a field changes the manifest
    // itself. Use it at once: adding or removing entries may move the list. Of two entries with
    // the same name the first is given.
    for (nlohmann::json& entry : manifest["entries"])
        if (entry["name"] == name)
            return entry;
    throw std::runtime_error("no entry " + name);
}

// Every entry's bytes, in slot order.
std::vector<std::vector<std::uint8_t>> EntryBytes(const std::filesystem::path& archive) {
    // Position i of the result is slot i + 1 as long as the archive's slots have no gap, which the
    // tests that index it count on.
    TUnAld reader(archive);
    std::vector<std::vector<std::uint8_t>> out;
    for (const ArchiveEntry& entry : reader.Entries())
        out.push_back(reader.ReadEntry(entry));
    return out;
}

TEST(ManifestRoundTrip, EveryFixtureComesBackByteForByteInEveryConversion) {
    for (const char* fixture : kFixtures) {
        for (const Conversion& conversion : kConversions) {
            SCOPED_TRACE(std::string(fixture) + " " + conversion.name);
            TempDir dir;
            const std::filesystem::path archive = CopyFixture(fixture, dir.path());
            ExtractWithManifest(archive, dir.path(), conversion.flags);
            const CliRun run = Pack(dir.path());
            ASSERT_EQ(run.exit_code, 0) << run.err;
            // The whole file is compared, so headers, tables and padding must come back too, and
            // not the entries' data alone.
            EXPECT_EQ(ReadFileBytes(dir.path() / "packed" / fixture), ReadFileBytes(archive));
        }
    }
}

TEST(ManifestRoundTrip, ManifestRecordsTheSetAndEachEntrysFields) {
    TempDir dir;
    const std::filesystem::path archive = CopyFixture("FIXCG.DAT", dir.path());
    // PNG is asked for so that the entry's file, conversion and digest can be told apart from the
    // default BMP.
    ExtractWithManifest(archive, dir.path(), {"--image-format", "png"});
    const nlohmann::json manifest = ReadJson(dir.path() / "out/manifest.json");
    EXPECT_EQ(manifest["set"]["kind"], "cg-dat");
    ASSERT_EQ(manifest["set"]["volumes"].size(), 1u);
    // The DAT's link table names volume 6 (F, the first letter of its name).
    EXPECT_EQ(manifest["set"]["volumes"][0]["volume"], 6);
    // Volume paths are relative to the manifest's own folder, here out, so the archive one level
    // up begins with "../".
    EXPECT_EQ(manifest["set"]["volumes"][0]["file"], "../FIXCG.DAT");
    const nlohmann::json& second = manifest["entries"][1];
    EXPECT_EQ(second["link"], 2);
    EXPECT_EQ(second["slot"], 2);
    EXPECT_EQ(second["volume"], 6);
    EXPECT_EQ(second["file"], "CG0002.PNG");
    EXPECT_EQ(second["conversion"], "png");
    EXPECT_EQ(second["picture"]["kind"], "vsp");
    EXPECT_EQ(second["picture"]["x"], 16);
    EXPECT_EQ(second["picture"]["y"], 8);
    EXPECT_EQ(second["picture"]["bank"], 2);
    // The palette is one string of hex digits, 6 for each colour: a VSP's 16 colours make 96
    // characters.
    EXPECT_EQ(second["picture"]["palette"].get<std::string>().size(), 16u * 6);
    // Two digests with different subjects: sha256 is of the entry's bytes in the archive,
    // file_sha256 of the file that extraction wrote. They differ wherever a picture was converted.
    EXPECT_EQ(second["sha256"], test::Sha256Hex(EntryBytes(archive)[1]));
    EXPECT_EQ(second["file_sha256"], test::Sha256Hex(ReadFileBytes(dir.path() / "out/CG0002.PNG")));
    // The manifest has its own words for the kinds: "legacy-pms" and "pms8" here are "pms-legacy"
    // and "pms" in the info command's output.
    EXPECT_EQ(manifest["entries"][3]["picture"]["kind"], "legacy-pms");

    TempDir ald_dir;
    const std::filesystem::path ald = CopyFixture("FIXA.ALD", ald_dir.path());
    ExtractWithManifest(ald, ald_dir.path(), {});
    const nlohmann::json ald_manifest = ReadJson(ald_dir.path() / "out/manifest.json");
    const nlohmann::json& sjis = ald_manifest["entries"][15];
    EXPECT_EQ(sjis["name"], "ソフト表.PMS");
    // The name's bytes in code page 932: four characters of two bytes each (835c, 8374, 8367,
    // 955c) and then ".PMS". The first and the last character end in 5c, the byte of an ASCII
    // backslash, so code that looked at single bytes would cut this name like a path.
    EXPECT_EQ(sjis["name_cp932"], "835c83748367955c2e504d53");
    EXPECT_EQ(sjis["timestamp"], "1999-08-07T06:14:19Z");
    EXPECT_EQ(sjis["header_length"], 32);
    EXPECT_EQ(sjis["file"], "ソフト表.BMP");
    EXPECT_EQ(sjis["conversion"], "bmp");
    EXPECT_EQ(sjis["picture"]["kind"], "pms8");
    // 65535 is 0xFFFF; the manifest gives the mask as a number, while info prints it in
    // hexadecimal.
    EXPECT_EQ(sjis["picture"]["mask"], 65535);
    // Entry 14 is the text file MEMO.TXT: what has no conversion stays raw even when pictures
    // become BMP.
    EXPECT_EQ(ald_manifest["entries"][13]["conversion"], "raw");
    EXPECT_EQ(ald_manifest["entries"][3]["picture"]["alpha"], true);
}

// Channel values that RGB565 holds exactly: 5 bits widened, and 6 bits widened.
std::uint8_t Wide5(int v) {
    // The top bits are repeated in the free low bits, so the range is filled: 31 gives 248 | 7 =
    // 255 and 3 gives 24 | 0 = 24. Cutting the result back to 5 bits returns v, so such a value
    // survives RGB565 without loss.
    return static_cast<std::uint8_t>((v & 31) << 3 | (v & 31) >> 2);
}
std::uint8_t Wide6(int v) {
    // The same for 6 bits: 63 gives 252 | 3 = 255 and 49 gives 196 | 3 = 199.
    return static_cast<std::uint8_t>((v & 63) << 2 | (v & 63) >> 4);
}

// Changes one pixel block of a picture to other colours of its own palette (or, for a
// truecolour picture, to other colours it can hold), and gives the edited picture.
Bitmap EditPicture(const std::filesystem::path& png) {
    // The position is read along with the picture and written back with it, so the pixels are the
    // one thing the edit changes.
    PngOffset offset;
    Bitmap bitmap = ReadPng(ReadFileBytes(png), &offset);
    // The block is at most 8 x 4 pixels and is clipped to a smaller picture, so no write goes past
    // a row or the last line.
    for (int y = 0; y < std::min(4, bitmap.height); ++y)
        for (int x = 0; x < std::min(8, bitmap.width); ++x) {
            std::uint8_t* pixel = bitmap.row(y) + x * bitmap.bytes_per_pixel();
            // The result is from 0 to 15, which a VSP's 16 colours allow. It always differs from
            // the old index: 1 + x is from 1 to 8, never a multiple of 16. For example, index 15
            // at x = 0 becomes 0 and index 3 at x = 2 becomes 6.
            if (bitmap.bits == 8)
                pixel[0] = static_cast<std::uint8_t>((pixel[0] + 1 + x) % 16);
            else {
                // Blue, green, red, in that order. The arguments stay inside their ranges (blue at
                // most 7 * 3 + 3 = 24, green at most 49, red from 24 to 31), so nothing wraps. A
                // fourth byte, the alpha of a 32-bit picture, is left as it was.
                pixel[0] = Wide5(x * 3 + y);
                pixel[1] = Wide6(x * 7);
                pixel[2] = Wide5(31 - x);
            }
        }
    test::WriteFileBytes(png, PngFromBitmap(bitmap, offset));
    return bitmap;
}

TEST(ManifestRoundTrip, AnEditedPictureChangesExactlyItsOwnEntry) {
    struct Case {
        const char* archive;
        // Also the link number in these fixtures' messages; the vectors of entry bytes are indexed
        // with slot - 1.
        int slot; // from 1
        const char* file;
    };
    const Case cases[] = {
        {"FIXA.ALD", 1, "RAMP48.PNG"},  // 8-bit PMS
        {"FIXA.ALD", 4, "HUEA24.PNG"},  // 16-bit PMS with alpha
        {"FIXA.ALD", 5, "BLOCK40.PNG"}, // VSP
        {"FIXCG.DAT", 2, "CG0002.PNG"}, // VSP with a position and bank 2
        {"FIXCG.DAT", 4, "CG0004.PNG"}, // legacy PMS with a position
        {"FIXQA.ALD", 2, "BAND.PNG"},   // QNT with a position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.file);
        TempDir dir;
        const std::filesystem::path archive = CopyFixture(c.archive, dir.path());
        // The file names in the cases end in .PNG, and EditPicture reads nothing else, so the
        // conversion has to be this one.
        ExtractWithManifest(archive, dir.path(), {"--image-format", "png"});
        const Bitmap edited = EditPicture(dir.path() / "out" / c.file);
        const CliRun run = Pack(dir.path());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The text begins after the count of unchanged entries, which differs from archive to
        // archive, and pins the count of encoded ones to 1.
        EXPECT_THAT(run.err, HasSubstr(" with their original bytes, 1 picture encoded back\n"));

        const auto before = EntryBytes(archive);
        const auto after = EntryBytes(dir.path() / "packed" / c.archive);
        ASSERT_EQ(after.size(), before.size());
        // Both directions in one check: the edited slot must differ, and any other slot must not.
        // The equal sizes asserted above keep the index valid for both.
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i] != before[i], static_cast<int>(i) + 1 == c.slot) << "slot " << i + 1;

        const PictureFile original = ReadPictureFile(before[c.slot - 1]);
        const PictureFile packed = ReadPictureFile(after[c.slot - 1]);
        // These facts of the original entry must outlive the encoding, whatever the edited PNG
        // itself can hold of them.
        EXPECT_EQ(packed.info.format, original.info.format);
        EXPECT_EQ(packed.info.x, original.info.x);
        EXPECT_EQ(packed.info.y, original.info.y);
        EXPECT_EQ(packed.info.bank, original.info.bank);
        EXPECT_EQ(packed.info.mask, original.info.mask);
        EXPECT_EQ(packed.info.has_alpha, original.info.has_alpha);
        // An indexed picture must keep its very indexes and its palette, not just look the same. A
        // truecolour one is compared as RGBA, so the layout in which each bitmap stores its pixels
        // does not matter.
        if (edited.bits == 8) {
            EXPECT_EQ(packed.bitmap.pixels, edited.pixels);
            EXPECT_EQ(packed.bitmap.palette, original.bitmap.palette);
        } else {
            EXPECT_EQ(test::BitmapRgba(packed.bitmap), test::BitmapRgba(edited));
        }
    }
}

TEST(ManifestRoundTrip, ATruecolourEditMapsEachColourToTheFirstIndexOfThePalette) {
    TempDir dir;
    const std::filesystem::path archive = CopyFixture("FIXA.ALD", dir.path());
    ExtractWithManifest(archive, dir.path(), {"--image-format", "png"});
    // The picture saved as RGB, as an editor does that drops the palette, with one pixel
    // changed to the colour of index 7.
    const std::filesystem::path png = dir.path() / "out/ANIM2.PNG";
    const Bitmap indexed = ReadPng(ReadFileBytes(png));
    Bitmap rgb;
    rgb.reset(indexed.width, indexed.height, 24);
    for (int y = 0; y < indexed.height; ++y)
        for (int x = 0; x < indexed.width; ++x) {
            // Each index is replaced by its colour, so the PNG written below has no palette and
            // pack has to find the indexes again.
            const PaletteEntry p = indexed.palette[indexed.row(y)[x]];
            std::uint8_t* out = rgb.row(y) + 3 * x;
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
        }
    const PaletteEntry seven = indexed.palette[7];
    // The pixel at x = 5, y = 3, at 3 bytes a pixel: bytes 15 to 17 of the row, in the order blue,
    // green, red.
    rgb.row(3)[3 * 5] = seven.b;
    rgb.row(3)[3 * 5 + 1] = seven.g;
    rgb.row(3)[3 * 5 + 2] = seven.r;
    test::WriteFileBytes(png, PngFromBitmap(rgb));
    const CliRun run = Pack(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;

    TUnAld packed(dir.path() / "packed/FIXA.ALD");
    // ANIM2 is the ninth entry of the archive, position 8 here.
    const PictureFile picture = ReadPictureFile(packed.ReadEntry(packed.Entries()[8]));
    // The other pixels are expected back with their old indexes, which holds as long as each of
    // those is itself the first index of its colour.
    Bitmap want = indexed;
    // The first index of the palette that holds the colour.
    int first = 0;
    // Ends at index 7 at the latest, since the colour was taken from there. It stops earlier when
    // a lower index holds the same colour, and that lower index is then the one expected.
    while (!(indexed.palette[first] == seven))
        ++first;
    want.row(3)[5] = static_cast<std::uint8_t>(first);
    EXPECT_EQ(picture.bitmap.pixels, want.pixels);
    EXPECT_EQ(picture.bitmap.palette, indexed.palette);
}

TEST(ManifestRoundTrip, EditsThatCannotGoBackAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        const char* archive;
        std::vector<std::string> flags;
        // Gets the folder of extracted files and does the damage there, between extraction and
        // packing.
        std::function<void(const std::filesystem::path& out)> edit;
        std::string message;
    };
    // Despite its name it changes three neighbouring pixels, from x,y to x + 2,y, so x + 2 must
    // lie inside the picture. It also saves the picture as RGB, without a palette, which makes
    // pack look up each colour.
    const auto set_pixel = [](const std::filesystem::path& png, int x, int y, std::uint8_t r,
                              std::uint8_t g, std::uint8_t b) {
        PngOffset offset;
        const Bitmap indexed = ReadPng(ReadFileBytes(png), &offset);
        Bitmap rgb;
        rgb.reset(indexed.width, indexed.height, 24);
        for (int yy = 0; yy < indexed.height; ++yy)
            for (int xx = 0; xx < indexed.width; ++xx) {
                const PaletteEntry p = indexed.palette[indexed.row(yy)[xx]];
                std::uint8_t* out = rgb.row(yy) + 3 * xx;
                out[0] = p.b;
                out[1] = p.g;
                out[2] = p.r;
            }
        // Three pixels, so the message has to count them and name the first one, and cannot just
        // stop at it.
        for (int k = 0; k < 3; ++k) {
            std::uint8_t* out = rgb.row(y) + 3 * (x + k);
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
        test::WriteFileBytes(png, PngFromBitmap(rgb, offset));
    };
    // Each message is a part of the error text that begins with the link number and entry name.
    // The first case sets red 1, green 2, blue 3 at 4,2, which the message gives as #010203.
    const Case cases[] = {
        {"colour not in the palette",
         "FIXA.ALD",
         {"--image-format", "png"},
         [&](const std::filesystem::path& out) { set_pixel(out / "ANIM1.PNG", 4, 2, 1, 2, 3); },
         "link 8 (ANIM1.PMS): out/ANIM1.PNG cannot be written back as pms8: 3 pixels have a "
         "colour that the recorded palette does not hold (the first at 4,2: #010203)"},
        {"VSP width",
         "FIXA.ALD",
         {"--image-format", "png"},
         [](const std::filesystem::path& out) {
             // A picture 4 pixels wider with the old palette. Its old pixels are not copied, since
             // the size alone must be refused; the message is checked up to its colon and the
             // reason after it is left open.
             const Bitmap bitmap = ReadPng(ReadFileBytes(out / "BLOCK40.PNG"));
             Bitmap wider;
             wider.reset(bitmap.width + 4, bitmap.height, 8);
             wider.palette = bitmap.palette;
             test::WriteFileBytes(out / "BLOCK40.PNG", PngFromBitmap(wider));
         },
         "link 5 (BLOCK40.VSP): out/BLOCK40.PNG cannot be written back as vsp:"},
        {"changed scenario text",
         "FIXSA.ALD",
         {},
         [](const std::filesystem::path& out) {
             // One byte more is enough: any change of the text counts, because there is no way
             // back from it.
             std::vector<std::uint8_t> text = ReadFileBytes(out / "FXMAIN.TXT");
             text.push_back('x');
             test::WriteFileBytes(out / "FXMAIN.TXT", text);
         },
         "link 1 (FXMAIN.SCO): out/FXMAIN.TXT was changed: scenario text is not turned back "
         "into a scenario file"},
        {"missing file",
         "FIXA.ALD",
         {"--raw"},
         [](const std::filesystem::path& out) { std::filesystem::remove(out / "MEMO.TXT"); },
         "link 14 (MEMO.TXT): the file out/MEMO.TXT is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path archive = CopyFixture(c.archive, dir.path());
        ExtractWithManifest(archive, dir.path(), c.flags);
        c.edit(dir.path() / "out");
        const CliRun run = Pack(dir.path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_THAT(run.err, HasSubstr("refused; nothing written"));
        // The edit is found before the volume is made: an output file holding just the good
        // entries would look complete.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "packed" / c.archive));
    }
}

TEST(ManifestRoundTrip, ManyRefusalsAreToldInLinkOrder) {
    // Every file gone: each entry is refused, however many threads look at them.
    for (const Conversion& conversion : kConversions) {
        SCOPED_TRACE(conversion.name);
        TempDir dir;
        const std::filesystem::path archive = CopyFixture("FIXA.ALD", dir.path());
        ExtractWithManifest(archive, dir.path(), conversion.flags);
        // Read before the files go, as the list of what to delete and of the messages to expect,
        // in the manifest's order.
        const nlohmann::json manifest = ReadJson(dir.path() / "out/manifest.json");
        for (const nlohmann::json& entry : manifest["entries"])
            std::filesystem::remove(dir.path() / "out" / entry["file"].get<std::string>());
        const CliRun run = Pack(dir.path());
        EXPECT_EQ(run.exit_code, 1);
        // The search for each line starts where the last one ended. A line told too early would
        // lie before `at` and not be found, so this loop checks the order as well as the presence.
        std::size_t at = 0;
        for (const nlohmann::json& entry : manifest["entries"]) {
            const std::string line =
                fmt::format("link {} ({}): the file out/{} is missing", entry["link"].get<int>(),
                            entry["name"].get<std::string>(), entry["file"].get<std::string>());
            const std::size_t found = run.err.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << run.err;
            at = found + line.size();
        }
        EXPECT_THAT(run.err,
                    HasSubstr(fmt::format("{} of {} entries refused; nothing written",
                                          manifest["entries"].size(), manifest["entries"].size())));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "packed/FIXA.ALD"));
    }
}

TEST(ManifestRoundTrip, BadManifestRecordsNameTheRecordAndTheField) {
    struct Case {
        const char* name;
        // Changes the manifest in memory; it may also replace the whole of it with a string, which
        // the loop below treats apart.
        std::function<void(nlohmann::json&)> edit;
        std::string message;
    };
    // Positions in "entries" count from 0, so entries[2] is link 3. A record without a usable link
    // is named by its place instead, counted from 1: entries[4] without a link is "entry 5 of the
    // list". A link given twice is named by the repeated number, not by the record's old one.
    const Case cases[] = {
        {"volume not in the set", [](nlohmann::json& m) { m["entries"][2]["volume"] = 9; },
         "link 3: field \"volume\": 9 is no volume of the set"},
        {"link twice", [](nlohmann::json& m) { m["entries"][3]["link"] = 1; },
         "link 1: field \"link\": link 1 is given twice"},
        {"link missing", [](nlohmann::json& m) { m["entries"][4].erase("link"); },
         "entry 5 of the list: field \"link\": missing"},
        {"link not a number", [](nlohmann::json& m) { m["entries"][0]["link"] = "one"; },
         "entry 1 of the list: field \"link\": \"one\" is no whole number"},
        {"bad time stamp", [](nlohmann::json& m) { m["entries"][1]["timestamp"] = "yesterday"; },
         "link 2 (ODD33.PMS): field \"timestamp\": \"yesterday\" is no UTC time"},
        {"name without code page 932",
         [](nlohmann::json& m) { m["entries"][1]["name"] = "\xF0\x9F\x98\x80.PMS"; },
         "link 2: field \"name\": \"\xF0\x9F\x98\x80.PMS\" has no code-page-932 form"},
        {"unknown conversion", [](nlohmann::json& m) { m["entries"][0]["conversion"] = "gif"; },
         "link 1 (RAMP48.PMS): field \"conversion\": \"gif\" is none of raw, bmp, png, text"},
        {"picture without palette",
         [](nlohmann::json& m) { m["entries"][0]["picture"].erase("palette"); },
         "link 1 (RAMP48.PMS): field \"picture.palette\": missing"},
        {"short palette",
         [](nlohmann::json& m) { m["entries"][0]["picture"]["palette"] = "ff0000"; },
         "link 1 (RAMP48.PMS): field \"picture.palette\": is not 256 colours"},
        {"VSP bank out of range",
         [](nlohmann::json& m) { m["entries"][4]["picture"]["bank"] = 16; },
         "link 5 (BLOCK40.VSP): field \"picture.bank\": 16 is not from 0 to 15"},
        {"unknown set kind", [](nlohmann::json& m) { m["set"]["kind"] = "zip"; },
         "set: field \"kind\": \"zip\" is none of ald, cg-dat, disk-dat"},
        {"not JSON", [](nlohmann::json& m) { m = "{"; }, "not a manifest"},
    };
    TempDir dir;
    const std::filesystem::path archive = CopyFixture("FIXA.ALD", dir.path());
    ExtractWithManifest(archive, dir.path(), {});
    // Extracted once for all cases; each then edits its own copy, so one case's damage does not
    // reach the next.
    const nlohmann::json good = ReadJson(dir.path() / "out/manifest.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json manifest = good;
        c.edit(manifest);
        // The string stands for the raw text of the file. WriteJson would put it in quotes and so
        // make valid JSON of it, which is not what the case is about.
        if (manifest.is_string()) {
            const std::string text = manifest.get<std::string>();
            test::WriteFileBytes(dir.path() / "out/manifest.json",
                                 std::vector<std::uint8_t>(text.begin(), text.end()));
        } else {
            WriteJson(dir.path() / "out/manifest.json", manifest);
        }
        const CliRun run = Pack(dir.path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_THAT(run.err, HasSubstr("out/manifest.json: " + c.message));
        // The folder is shared by the cases, so an archive written by any of them would be seen
        // here and in the cases after it.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "packed/FIXA.ALD"));
    }
}

TEST(ManifestRoundTrip, HandEditsOfNamesTimeStampsAndEntriesArePacked) {
    TempDir dir;
    const std::filesystem::path archive = CopyFixture("FIXA.ALD", dir.path());
    ExtractWithManifest(archive, dir.path(), {});
    nlohmann::json manifest = ReadJson(dir.path() / "out/manifest.json");
    // Only the name in the manifest changes; the extracted file keeps its old one, and the entry
    // still finds its data through "file".
    EntryNamed(manifest, "MEMO.TXT")["name"] = "メモ.TXT";
    EntryNamed(manifest, "VOID.TXT")["timestamp"] = "2001-02-03T04:05:06.5Z";
    // The last entry removed, and a new one added after the rest.
    nlohmann::json added = {{"link", 18},          {"volume", 1},
                            {"name", "ADDED.TXT"}, {"file", "added.txt"},
                            {"conversion", "raw"}, {"timestamp", "2020-01-01T00:00:00Z"}};
    manifest["entries"].erase(manifest["entries"].size() - 1);
    manifest["entries"].push_back(added);
    test::WriteFileBytes(dir.path() / "out/added.txt", {'n', 'e', 'w'});
    WriteJson(dir.path() / "out/manifest.json", manifest);

    const CliRun run = Pack(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    TUnAld original(archive);
    TUnAld packed(dir.path() / "packed/FIXA.ALD");
    ASSERT_EQ(packed.Count(), 18);
    // The name is stored in code page 932: the two characters are 83 81 and 83 82. The check after
    // it shows that renaming left the data alone.
    EXPECT_EQ(packed.Entries()[13].name, "\x83\x81\x83\x82.TXT");
    EXPECT_EQ(packed.ReadEntry(packed.Entries()[13]), original.ReadEntry(original.Entries()[13]));
    // A count of 100-nanosecond steps since 1601: the time is 12,625,646,706.5 seconds after that
    // start, times 10,000,000. The half second must survive, so a parser that keeps whole seconds
    // would give a number ending in 60000000 and fail.
    EXPECT_EQ(packed.Entries()[14].time_stamp, 126256467065000000u);
    EXPECT_EQ(packed.Entries()[17].name, "ADDED.TXT");
    EXPECT_EQ(packed.ReadEntry(packed.Entries()[17]), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    // Slots 1 to 13 were not touched by hand, so name, time stamp and data must all be as before.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(packed.Entries()[i].name, original.Entries()[i].name);
        EXPECT_EQ(packed.Entries()[i].time_stamp, original.Entries()[i].time_stamp);
        EXPECT_EQ(packed.ReadEntry(packed.Entries()[i]), original.ReadEntry(original.Entries()[i]));
    }
}

TEST(ManifestRoundTrip, CommandLineMisuseIsAUsageError) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Each case breaks one rule about which arguments go together. They are usage errors, code 2,
    // told before any archive is written.
    const Case cases[] = {
        {"extract entries with a manifest",
         {"extract", "FIXA.ALD", "1", "--manifest", "m.json"},
         "--manifest takes no ENTRY"},
        // A second volume is found beside the first, not taken for an entry name.
        {"extract two archives with a manifest",
         {"extract", "FIXA.ALD", "FIXSA.ALD", "--manifest", "m.json"},
         "--manifest takes one ARCHIVE: the other volumes of its set are found beside it"},
        // Packing finds the volumes by their names again: a renamed one is refused at once.
        {"extract --kind with a manifest",
         {"extract", "FIXA.ALD", "--kind", "ald", "--manifest", "m.json"},
         "--kind does not apply to --manifest"},
        {"pack manifest with files",
         {"pack", "X.ALD", "a.txt", "--manifest", "m.json", "-o", "d"},
         "--manifest takes no OUTPUT or FILE"},
        {"pack manifest without folder",
         {"pack", "--manifest", "m.json"},
         "--manifest needs -o DIR"},
        {"pack folder without manifest",
         {"pack", "X.ALD", "a.txt", "-o", "d"},
         "-o applies to --manifest only"},
        {"pack without anything", {"pack"}, "OUTPUT is required"},
    };
    TempDir dir;
    // FIXA.ALD and a.txt really exist, so the cases that use them cannot fail merely for want of a
    // file.
    CopyFixture("FIXA.ALD", dir.path());
    test::WriteFileBytes(dir.path() / "a.txt", {'a'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // Also after the pack cases: no case here may create the manifest it names.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "m.json"));
    }
}

// A set written by the project's own set writer: each link number's volume, and a picture or a
// text for it.
struct SetCase {
    const char* name;
    ArchiveLayout layout;
    // The place in this list fixes the volume number: WriteSet gives the file at position i the
    // number i + 1.
    std::vector<std::string> volume_files;           // volume 1, 2, …
    // Ascending by link, since the test of whole sets compares this list with the manifest's
    // entries place by place.
    std::vector<std::pair<std::int32_t, int>> links; // link number, volume
};

// Odd links hold pictures, even ones text; a CG archive holds pictures alone.
std::vector<std::uint8_t> SetEntryData(std::int32_t link, ArchiveLayout layout) {
    // The data depends on nothing but the link number, so a set is the same each time it is
    // written. Widths vary too: link 1 gives 24, link 2 gives 32 and link 3 gives 16.
    if (link % 2 == 1 || layout == ArchiveLayout::Dat) {
        const Bitmap picture = test::Draw8(16 + 8 * (link % 3), 10, [link](int x, int y) {
            // The factor `link` gives the pictures different patterns; the remainder keeps the
            // indexes from 0 to 39.
            return static_cast<std::uint8_t>((x * link + y) % 40);
        });
        return WritePictureFile(picture, PictureFormat::Pms);
    }
    const std::string text = "text of link " + std::to_string(link);
    return {text.begin(), text.end()};
}

void WriteSet(const SetCase& c, const std::filesystem::path& folder) {
    std::vector<SetVolumeTarget> volumes;
    // The targets are numbered from 1, to match the volume numbers in `links`.
    for (std::size_t i = 0; i < c.volume_files.size(); ++i)
        volumes.push_back({static_cast<int>(i) + 1, folder / c.volume_files[i]});
    std::vector<SetEntryToWrite> entries;
    for (const auto& [link, volume] : c.links) {
        SetEntryToWrite entry;
        entry.link = link;
        entry.volume = volume;
        // Three digits, so link 9 is L009.PMS, a name that a later test spells out.
        entry.name = fmt::format("L{:03}.{}", link, link % 2 == 1 ? "PMS" : "TXT");
        // Each link's time is 37 seconds after that of the link before it (370,000,000 steps of
        // 100 nanoseconds). An entry packed with another one's time stamp therefore changes the
        // volume's bytes.
        entry.filetime = 125784795040000000 + static_cast<std::uint64_t>(link) * 370000000;
        entry.data = SetEntryData(link, c.layout);
        // Rounds up to whole blocks of 256 bytes: 1 becomes 256, 256 stays and 257 becomes 512.
        // The added bytes are zeros.
        if (c.layout == ArchiveLayout::Dat)
            entry.data.resize((entry.data.size() + 255) / 256 * 256); // as a DAT reads back
        entries.push_back(std::move(entry));
    }
    WriteArchiveSet(c.layout, volumes, entries);
}

// Two tests take kSets[1] by its position and rely on its three volumes, so new sets belong at the
// end.
const SetCase kSets[] = {
    {"two ALD volumes",
     ArchiveLayout::Ald,
     {"GAMEA.ALD", "GAMEB.ALD"},
     {{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 2}}},
    {"three ALD volumes, links with gaps",
     ArchiveLayout::Ald,
     {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"},
     {{1, 1}, {3, 2}, {4, 3}, {7, 1}, {9, 3}, {10, 2}}},
    // A DAT's made names follow the pointer slot, the same in both volumes.
    {"DAT set with a gap",
     ArchiveLayout::Dat,
     {"ACG.DAT", "BCG.DAT"},
     {{1, 1}, {2, 2}, {3, 2}, {5, 1}}},
};

TEST(ManifestRoundTrip, SetsOfSeveralVolumesComeBackByteForByte) {
    for (const SetCase& c : kSets) {
        for (const Conversion& conversion : kConversions) {
            SCOPED_TRACE(std::string(c.name) + " " + conversion.name);
            TempDir dir;
            WriteSet(c, dir.path());
            // The A volume given alone: its link table names the others, found beside it.
            ExtractWithManifest(dir.path() / c.volume_files[0], dir.path(), conversion.flags);
            const nlohmann::json manifest = ReadJson(dir.path() / "out/manifest.json");
            // Shows that the other volumes were found: without them the list would hold just the
            // one named on the command line.
            ASSERT_EQ(manifest["set"]["volumes"].size(), c.volume_files.size());
            ASSERT_EQ(manifest["entries"].size(), c.links.size());
            // The entries come in link order across the volumes, not one volume after the other:
            // in the second set, links 1, 3 and 4 lie in volumes 1, 2 and 3.
            for (std::size_t i = 0; i < c.links.size(); ++i) {
                EXPECT_EQ(manifest["entries"][i]["link"], c.links[i].first);
                EXPECT_EQ(manifest["entries"][i]["volume"], c.links[i].second);
            }
            const CliRun run = Pack(dir.path());
            ASSERT_EQ(run.exit_code, 0) << run.err;
            // The names of the packed files are those of the originals, and each volume is
            // compared whole.
            for (const std::string& volume : c.volume_files)
                EXPECT_EQ(ReadFileBytes(dir.path() / "packed" / volume),
                          ReadFileBytes(dir.path() / volume))
                    << volume;
        }
    }
}

TEST(ManifestRoundTrip, AnEditInOneVolumeOfASetLeavesTheOtherVolumesAsTheyWere) {
    const SetCase& c = kSets[1];
    TempDir dir;
    WriteSet(c, dir.path());
    ExtractWithManifest(dir.path() / "GAMEA.ALD", dir.path(), {"--image-format", "png"});
    // Link 9 is the second entry of volume C.
    const Bitmap edited = EditPicture(dir.path() / "out/GAMEC/L009.PNG");
    const CliRun run = Pack(dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* volume : {"GAMEA.ALD", "GAMEB.ALD"})
        EXPECT_EQ(ReadFileBytes(dir.path() / "packed" / volume), ReadFileBytes(dir.path() / volume))
            << volume;
    const auto before = EntryBytes(dir.path() / "GAMEC.ALD");
    const auto after = EntryBytes(dir.path() / "packed/GAMEC.ALD");
    // Volume C holds link 4, a text, and link 9, the edited picture, so the first entry must be
    // equal and the second must hold the new pixels.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    const PictureFile picture = ReadPictureFile(after[1]);
    EXPECT_EQ(picture.bitmap.pixels, edited.pixels);
    EXPECT_EQ(picture.bitmap.palette, ReadPictureFile(before[1]).bitmap.palette);
    // The link table of every volume still names link 9 in volume 3, slot 2.
    TUnAld packed_a(dir.path() / "packed/GAMEA.ALD");
    const std::vector<LinkRecord> links = packed_a.ReadLinkTable();
    // The record of link k is at position k - 1, so link 9 needs at least nine records. The links
    // of this set have gaps, and these must keep their places in the table for the count to be
    // right.
    ASSERT_GE(links.size(), 9u);
    EXPECT_EQ(links[8], (LinkRecord{3, 2}));
}

// Every file under `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const std::filesystem::path& folder) {
    // A map, so that two folders compare equal whatever order the file system lists them in. The
    // relative paths leave out the folder's own name, which differs between the runs compared.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[item.path().lexically_relative(folder).generic_string()] =
                ReadFileBytes(item.path());
    return files;
}

// Each entry's digests in the manifest `out/manifest.json` against the entry's bytes read from
// its volume and the extracted file read from disk.
void ExpectDigestsOfWhatIsOnDisk(const std::filesystem::path& out) {
    const nlohmann::json manifest = ReadJson(out / "manifest.json");
    std::map<int, std::vector<std::vector<std::uint8_t>>> volumes;
    // The recorded paths are relative to the manifest, so they are joined to its folder. Each
    // volume is read once and kept by its number, which need not start at 1.
    for (const nlohmann::json& volume : manifest["set"]["volumes"])
        volumes[volume["volume"].get<int>()] = EntryBytes(out / volume["file"].get<std::string>());
    for (const nlohmann::json& entry : manifest["entries"]) {
        SCOPED_TRACE(entry["file"].get<std::string>());
        // at() throws for a volume or a slot that does not exist, so a wrong number in the
        // manifest ends the test and does not read something else.
        const auto& slots = volumes.at(entry["volume"].get<int>());
        // Slots count from 1, and the position holds as long as a volume's slots have no gap.
        EXPECT_EQ(entry["sha256"], test::Sha256Hex(slots.at(entry["slot"].get<std::size_t>() - 1)));
        EXPECT_EQ(entry["file_sha256"],
                  test::Sha256Hex(ReadFileBytes(out / entry["file"].get<std::string>())));
    }
}

TEST(ManifestRoundTrip, TheManifestFilesAndMessagesAreTheSameWhateverTheJobs) {
    struct Source {
        std::string name;
        std::function<std::filesystem::path(const std::filesystem::path&)> make; // the A volume
    };
    // Single fixtures and written sets go through one loop; `make` puts the archive into a fresh
    // folder and gives the volume to name on the command line.
    std::vector<Source> sources;
    for (const char* fixture : kFixtures)
        sources.push_back({fixture, [fixture](const std::filesystem::path& folder) {
                               return CopyFixture(fixture, folder);
                           }});
    // The lambda may hold c by reference because it refers to an element of kSets, which lives as
    // long as the program.
    for (const SetCase& c : kSets)
        sources.push_back({c.name, [&c](const std::filesystem::path& folder) {
                               WriteSet(c, folder);
                               return folder / c.volume_files[0];
                           }});
    for (const Source& source : sources) {
        for (const Conversion& conversion : kConversions) {
            SCOPED_TRACE(source.name + " " + conversion.name);
            TempDir dir;
            const std::filesystem::path archive = source.make(dir.path());
            std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> files;
            std::map<std::string, std::string> messages;
            // Both runs read the same archive and write to folders of their own, out1 and out8, so
            // neither meets the files of the other.
            for (const std::string jobs : {"1", "8"}) {
                const std::string out = "out" + jobs;
                std::vector<std::string> args = {"extract",    archive.string(),       "-o", out,
                                                 "--manifest", out + "/manifest.json", "-j", jobs};
                args.insert(args.end(), conversion.flags.begin(), conversion.flags.end());
                const CliRun run = RunCli(args, dir.path());
                ASSERT_EQ(run.exit_code, 0) << run.err;
                files[jobs] = FilesUnder(dir.path() / out);
                // The messages name the folder.
                std::string err = run.err;
                // Each pass takes one mention of the folder away, and "OUT" does not contain the
                // searched name, so the loop comes to an end.
                for (std::size_t at; (at = err.find(out)) != std::string::npos;)
                    err.replace(at, out.size(), "OUT");
                messages[jobs] = err;
                // Equal results could still be equally wrong, so each run's digests are also
                // checked against the bytes on disk.
                ExpectDigestsOfWhatIsOnDisk(dir.path() / out);
            }
            // More than the manifest alone, or the comparison below would prove little.
            EXPECT_GT(files["1"].size(), 1u);
            // The manifest is among these files, so its text must not depend on the folder's name
            // or on the order in which the threads finish. A plain truth check keeps a failure
            // from printing the bytes of all files.
            EXPECT_TRUE(files["1"] == files["8"]);
            EXPECT_EQ(messages["1"], messages["8"]);
        }
    }
}

TEST(ManifestRoundTrip, ASetWithAVolumeMissingGetsNoManifest) {
    TempDir dir;
    WriteSet(kSets[1], dir.path());
    // The file goes, but the link table of volume A still names volume 3, and that is how the gap
    // is noticed.
    std::filesystem::remove(dir.path() / "GAMEC.ALD");
    const CliRun run = RunCli({"extract", (dir.path() / "GAMEA.ALD").string(), "-o", "out",
                               "--manifest", "out/manifest.json"},
                              dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("GAMEA.ALD: its link table names volume 3, not found beside "
                                   "it; the manifest needs every volume of the set"));
    // A manifest without volume C would describe a set that cannot be packed whole, so none may be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/manifest.json"));
}

} // namespace
} // namespace tessaly
