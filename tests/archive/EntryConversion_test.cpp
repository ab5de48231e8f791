// Converting and extracting entries: pictures to BMP, scenario files to text, and the choices,
// refusals and overwrite questions of ExtractEntry.
#include "archive/ArchiveReader.h"
#include "base/Error.h"
#include "picture/png/PngFile.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::ManifestEntryBytes;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Entry 1 of this fixture becomes pms8_, so the reference picture 001_RAMP48.png fits whatever the
// tests convert from that data, under whichever entry name.
const std::string kFixA = "archives/FIXA.ALD";
// Every conversion chosen, no plug-in.
const ExtractOptions kConvertAll{.pms_to_bmp = true, .vsp_to_bmp = true, .sco_to_txt = true};

// The characters are copied as they are, without a closing zero and without a change of encoding,
// so the result compares directly with the bytes of a file.
std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// The scenario text as the text file holds it: each line ended by CR LF.
std::vector<std::uint8_t> CrLfText(const std::vector<std::uint8_t>& sco) {
    // ScoToText gives the lines in code page 932, which is why the UTF-8 tests pass each one
    // through Cp932ToUtf8. Here the bytes are joined unchanged.
    std::vector<std::string> lines;
    ScoToText(lines, sco);
    std::string text;
    // The last line gets its CR LF too, and a scenario without lines would give an empty text.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return Text(text);
}

// Both files are brought to RGBA before they are compared, so a 24-bit BMP and a PNG of the same
// picture count as equal. The first argument may be a PNG as well. The pixels go through
// EXPECT_TRUE, so a mismatch prints the two paths and not the pixel data.
void ExpectSamePicture(const std::filesystem::path& bmp, const std::filesystem::path& png) {
    const test::RgbaImage got = test::LoadImageRgba(bmp);
    const test::RgbaImage want = test::LoadPngRgba(png);
    EXPECT_EQ(got.width, want.width) << bmp;
    EXPECT_EQ(got.height, want.height) << bmp;
    EXPECT_TRUE(got.rgba == want.rgba) << bmp << " differs from " << png;
}

// An archive of one entry of each kind the extraction tells apart.
class ExtractEntryTest : public ::testing::Test {
protected:
    // Builds the archive anew for each test. The output folder has to be created here because
    // ExtractEntry does not make it: a folder that is not there gives NoFolder.
    void SetUp() override {
        pms8_ = ManifestEntryBytes(kFixA, 1);  // RAMP48.PMS, 8 bits
        pms16_ = ManifestEntryBytes(kFixA, 3); // HUE24.PMS, 16 bits
        vsp_ = ManifestEntryBytes(kFixA, 5);   // BLOCK40.VSP
        wav_ = ManifestEntryBytes(kFixA, 12);
        sco_ = ManifestEntryBytes("archives/FIXSA.ALD", 1);
        // The position in this list is the entry number k used throughout the tests, counted from
        // 1, so a new entry belongs at the end. The same 8-bit PMS data stands under four names
        // (1, 7, 10 and 12), so differing outcomes among these come from the name or the options
        // and not from the data.
        const std::vector<test::AldEntry> entries = {
            {"CG01.PMS", pms8_},             // 1
            {"HUE16.PMS", pms16_},           // 2
            {"A.VSP", vsp_},                 // 3
            {"MAKEFILE", Text("all:\n")},    // 4
            {"S1.SCO", sco_},                // 5
            {"BGM.WAV", wav_},               // 6
            {"..\\X.PMS", pms8_},            // 7
            {"", Text("nameless")},          // 8
            {"NOTPMS.PMS", Text("garbage")}, // 9
            {"P8.VSP", pms8_},               // 10: an 8-bit PMS under a VSP name
            {"C:X.SCO", sco_},               // 11
            {"sub/low.pms", pms8_},          // 12
        };
        // The archive lies beside the output folder, not in it, so OutputFiles does not list it.
        archive_path_ = dir_.path() / "TEST.ALD";
        WriteFileBytes(archive_path_, test::BuildAld(entries));
        out_ = dir_.path() / "out";
        std::filesystem::create_directory(out_);
    }

    // Gives bare names, so a test can compare the folder's whole content with a list and notice an
    // extra file as well as a lacking one.
    std::vector<std::filesystem::path> OutputFiles() const {
        std::vector<std::filesystem::path> names;
        for (const auto& item : std::filesystem::directory_iterator(out_))
            names.push_back(item.path().filename());
        // directory_iterator promises no order; without the sort, comparisons with lists of two
        // names could fail by chance.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    std::filesystem::path archive_path_;
    std::filesystem::path out_;
    // Kept after SetUp so that tests can work out the expected text of the scenario and the
    // expected data sizes without going through the archive under test.
    std::vector<std::uint8_t> pms8_, pms16_, vsp_, wav_, sco_;
};

// The extension picks which choice applies, and the data decide whether the picture can be
// decoded. A chosen conversion that cannot be done yields NotDecodable and no file; it does not
// fall back to writing the raw entry.
TEST_F(ExtractEntryTest, ChoosesTheWriterByExtensionAndChoice) {
    // Nothing goes with a null file name; the loop leaves such a case before it uses the name.
    enum class Want { Raw, Bmp, Txt, Nothing };
    struct Case {
        std::int32_t k;
        bool pms, vsp, sco; // the conversion choices
        ExtractOutcome outcome;
        const char* file;
        Want want;
    };
    // No plug-in is named, so the 16-bit PMS (2) and the VSP (3) cannot be decoded when chosen,
    // yet are written raw when not. Entry 10 succeeds under the VSP choice because its data are an
    // 8-bit PMS. Entry 7 is refused with all conversions off too, so the check of the name does
    // not depend on them. 0 and 13 lie just outside the valid numbers 1 to 12.
    const Case cases[] = {
        {1, true, true, true, ExtractOutcome::Written, "CG01.BMP", Want::Bmp},
        {1, false, true, true, ExtractOutcome::Written, "CG01.PMS", Want::Raw},
        {2, true, true, true, ExtractOutcome::NotDecodable, nullptr, Want::Nothing},
        {2, false, false, false, ExtractOutcome::Written, "HUE16.PMS", Want::Raw},
        {3, true, false, true, ExtractOutcome::Written, "A.VSP", Want::Raw},
        {3, true, true, true, ExtractOutcome::NotDecodable, nullptr, Want::Nothing},
        {4, true, true, true, ExtractOutcome::Written, "MAKEFILE", Want::Raw},
        {5, true, true, true, ExtractOutcome::Written, "S1.TXT", Want::Txt},
        {5, true, true, false, ExtractOutcome::Written, "S1.SCO", Want::Raw},
        {6, true, true, true, ExtractOutcome::Written, "BGM.WAV", Want::Raw},
        {7, true, true, true, ExtractOutcome::Refused, nullptr, Want::Nothing},
        {7, false, false, false, ExtractOutcome::Refused, nullptr, Want::Nothing},
        {8, true, true, true, ExtractOutcome::Refused, nullptr, Want::Nothing},
        {9, true, true, true, ExtractOutcome::NotDecodable, nullptr, Want::Nothing},
        {10, true, true, true, ExtractOutcome::Written, "P8.BMP", Want::Bmp},
        {11, true, true, true, ExtractOutcome::Refused, nullptr, Want::Nothing},
        {12, true, true, true, ExtractOutcome::Refused, nullptr, Want::Nothing},
        {0, true, true, true, ExtractOutcome::NoEntry, nullptr, Want::Nothing},
        {13, true, true, true, ExtractOutcome::NoEntry, nullptr, Want::Nothing},
    };
    // One reader serves all cases, so an outcome must not depend on the entry extracted before it.
    TUnAld archive(archive_path_);
    // Stops the test here if the count is off, since case 13 stands for the first number past the
    // end.
    ASSERT_EQ(archive.Count(), 12);
    for (const Case& c : cases) {
        // A file left by the case before would break both the check for an empty folder and the
        // check for exactly one name.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        SCOPED_TRACE("entry " + std::to_string(c.k) + (c.pms ? " pms" : "") +
                     (c.vsp ? " vsp" : "") + (c.sco ? " sco" : ""));
        const ExtractResult result = archive.ExtractEntry(
            c.k, out_, {.pms_to_bmp = c.pms, .vsp_to_bmp = c.vsp, .sco_to_txt = c.sco});
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.want == Want::Nothing) {
            EXPECT_TRUE(OutputFiles().empty());
            continue;
        }
        // An assertion, since the lines below read this file.
        ASSERT_EQ(OutputFiles(), (std::vector<std::filesystem::path>{c.file}));
        EXPECT_EQ(result.path, out_ / c.file);
        // ReadEntry without an argument reads the selected entry, so the expected bytes are those
        // of entry k.
        archive.SelectEntry(c.k);
        const std::vector<std::uint8_t> written = ReadFileBytes(out_ / c.file);
        switch (c.want) {
        case Want::Raw:
            EXPECT_EQ(written, archive.ReadEntry());
            break;
        case Want::Bmp:
            // The two BMP cases, entries 1 and 10, hold the same data, so one reference picture
            // serves both.
            ExpectSamePicture(out_ / c.file, FixturePath("reference/png/FIXA_ALD/001_RAMP48.png"));
            break;
        case Want::Txt:
            EXPECT_EQ(written, CrLfText(sco_));
            break;
        case Want::Nothing:
            break;
        }
    }
}

// The output format and text encoding of the options apply only to what is converted.
TEST_F(ExtractEntryTest, ExtractOptionsChooseTheFormatsOfWhatIsConverted) {
    // Picture covers both image formats; the first byte of the file tells them apart further down.
    enum class Want { Raw, Picture, CrLfText, Utf8Text };
    struct Case {
        const char* what;
        std::int32_t k;
        ExtractOptions options;
        const char* file;
        Want want;
    };
    // The cases pair each format option with a conversion that uses it and one that does not. For
    // example, entry 1 with PNG set but only the VSP and scenario choices on stays CG01.PMS, while
    // entry 10, named P8.VSP, follows the VSP choice and becomes P8.PNG.
    const Case cases[] = {
        {"PMS as PNG",
         1,
         {.pms_to_bmp = true, .image_format = ImageFileFormat::Png},
         "CG01.PNG",
         Want::Picture},
        {"PMS as BMP",
         1,
         {.pms_to_bmp = true, .image_format = ImageFileFormat::Bmp},
         "CG01.BMP",
         Want::Picture},
        {"PMS unconverted whatever the format",
         1,
         {.vsp_to_bmp = true, .sco_to_txt = true, .image_format = ImageFileFormat::Png},
         "CG01.PMS",
         Want::Raw},
        {"PMS data under a VSP name as PNG",
         10,
         {.vsp_to_bmp = true, .image_format = ImageFileFormat::Png},
         "P8.PNG",
         Want::Picture},
        {"text in UTF-8",
         5,
         {.sco_to_txt = true, .text_encoding = TextEncoding::Utf8Lf},
         "S1.TXT",
         Want::Utf8Text},
        {"text in code page 932",
         5,
         {.sco_to_txt = true, .text_encoding = TextEncoding::Cp932Crlf},
         "S1.TXT",
         Want::CrLfText},
        {"scenario unconverted whatever the encoding",
         5,
         {.pms_to_bmp = true,
          .vsp_to_bmp = true,
          .text_encoding = TextEncoding::Utf8Lf,
          .image_format = ImageFileFormat::Png},
         "S1.SCO",
         Want::Raw},
        {"a sound stays as it is",
         6,
         {.pms_to_bmp = true, .vsp_to_bmp = true, .sco_to_txt = true},
         "BGM.WAV",
         Want::Raw},
    };
    TUnAld archive(archive_path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases write S1.TXT. Were the first file still there, the second would end as
        // Skipped, because this archive has no OnConfirmOverwrite to allow the replacement.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        const ExtractResult result = archive.ExtractEntry(c.k, out_, c.options);
        ASSERT_EQ(result.outcome, ExtractOutcome::Written);
        ASSERT_EQ(OutputFiles(), (std::vector<std::filesystem::path>{c.file}));
        EXPECT_EQ(result.path, out_ / c.file);
        const std::vector<std::uint8_t> written = ReadFileBytes(out_ / c.file);
        // The expected UTF-8 text: each line is converted on its own and ended by LF alone, where
        // the code page 932 form ends it with CR LF.
        std::vector<std::string> lines;
        ScoToText(lines, sco_);
        std::string utf8;
        for (const std::string& line : lines)
            utf8 += Cp932ToUtf8(line) + "\n";
        switch (c.want) {
        case Want::Raw:
            // Entries() is indexed from 0 and k counts from 1, so entry 5 is Entries()[4].
            EXPECT_EQ(written, archive.ReadEntry(archive.Entries()[c.k - 1]));
            break;
        case Want::Picture:
            // The picture comparison below accepts either format, so this byte is what proves the
            // choice: a PNG file starts with 0x89, a BMP file with 'B'.
            EXPECT_EQ(written[0], c.options.image_format == ImageFileFormat::Png ? 0x89 : 'B');
            ExpectSamePicture(out_ / c.file, FixturePath("reference/png/FIXA_ALD/001_RAMP48.png"));
            break;
        case Want::CrLfText:
            EXPECT_EQ(written, CrLfText(sco_));
            break;
        case Want::Utf8Text:
            EXPECT_EQ(written, Text(utf8));
            break;
        }
    }
}

// Each picture type goes to the plug-in file the options name for it.
TEST_F(ExtractEntryTest, ExtractOptionsNameThePluginForEachPictureType) {
    // The plug-in files must exist as regular files, since a missing path or a folder gives
    // NotDecodable before the decoder is called. The decoder set below records the path and does
    // not open the file, so its content does not matter here.
    const std::filesystem::path vsp_plugin = dir_.path() / "ifvsp.spi";
    const std::filesystem::path pms_plugin = dir_.path() / "ifpms.spi";
    WriteFileBytes(vsp_plugin, Text("stand-in"));
    WriteFileBytes(pms_plugin, Text("stand-in"));
    TUnAld archive(archive_path_);
    std::vector<std::filesystem::path> used;
    // Takes the place of loading a plug-in. It must fill the bitmap as well as record the path,
    // because the extraction goes on to write a BMP from it; one 24-bit pixel of three bytes is
    // enough.
    archive.PluginDecoder = [&](const std::filesystem::path& path, std::span<const std::uint8_t>,
                                Bitmap& bitmap) {
        used.push_back(path);
        bitmap.reset(1, 1, 24);
        bitmap.pixels = {0, 0, 0};
        return DecodeStatus::Complete;
    };
    const std::filesystem::path qnt_plugin = dir_.path() / "ifqnt.spi";
    WriteFileBytes(qnt_plugin, Text("stand-in"));
    // All three plug-ins are named at once, so a picture sent to the wrong one would show up as a
    // wrong path in used.
    const ExtractOptions options{.pms_to_bmp = true,
                                 .vsp_to_bmp = true,
                                 .qnt_to_bmp = true,
                                 .vsp_plugin = vsp_plugin,
                                 .pms_plugin = pms_plugin,
                                 .qnt_plugin = qnt_plugin};
    ASSERT_EQ(archive.ExtractEntry(3, out_, options).outcome, ExtractOutcome::Written); // VSP
    // The 16-bit PMS is used here because an 8-bit one under a .PMS name goes to the built-in
    // decoder and would leave no trace in used.
    ASSERT_EQ(archive.ExtractEntry(2, out_, options).outcome, ExtractOutcome::Written); // PMS 16
    EXPECT_EQ(used, (std::vector<std::filesystem::path>{vsp_plugin, pms_plugin}));
    EXPECT_EQ(OutputFiles(), (std::vector<std::filesystem::path>{"A.BMP", "HUE16.BMP"}));

    // A QNT entry of another archive goes to the QNT plug-in.
    WriteFileBytes(dir_.path() / "Q.ALD",
                   test::BuildAld({{"PIC.QNT", ManifestEntryBytes("archives/FIXQA.ALD", 2)}}));
    TUnAld qnt(dir_.path() / "Q.ALD");
    // The copied function still refers to the same vector, so used goes on growing across both
    // archives and ends with three paths.
    qnt.PluginDecoder = archive.PluginDecoder;
    ASSERT_EQ(qnt.ExtractEntry(1, out_, options).outcome, ExtractOutcome::Written);
    EXPECT_EQ(used, (std::vector<std::filesystem::path>{vsp_plugin, pms_plugin, qnt_plugin}));
    // The folder still holds the two BMP files from above, so only the presence of the new one is
    // checked.
    EXPECT_TRUE(std::filesystem::exists(out_ / "PIC.BMP"));
}

// Runs each answer, and the case where no question is set, against a file that is already there.
// Without a question the old file stays and the outcome is Skipped, the same as for the answer No.
TEST_F(ExtractEntryTest, AsksBeforeReplacingAnExistingFile) {
    struct Case {
        std::optional<OverwriteAnswer> answer; // no value: no question set
        ExtractOutcome outcome;
        bool replaced;
    };
    const Case cases[] = {
        {OverwriteAnswer::Yes, ExtractOutcome::Written, true},
        {OverwriteAnswer::No, ExtractOutcome::Skipped, false},
        {OverwriteAnswer::Cancel, ExtractOutcome::Cancelled, false},
        {std::nullopt, ExtractOutcome::Skipped, false},
    };
    const std::vector<std::uint8_t> old_bytes = Text("old picture");
    for (const Case& c : cases) {
        // Written again for each case, because the answer Yes has replaced it in the first.
        WriteFileBytes(out_ / "CG01.BMP", old_bytes);
        // A new reader per case, so that the last case does not inherit the question set by an
        // earlier one.
        TUnAld archive(archive_path_);
        std::vector<std::filesystem::path> asked;
        if (c.answer) {
            archive.OnConfirmOverwrite = [&](const std::filesystem::path& path) {
                asked.push_back(path);
                return *c.answer;
            };
        }
        const ExtractResult result = archive.ExtractEntry(1, out_, kConvertAll);
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.answer) {
            // The question names the converted output file, not the entry.
            EXPECT_EQ(asked, (std::vector<std::filesystem::path>{out_ / "CG01.BMP"}));
        }
        const std::vector<std::uint8_t> now = ReadFileBytes(out_ / "CG01.BMP");
        // Checks both directions at once: the bytes must differ after Yes and must be untouched
        // after the other three cases.
        EXPECT_EQ(now != old_bytes, c.replaced);
        EXPECT_EQ(OutputFiles(), (std::vector<std::filesystem::path>{"CG01.BMP"}));

        // With no file there, nothing is asked.
        asked.clear();
        // This also shows that Cancel ends just the one call: the same reader extracts the next
        // entry normally.
        EXPECT_EQ(archive.ExtractEntry(4, out_, kConvertAll).outcome, ExtractOutcome::Written);
        EXPECT_TRUE(asked.empty());
        // Otherwise the next round would find MAKEFILE beside CG01.BMP and fail its check of the
        // folder's content.
        std::filesystem::remove(out_ / "MAKEFILE");
    }
}

// The folder is neither created nor asked about. The test sets a question that would say Yes, so a
// stray call to it would be noticed.
TEST_F(ExtractEntryTest, AMissingFolderWritesNothing) {
    TUnAld archive(archive_path_);
    bool asked = false;
    archive.OnConfirmOverwrite = [&](const std::filesystem::path&) {
        asked = true;
        return OverwriteAnswer::Yes;
    };
    const std::filesystem::path gone = dir_.path() / "gone";
    // One entry for each way of writing: a converted picture, a raw file and a scenario text.
    for (const std::int32_t k : {1, 4, 5}) {
        EXPECT_EQ(archive.ExtractEntry(k, gone, kConvertAll).outcome, ExtractOutcome::NoFolder);
    }
    // A file is no folder either.
    EXPECT_EQ(archive.ExtractEntry(1, archive_path_, kConvertAll).outcome,
              ExtractOutcome::NoFolder);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_FALSE(asked);
}

// Starts from the full set of conversions and changes the encoding alone, so the choice of
// encoding has to work alongside the others.
TEST_F(ExtractEntryTest, WritesScenarioTextAsUtf8WhenAsked) {
    TUnAld archive(archive_path_);
    ExtractOptions options = kConvertAll;
    options.text_encoding = TextEncoding::Utf8Lf;
    ASSERT_EQ(archive.ExtractEntry(5, out_, options).outcome, ExtractOutcome::Written);
    std::vector<std::string> lines;
    ScoToText(lines, sco_);
    std::string want;
    for (const std::string& line : lines)
        want += Cp932ToUtf8(line) + "\n";
    EXPECT_EQ(ReadFileBytes(out_ / "S1.TXT"), Text(want));
}

// Tells a plug-in's picture from the built-in decoder's by what comes out: the plug-in gives a
// picture 2 pixels wide with known colours, the built-in decoder the fixture picture of 48 pixels.
TEST_F(ExtractEntryTest, HandsVspAnd16BitPmsToThePluginDecoder) {
    const std::filesystem::path plugin = dir_.path() / "ifvsp.spi";
    WriteFileBytes(plugin, Text("stand-in"));
    TUnAld archive(archive_path_);
    // The number of elements matters as much as the sizes: an empty list means that the plug-in
    // was not called at all.
    std::vector<std::size_t> calls; // sizes of the data handed over
    archive.PluginDecoder = [&](const std::filesystem::path& path,
                                std::span<const std::uint8_t> data, Bitmap& bitmap) {
        // The same file serves as VSP plug-in in some cases and as PMS plug-in in others, so one
        // expected path is enough.
        EXPECT_EQ(path, plugin);
        calls.push_back(data.size());
        // Two pixels of three bytes each, in B, G, R order: 0, 0, 255 is red and must come back
        // from the file as 255, 0, 0, 255 in RGBA.
        bitmap.reset(2, 1, 24);
        bitmap.pixels = {0, 0, 255, 255, 0, 0}; // red, blue (B, G, R)
        return DecodeStatus::Complete;
    };
    struct Case {
        std::int32_t k;
        std::filesystem::path vsp_plugin, pms_plugin;
        std::vector<std::size_t> want_calls;
        const char* file;
    };
    // With a plug-in named for VSP, entry 10 goes to it by its extension, although its data are an
    // 8-bit PMS that the built-in decoder converts when no plug-in is named. Entry 1 has the same
    // data under a .PMS name and does not reach its plug-in. A plug-in path that is no regular
    // file leaves a real VSP undecodable.
    const Case cases[] = {
        {3, plugin, {}, {vsp_.size()}, "A.BMP"},
        {2, {}, plugin, {pms16_.size()}, "HUE16.BMP"},
        {1, {}, plugin, {}, "CG01.BMP"}, // 8 bits: the built-in decoder
        {10, plugin, {}, {pms8_.size()}, "P8.BMP"},
        {3, dir_.path() / "missing.spi", {}, {}, nullptr},
        {3, dir_.path(), {}, {}, nullptr}, // a folder is no plug-in
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        // The list is shared by all cases through the callback, so it has to start empty for each.
        calls.clear();
        const ExtractResult result = archive.ExtractEntry(c.k, out_,
                                                          {.pms_to_bmp = true,
                                                           .vsp_to_bmp = true,
                                                           .sco_to_txt = true,
                                                           .vsp_plugin = c.vsp_plugin,
                                                           .pms_plugin = c.pms_plugin});
        EXPECT_EQ(calls, c.want_calls) << "entry " << c.k;
        if (!c.file) {
            EXPECT_EQ(result.outcome, ExtractOutcome::NotDecodable) << "entry " << c.k;
            EXPECT_TRUE(OutputFiles().empty());
            continue;
        }
        ASSERT_EQ(result.outcome, ExtractOutcome::Written) << "entry " << c.k;
        const test::RgbaImage got = test::LoadImageRgba(out_ / c.file);
        // Written without a call to the plug-in means that the built-in decoder made the picture,
        // which the width confirms.
        if (c.want_calls.empty()) {
            EXPECT_EQ(got.width, 48);
        } else {
            EXPECT_EQ(got.width, 2);
            EXPECT_EQ(got.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
        }
    }
}

// QNT entries convert only when chosen, through the QNT plug-in named for them (here the
// project's own): a picture with alpha as a 32-bit BMP that keeps it, an opaque one as 24 bits,
// or as PNG with the position in the oFFs chunk. A lower-case name is a QNT entry too.
TEST(ExtractQntEntries, ConvertThroughTheirPlugInWhenChosen) {
    TempDir dir;
    // GLOW is the picture with alpha and BAND the opaque one; BAND also carries a position, which
    // the PNG case checks as {16, 8}.
    const std::vector<std::uint8_t> glow = ManifestEntryBytes("archives/FIXQA.ALD", 1);
    const std::vector<std::uint8_t> band = ManifestEntryBytes("archives/FIXQA.ALD", 2);
    WriteFileBytes(dir.path() / "Q.ALD",
                   test::BuildAld({{"GLOW.QNT", glow}, {"BAND.QNT", band}, {"low.qnt", band}}));
    // No PluginDecoder is set in this test, so the plug-ins named here are loaded and run; they
    // must have been built into this folder beforehand.
    const std::filesystem::path ifqnt = test::BinDir() / "ifqnt.spi";
    const std::filesystem::path ifvsp = test::BinDir() / "ifvsp.spi";
    // Named strings and not temporaries, because the table below keeps pointers from c_str(),
    // which stay valid only as long as these strings live.
    const std::string glow_png = "reference/png/FIXQA_ALD/001_GLOW.png";
    const std::string band_png = "reference/png/FIXQA_ALD/002_BAND.png";
    enum class Want { Raw, Picture, Nothing };
    // The last three fields have defaults, so the cases that write raw data or nothing can leave
    // them out.
    struct Case {
        const char* what;
        std::int32_t k;
        ExtractOptions options;
        ExtractOutcome outcome;
        const char* file;
        Want want;
        const char* reference = nullptr;
        int want_channels = 0;   // as stb_image reports the file
        PngOffset want_offset{}; // PNG files only
    };
    // The VSP choice does not reach a QNT entry, even with both plug-ins named. A chosen
    // conversion without a plug-in, or with one for another format, ends as NotDecodable and does
    // not write the raw entry. The new extension follows the case of the old: low.qnt becomes
    // low.bmp.
    const Case cases[] = {
        {"not chosen", 1, {.qnt_plugin = ifqnt}, ExtractOutcome::Written, "GLOW.QNT", Want::Raw},
        {"the VSP box alone",
         1,
         {.vsp_to_bmp = true, .vsp_plugin = ifvsp, .qnt_plugin = ifqnt},
         ExtractOutcome::Written,
         "GLOW.QNT",
         Want::Raw},
        {"alpha as a 32-bit BMP",
         1,
         {.qnt_to_bmp = true, .qnt_plugin = ifqnt},
         ExtractOutcome::Written,
         "GLOW.BMP",
         Want::Picture,
         glow_png.c_str(),
         4},
        {"opaque as a 24-bit BMP",
         2,
         {.qnt_to_bmp = true, .qnt_plugin = ifqnt},
         ExtractOutcome::Written,
         "BAND.BMP",
         Want::Picture,
         band_png.c_str(),
         3},
        {"alpha as PNG",
         1,
         {.qnt_to_bmp = true, .qnt_plugin = ifqnt, .image_format = ImageFileFormat::Png},
         ExtractOutcome::Written,
         "GLOW.PNG",
         Want::Picture,
         glow_png.c_str(),
         4},
        {"placed as PNG",
         2,
         {.qnt_to_bmp = true, .qnt_plugin = ifqnt, .image_format = ImageFileFormat::Png},
         ExtractOutcome::Written,
         "BAND.PNG",
         Want::Picture,
         band_png.c_str(),
         3,
         {16, 8}},
        {"chosen without the plug-in",
         1,
         {.qnt_to_bmp = true},
         ExtractOutcome::NotDecodable,
         nullptr,
         Want::Nothing},
        {"through the VSP plug-in",
         1,
         {.qnt_to_bmp = true, .qnt_plugin = ifvsp},
         ExtractOutcome::NotDecodable,
         nullptr,
         Want::Nothing},
        {"lower case, its new extension too",
         3,
         {.qnt_to_bmp = true, .qnt_plugin = ifqnt},
         ExtractOutcome::Written,
         "low.bmp",
         Want::Picture,
         band_png.c_str(),
         3},
    };
    TUnAld archive(dir.path() / "Q.ALD");
    const std::filesystem::path out = dir.path() / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases write the same name, such as GLOW.QNT twice; with no question set, a
        // leftover file would turn the second into Skipped.
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        const ExtractResult result = archive.ExtractEntry(c.k, out, c.options);
        EXPECT_EQ(result.outcome, c.outcome);
        std::vector<std::filesystem::path> files;
        for (const auto& item : std::filesystem::directory_iterator(out))
            files.push_back(item.path().filename());
        if (c.want == Want::Nothing) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        // Needs no sorting, as just one name may be there.
        ASSERT_EQ(files, (std::vector<std::filesystem::path>{c.file}));
        const std::vector<std::uint8_t> written = ReadFileBytes(out / c.file);
        if (c.want == Want::Raw) {
            EXPECT_EQ(written, archive.ReadEntry(archive.Entries()[c.k - 1]));
            continue;
        }
        // Loading expands each picture to RGBA, which hides how many channels the file itself has;
        // file_channels is therefore compared on its own.
        const test::RgbaImage got = test::LoadImageRgba(out / c.file);
        EXPECT_EQ(got.rgba, test::LoadPngRgba(FixturePath(c.reference)).rgba);
        EXPECT_EQ(got.file_channels, c.want_channels);
        if (c.options.image_format == ImageFileFormat::Png) {
            // Starts at -1, -1 so that the {16, 8} expected of BAND.PNG can only have come from
            // ReadPng.
            PngOffset offset{-1, -1};
            ReadPng(written, &offset);
            EXPECT_EQ(offset, c.want_offset);
        } else {
            // The bit count of the info header.
            EXPECT_EQ(written[28], c.want_channels == 4 ? 32 : 24);
        }
    }
}

TEST_F(ExtractEntryTest, LoadOperationsLeaveOtherEntriesAlone) {
    TUnAld archive(archive_path_);
    // An entry that is neither picture nor scenario. The loading calls must report this without an
    // error and without touching what the caller passed in.
    archive.SelectEntry(4); // MAKEFILE
    Bitmap bitmap;
    EXPECT_FALSE(archive.LoadImage(bitmap, {}));
    EXPECT_TRUE(bitmap.empty());
    // A list that already holds a line shows that LoadScenarioText returns before clearing it.
    std::vector<std::string> lines{"kept"};
    archive.LoadScenarioText(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept"}));
    // Returns false here where a wrong kind of entry is selected; the throwing calls further down
    // concern the name instead.
    EXPECT_FALSE(archive.ExtractAsText(out_));
    EXPECT_TRUE(OutputFiles().empty());
    // Called directly, the writers refuse an unsafe name with an error.
    archive.SelectEntry(7);
    // ExtractEntry answers Refused for this same entry. The direct writers have no such outcome to
    // return, so they throw, and they do so before a file appears.
    EXPECT_THROW(archive.ExtractRaw(out_), Error);
    EXPECT_THROW(archive.ExtractAsBmp(out_, {}), Error);
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(ExtractEntryTest, ReadErrorsPassToTheCaller) {
    // A .DAT whose slots decrease: entry 1 has a negative size.
    std::vector<std::uint8_t> image(4 * 256, 0);
    // The negative size is the step from 4 down to 3 in this list.
    test::PutSlots(image, 2, {2, 4, 3, 5, 0});
    const std::filesystem::path path = dir_.path() / "BADCG.DAT";
    WriteFileBytes(path, image);
    // Opening stands outside EXPECT_THROW: the bad slots must not stop the archive from opening,
    // only the entry from being read.
    TUnAld archive(path);
    // A failure to read has no outcome of its own; it leaves ExtractEntry as an Error, so callers
    // need to handle both.
    EXPECT_THROW(archive.ExtractEntry(1, out_, ExtractOptions{}), Error);
    EXPECT_TRUE(OutputFiles().empty());
}

// The offset of the first byte of entry k's data in an archive image, as the reader finds it.
std::size_t DataOffsetOf(const std::vector<std::uint8_t>& image, const std::string& file,
                         std::int32_t k) {
    // Reads the image from memory. The name passed along carries the extension, .ALD or .DAT, and
    // no file of that name has to exist.
    const TUnAld archive(std::make_unique<MemoryByteSource>(image), file);
    // Taking the offset from the reader spares the tests from working out the layout of headers
    // and padding themselves.
    return static_cast<std::size_t>(archive.Entries()[static_cast<std::size_t>(k - 1)].data_offset);
}

// Damaged entries are written with what could be read, and the result names the damage; what
// is written unchanged is not decoded, so only the archive's end can damage it.
TEST(ExtractDamage, DamagedEntriesAreWrittenAndTheDamageIsNamed) {
    const std::vector<std::uint8_t> whole = test::MakePms8Picture();
    // The picture's own data end early, but the archive stores these bytes as a complete entry.
    // The damage is therefore found by decoding and not by reading.
    const std::vector<std::uint8_t> cut = test::MakePms8Picture(40);
    // A value other than 0, so that bytes really read can be told from the zeros that fill up a
    // cut entry.
    const std::vector<std::uint8_t> data(1000, 0x5A);
    // The first entry is larger: a size past the whole archive file is refused as an error.
    const std::vector<std::uint8_t> large(4000, 1);
    // The cuts below fall in or behind the header of the second entry. The 4000 bytes ahead of it
    // keep even the shortest archive longer than the 1000 bytes that the second entry claims.
    const std::vector<std::uint8_t> two_entries =
        test::BuildAld({{"FIRST.BIN", large}, {"LAST.BIN", data}});
    const std::size_t last_data = DataOffsetOf(two_entries, "A.ALD", 2);
    const std::size_t last_header = last_data - 32; // the header of "LAST.BIN" is 32 bytes
    const std::vector<std::uint8_t> dat = test::BuildDat({large, data});
    const std::size_t dat_last = DataOffsetOf(dat, "ACG.DAT", 2);
    // Takes the image by value, so two_entries and dat stay whole for the other cases.
    const auto cut_at = [](std::vector<std::uint8_t> image, std::size_t size) {
        image.resize(size);
        return image;
    };
    // The bytes the output file holds, when they are the entry's own.
    const auto data_then_zeros = [&](std::size_t kept) {
        // With 600 bytes kept, the expected file has 600 bytes of 0x5A followed by 400 zeros: a
        // cut entry is still written at its full size of 1000.
        std::vector<std::uint8_t> bytes(data.begin(), data.begin() + kept);
        bytes.resize(data.size(), 0);
        return bytes;
    };
    // want_bytes has no value where the test does not compare the bytes of the output, as for
    // converted pictures.
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::uint8_t> image;
        std::int32_t k;
        bool convert;
        const char* output;
        EntryDamage want;
        std::optional<std::vector<std::uint8_t>> want_bytes;
    };
    // In the header case, 16 bytes of the header come before the name and 4 bytes of the name
    // survive, so LAST.BIN is written as LAST, without an extension. The DAT entry is written as
    // CG0002.VSP. The cut picture counts as damaged when converted, but as None when written
    // unchanged, because then nothing decodes it.
    const Case cases[] = {
        {"a whole picture", "A.ALD", test::BuildAld({{"P.PMS", whole}, {"Z.BIN", {0}}}), 1, true,
         "P.BMP", EntryDamage::None, std::nullopt},
        {"a picture whose data ends early", "A.ALD",
         test::BuildAld({{"P.PMS", cut}, {"Z.BIN", {0}}}), 1, true, "P.BMP",
         EntryDamage::PictureCutShort, std::nullopt},
        {"the same picture written unchanged", "A.ALD",
         test::BuildAld({{"P.PMS", cut}, {"Z.BIN", {0}}}), 1, false, "P.PMS", EntryDamage::None,
         cut},
        {"a sound entry", "A.ALD", two_entries, 2, true, "LAST.BIN", EntryDamage::None, data},
        {"an entry cut by the end of the archive", "A.ALD", cut_at(two_entries, last_data + 600), 2,
         true, "LAST.BIN", EntryDamage::DataCutShort, data_then_zeros(600)},
        {"an entry whose whole header ends the archive", "A.ALD", cut_at(two_entries, last_data), 2,
         true, "LAST.BIN", EntryDamage::DataCutShort, data_then_zeros(0)},
        {"an entry whose header is cut in its name", "A.ALD",
         cut_at(two_entries, last_header + 16 + 4), 2, true, "LAST", EntryDamage::HeaderCutShort,
         data_then_zeros(0)},
        {"a DAT entry cut by the end of the archive", "ACG.DAT", cut_at(dat, dat_last + 10), 2,
         true, "CG0002.VSP", EntryDamage::DataCutShort, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path path = dir.path() / c.file;
        WriteFileBytes(path, c.image);
        std::filesystem::create_directory(dir.path() / "out");
        // The VSP conversion is left off, so the DAT entry is written raw and needs no plug-in.
        const ExtractOptions options{.pms_to_bmp = c.convert, .sco_to_txt = c.convert};
        TUnAld archive(path);
        // Checking comes before extracting so that the empty folder below proves something. It is
        // given no folder, which is why its path is the bare output name.
        const ExtractResult checked = archive.CheckEntry(c.k, options);
        EXPECT_EQ(checked.outcome, ExtractOutcome::Written);
        EXPECT_EQ(checked.path, c.output);
        EXPECT_EQ(checked.damage, c.want);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out")); // checking writes nothing

        const ExtractResult result = archive.ExtractEntry(c.k, dir.path() / "out", options);
        EXPECT_EQ(result.outcome, ExtractOutcome::Written);
        EXPECT_EQ(result.path, dir.path() / "out" / c.output);
        EXPECT_EQ(result.damage, c.want);
        // ArchiveDamage knows about damage from the archive's end alone. A picture cut short is
        // found by its decoder, so None is expected there although the extraction reported damage.
        EXPECT_EQ(archive.ArchiveDamage(archive.Current()),
                  c.want == EntryDamage::PictureCutShort ? EntryDamage::None : c.want);
        ASSERT_TRUE(std::filesystem::is_regular_file(result.path));
        if (c.want_bytes) {
            EXPECT_EQ(ReadFileBytes(result.path), *c.want_bytes);
        }
    }
    // The wording is compared exactly, so a change to these messages has to be made here as well.
    // None gives an empty string.
    EXPECT_EQ(std::string(DamageReason(EntryDamage::PictureCutShort)),
              "the data ends early; the rest is black");
    EXPECT_EQ(std::string(DamageReason(EntryDamage::DataCutShort)),
              "the entry is cut short by the end of the archive; the rest is zeros");
    EXPECT_EQ(std::string(DamageReason(EntryDamage::None)), "");
}

// A damaged picture keeps the pixels decoded before the fault; every pixel after it is 0.
TEST(ExtractDamage, ADamagedPictureKeepsWhatWasDecoded) {
    TempDir dir;
    // The same early end of the data as in the table above, here looked at through the decoded
    // pixels.
    const std::vector<std::uint8_t> cut = test::MakePms8Picture(40);
    WriteFileBytes(dir.path() / "A.ALD", test::BuildAld({{"P.PMS", cut}}));
    TUnAld archive(dir.path() / "A.ALD");
    Bitmap bitmap;
    // DecodeImage tells a damaged picture from a whole one, while LoadImage returns true for both:
    // a partly decoded picture still counts as loaded.
    ASSERT_EQ(archive.DecodeImage(bitmap, {}), DecodeStatus::Damaged);
    EXPECT_TRUE(archive.LoadImage(bitmap, {}));
    const std::vector<std::uint8_t> pixels = test::StructuredValues(16, 16, 200, 7);
    // The bitmap must have its full 16 by 16 values despite the damage. The assertion also guards
    // the access to the first and last pixel below.
    ASSERT_EQ(bitmap.pixels.size(), pixels.size());
    EXPECT_EQ(bitmap.pixels[0], pixels[0]);
    EXPECT_EQ(bitmap.pixels.back(), 0);
}

// A plug-in without the project's own state export reports no damage: extraction writes its
// picture as whole, and checking decodes it again with the program's own decoder to find the
// damage.
TEST(ExtractDamage, CheckingFindsTheDamageOfPicturesThatPlugInsDecode) {
    TempDir dir;
    const std::vector<std::uint8_t> vsp = ManifestEntryBytes(kFixA, 5); // BLOCK40.VSP
    // Multiplying before dividing keeps the whole-number result right: 1000 bytes would leave 700,
    // whereas 7 / 10 on its own is 0. The shortened data are then stored as a complete entry, so
    // the archive itself has no damage.
    const std::vector<std::uint8_t> cut_vsp(vsp.begin(), vsp.begin() + vsp.size() * 7 / 10);
    WriteFileBytes(dir.path() / "A.ALD",
                   test::BuildAld({{"WHOLE.VSP", vsp}, {"CUT.VSP", cut_vsp}, {"Z.BIN", {0}}}));
    const std::filesystem::path plugin = dir.path() / "ifvsp.spi";
    WriteFileBytes(plugin, Text("stand-in"));
    TUnAld archive(dir.path() / "A.ALD");
    // Reports Complete whatever data it is given, like a plug-in that cannot tell that its input
    // ended early.
    archive.PluginDecoder = [](const std::filesystem::path&, std::span<const std::uint8_t>,
                               Bitmap& bitmap) {
        bitmap.reset(8, 1, 24);
        return DecodeStatus::Complete;
    };
    const ExtractOptions options{.vsp_to_bmp = true, .vsp_plugin = plugin};
    struct Case {
        std::int32_t k;
        EntryDamage extracted, checked;
    };
    // Only entry 2 separates the two calls; entry 1 shows that the second decoding does not report
    // damage in a whole picture.
    const Case cases[] = {
        {1, EntryDamage::None, EntryDamage::None},
        {2, EntryDamage::None, EntryDamage::PictureCutShort},
    };
    std::filesystem::create_directory(dir.path() / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // Both calls use the same options and plug-in, so the difference in the result comes from
        // the extra decoding that CheckEntry does.
        EXPECT_EQ(archive.ExtractEntry(c.k, dir.path() / "out", options).damage, c.extracted);
        EXPECT_EQ(archive.CheckEntry(c.k, options).damage, c.checked);
    }
}

// What extraction would refuse, checking refuses alike, writing and asking nothing.
TEST_F(ExtractEntryTest, CheckingTellsWhatExtractionWouldDo) {
    TUnAld archive(archive_path_);
    bool asked = false;
    archive.OnConfirmOverwrite = [&](const std::filesystem::path&) {
        asked = true;
        return OverwriteAnswer::Yes;
    };
    // This file has the output name of entry 1 and would raise a question if checking looked into
    // a folder. It must still be there, alone, at the end.
    WriteFileBytes(out_ / "CG01.BMP", Text("old"));
    // Runs from 0 to one past the last entry, so both numbers without an entry are compared too.
    for (std::int32_t k = 0; k <= archive.Count() + 1; ++k) {
        SCOPED_TRACE(k);
        const ExtractResult checked = archive.CheckEntry(k, kConvertAll);
        // A fresh folder for each entry, so that extraction does not meet an earlier file and ask
        // about it; asked would then no longer speak for checking alone.
        TempDir elsewhere;
        const ExtractResult extracted = archive.ExtractEntry(k, elsewhere.path(), kConvertAll);
        EXPECT_EQ(checked.outcome, extracted.outcome);
        EXPECT_EQ(checked.damage, extracted.damage);
        // Extraction puts the folder in front of the name and checking does not, so just the last
        // part of the path is compared.
        EXPECT_EQ(checked.path, extracted.path.filename());
    }
    EXPECT_FALSE(asked);
    EXPECT_EQ(OutputFiles(), (std::vector<std::filesystem::path>{"CG01.BMP"}));
}

// The archive being read is never an output: not by its own name, not through a link to it or
// from it, whatever the question would say; nothing is asked about it.
TEST(ExtractGuards, TheArchiveItselfIsNeverReplaced) {
    struct Case {
        const char* what;
        const char* opened; // the name the archive is opened by
        const char* entry;  // the entry's name, which is also the output's
        ExtractOutcome want;
    };
    // In each case the output path is the folder plus the entry's name. The links make the two
    // paths differ while the file is the same, so comparing paths as text would not be enough.
    // OTHER.ALD is a file of its own and follows the usual overwrite question.
    const Case cases[] = {
        {"its own name", "GAME.ALD", "GAME.ALD", ExtractOutcome::IsTheArchive},
        {"opened through a symbolic link", "LINK.ALD", "GAME.ALD", ExtractOutcome::IsTheArchive},
        {"a symbolic link to it at the output name", "GAME.ALD", "LINK.ALD",
         ExtractOutcome::IsTheArchive},
        {"a hard link to it at the output name", "GAME.ALD", "HARD.ALD",
         ExtractOutcome::IsTheArchive},
        {"another file at the output name", "GAME.ALD", "OTHER.ALD", ExtractOutcome::Written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path game = dir.path() / "GAME.ALD";
        const std::vector<std::uint8_t> image =
            test::BuildAld({{c.entry, Text("nested archive")}, {"Z.BIN", {0}}});
        WriteFileBytes(game, image);
        // The target is relative and is resolved from the folder the link lies in, so it leads to
        // the archive in this temporary folder.
        std::filesystem::create_symlink("GAME.ALD", dir.path() / "LINK.ALD");
        // A hard link has no target to follow. It is recognised as the archive only by the
        // identity of the file behind both names.
        std::filesystem::create_hard_link(game, dir.path() / "HARD.ALD");
        WriteFileBytes(dir.path() / "OTHER.ALD", Text("other"));
        TUnAld archive(dir.path() / c.opened);
        int asked = 0;
        // Answers Yes, so that the archive is kept by the guard itself and not by the answer.
        archive.OnConfirmOverwrite = [&](const std::filesystem::path&) {
            ++asked;
            return OverwriteAnswer::Yes;
        };
        // Extracts into the folder that holds the archive, without any conversion, so the entry's
        // name is used unchanged as the output name.
        const ExtractResult result = archive.ExtractEntry(1, dir.path(), {});
        EXPECT_EQ(result.outcome, c.want);
        // The path is filled in even when nothing is written, so a caller can say which file was
        // in the way.
        EXPECT_EQ(result.path, dir.path() / c.entry);
        EXPECT_EQ(asked, c.want == ExtractOutcome::Written ? 1 : 0);
        EXPECT_EQ(ReadFileBytes(game), image);
        // Reads the second entry through the reader that is still open, to show that it goes on
        // working after either outcome.
        EXPECT_EQ(archive.ReadEntry(archive.Entries()[1]), (std::vector<std::uint8_t>{0}));
    }
}

// Within one run, a file written for an entry is never replaced by a later one: not by an
// entry of the same name, nor by one converted to that name, nor through a link to it. The
// later entry is kept from it without a question; a new run asks as before.
TEST(ExtractGuards, ARunNeverReplacesWhatItWrote) {
    TempDir dir;
    const std::vector<std::uint8_t> pms = test::MakePms8Picture();
    WriteFileBytes(dir.path() / "A.ALD", test::BuildAld({
                                             {"A.TXT", Text("first")},  // 1
                                             {"A.TXT", Text("second")}, // 2
                                             {"B.PMS", pms},            // 3: B.BMP
                                             {"B.BMP", Text("raw")},    // 4
                                             {"LINK.TXT", Text("via")}, // 5: LINK.TXT -> A.TXT
                                             {"C.TXT", Text("c")},      // 6
                                         }));
    const std::filesystem::path out = dir.path() / "out";
    std::filesystem::create_directory(out);
    // The link is made before A.TXT exists and leads nowhere until entry 1 is written. By the time
    // entry 5 comes, it points to a file of this run.
    std::filesystem::create_symlink("A.TXT", out / "LINK.TXT");
    // The one regular file that is older than the run; it sets the ordinary overwrite question
    // apart from the rule about the run's own files.
    WriteFileBytes(out / "C.TXT", Text("before the run"));
    TUnAld archive(dir.path() / "A.ALD");
    std::vector<std::filesystem::path> asked;
    archive.OnConfirmOverwrite = [&](const std::filesystem::path& path) {
        asked.push_back(path.filename());
        return OverwriteAnswer::Yes;
    };
    struct Case {
        std::int32_t k;
        ExtractOutcome want;
        // The number of the entry that wrote the file in the way, or 0 when the outcome is not
        // WrittenEarlier.
        std::int32_t earlier;
    };
    // The order matters, since each case builds on the files written before it. Entry 3 becomes
    // B.BMP and so blocks entry 4, and entry 5 reaches A.TXT through the link and names entry 1.
    // Entry 2 is tried again at the end and still names entry 1, so a refused attempt does not
    // become the file's owner.
    const Case cases[] = {
        {1, ExtractOutcome::Written, 0},        {2, ExtractOutcome::WrittenEarlier, 1},
        {3, ExtractOutcome::Written, 0},        {4, ExtractOutcome::WrittenEarlier, 3},
        {5, ExtractOutcome::WrittenEarlier, 1}, {6, ExtractOutcome::Written, 0},
        {2, ExtractOutcome::WrittenEarlier, 1},
    };
    // Holds what was written between the calls. The calls belong to one run because they are given
    // this same object, not because they use the same reader.
    ExtractRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        const ExtractResult result = archive.ExtractEntry(c.k, out, kConvertAll, run);
        EXPECT_EQ(result.outcome, c.want);
        EXPECT_EQ(result.earlier_entry, c.earlier);
    }
    // Only the file that was there before the run was asked about.
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"C.TXT"});
    // Entries 2 and 5 were both aimed at this file, and neither changed it.
    EXPECT_EQ(ReadFileBytes(out / "A.TXT"), Text("first"));
    EXPECT_EQ(ReadFileBytes(out / "C.TXT"), Text("c"));
    // The link is left as a link, neither replaced by a file nor removed.
    EXPECT_TRUE(std::filesystem::is_symlink(out / "LINK.TXT"));
    // A BMP file begins with 'B', while the data of entry 4 begin with 'r', so this byte shows
    // whose data the file holds.
    EXPECT_EQ(ReadFileBytes(out / "B.BMP")[0], 'B');

    // A new run asks before it replaces.
    asked.clear();
    // Starts with no written files on record, so A.TXT is now just an existing file and entry 2
    // may replace it after the question.
    ExtractRun next;
    EXPECT_EQ(archive.ExtractEntry(2, out, kConvertAll, next).outcome, ExtractOutcome::Written);
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"A.TXT"});
    EXPECT_EQ(ReadFileBytes(out / "A.TXT"), Text("second"));
}

// Every 8-bit PMS of the fixtures named .PMS converts to a BMP whose pixels are its reference.
TEST(FixtureConversions, EveryPms8ConvertsToItsReferencePicture) {
    int converted = 0;
    for (const auto& archive_info : test::Manifest()["archives"]) {
        const std::string path = archive_info["path"];
        // One folder per archive, so that equal entry names in two archives do not meet; with no
        // question set, the second would be skipped.
        TempDir out;
        TUnAld archive(FixturePath(path));
        for (const auto& entry : archive_info["entries"]) {
            const std::string name = entry["name"];
            // The comparison is case-sensitive, in keeping with the upper-case .BMP expected
            // below. Entries of other types, or with 8-bit PMS data under another extension, are
            // passed over.
            if (entry["type"] != "pms8" || !name.ends_with(".PMS"))
                continue;
            SCOPED_TRACE(path + ": " + name);
            const ExtractResult result =
                archive.ExtractEntry(entry["index"], out.path(), kConvertAll);
            ASSERT_EQ(result.outcome, ExtractOutcome::Written);
            // Cuts off the four characters of the extension: RAMP48.PMS becomes RAMP48.BMP.
            const std::string bmp_name = name.substr(0, name.size() - 4) + ".BMP";
            EXPECT_EQ(result.path, out.path() / bmp_name);
            ExpectSamePicture(out.path() / bmp_name,
                              FixturePath(entry["image"]["reference_png"].get<std::string>()));
            ++converted;
        }
    }
    // Keeps the test from passing when the filter above matches nothing. Adding or removing such
    // an entry in the fixtures means changing this number.
    EXPECT_EQ(converted, 8);
}

// Compares two ways to the same text: the lines that LoadScenarioText returns and the file that
// ExtractEntry writes.
TEST(FixtureConversions, EveryScenarioEntryDecodes) {
    int decoded = 0;
    for (const auto& archive_info : test::Manifest()["archives"]) {
        const std::string path = archive_info["path"];
        TempDir out;
        TUnAld archive(FixturePath(path));
        for (const auto& entry : archive_info["entries"]) {
            if (entry["type"] != "sco")
                continue;
            const std::string name = entry["name"];
            SCOPED_TRACE(path + ": " + name);
            // LoadScenarioText works on the selected entry, so the selection has to come first.
            archive.SelectEntry(entry["index"]);
            std::vector<std::string> lines;
            archive.LoadScenarioText(lines);
            // At least one line must have text, since an empty result would also agree with an
            // empty output file.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [](const std::string& l) { return !l.empty(); }));
            const ExtractResult result =
                archive.ExtractEntry(entry["index"], out.path(), kConvertAll);
            ASSERT_EQ(result.outcome, ExtractOutcome::Written);
            // Joined from the lines loaded above, with CR LF because kConvertAll leaves the text
            // encoding at its default.
            std::string want;
            for (const std::string& line : lines)
                want += line + "\r\n";
            EXPECT_EQ(ReadFileBytes(result.path), Text(want));
            ++decoded;
        }
    }
    // As with the pictures, a fixed count, so that a manifest without matching entries makes the
    // test fail.
    EXPECT_EQ(decoded, 6);
}

} // namespace
} // namespace tessaly
