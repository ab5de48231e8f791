/*
 * Checks how an ExtractManifest turns into JSON text and back, and how its time stamps turn into
 * text and back. Most tests start from Sample() and change either the struct before ManifestJson
 * writes it or the parsed JSON before ParseManifest reads it. ManifestJson keeps the entries in
 * the order of the struct and ParseManifest sorts them by link, so one entry has different indexes
 * on the two sides. The failure tests fix the exact wording that names a bad record and its field.
 */
#include "archive/ExtractManifest.h"
#include "base/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using ::testing::HasSubstr;

TEST(ExtractManifest, TimeStampsReadAsTheyAreWritten) {
    struct Case {
        // Counts 100-nanosecond units from the start of 1601 in UTC, so 10,000,000 make one
        // second. The 1970 case is 11,644,473,600 seconds, or 134,774 days, after that start.
        std::uint64_t filetime;
        const char* text;
    };
    const Case cases[] = {
        {0, "1601-01-01T00:00:00Z"},
        {125784795040000000, "1999-08-07T06:05:04Z"},
        {125784795040000001, "1999-08-07T06:05:04.0000001Z"},
        {116444736000000000, "1970-01-01T00:00:00Z"},
        {126256467065000000, "2001-02-03T04:05:06.5000000Z"},
        {132223104000000000, "2020-01-01T00:00:00Z"},
        {127237824000000000, "2004-03-15T00:00:00Z"}, // after a leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fraction is left out when it is zero and otherwise written with all seven digits:
        // one unit past a whole second gives ".0000001" and 5,000,000 units give ".5000000".
        EXPECT_EQ(FileTimeText(c.filetime), c.text);
        EXPECT_EQ(ParseFileTimeText(c.text), c.filetime);
    }
    // Reading is looser than writing. A fraction of fewer than seven digits is scaled up, so ".5"
    // means 5,000,000 units and gives the same value as ".5000000" in the table.
    EXPECT_EQ(ParseFileTimeText("2001-02-03T04:05:06.5Z"), 126256467065000000u);
    // Each text breaks one rule: a space for the T, no Z, a day or month that does not exist, a
    // year before 1601, hour 24, a dot without digits, an eighth fraction digit, or a letter among
    // the digits.
    for (const char* bad :
         {"", "yesterday", "1999-08-07 06:05:04Z", "1999-08-07T06:05:04", "1999-02-30T00:00:00Z",
          "1999-13-01T00:00:00Z", "1600-12-31T23:59:59Z", "1999-08-07T24:00:00Z",
          "1999-08-07T06:05:04.Z", "1999-08-07T06:05:04.12345678Z", "1999-08-07T06:05:04.1x3Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseFileTimeText(bad));
    }
}

// Gives a fresh two-entry manifest that the tests may change freely. Several tests rely on its
// order: entries[0] is the picture with link 3, entries[1] the unconverted file with link 1.
ExtractManifest Sample() {
    ExtractManifest manifest;
    manifest.kind = akAld;
    manifest.volumes = {{1, "game/GAMEA.ALD"}, {2, "game/GAMEB.ALD"}};
    ManifestEntry picture;
    picture.link = 3;
    picture.volume = 2;
    picture.slot = 1;
    // The name is held as code page 932 bytes, while the file path below is UTF-8. Two of its
    // characters end in byte 5C, which is a backslash in ASCII, so code that searched the bytes
    // for separators would cut the name.
    picture.name = "\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS";
    picture.filetime = 125784795040000000;
    picture.header_length = 32;
    picture.file = "out/ソフト表.PNG";
    picture.conversion = EntryConversion::Png;
    RecordedPicture recorded;
    recorded.format = PictureFormat::Pms;
    recorded.x = 3;
    recorded.y = 4;
    recorded.width = 24;
    recorded.height = 12;
    recorded.mask = 0x7FFF;
    recorded.version = 1;
    recorded.transparent = 7;
    recorded.palette.resize(256);
    // The three channels run differently, so swapped channels or shifted colours show up in the
    // comparison. The third wraps at 256: colour 100 is {100, 155, 44}, as 300 - 256 = 44.
    for (int i = 0; i < 256; ++i)
        recorded.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 3)};
    picture.picture = recorded;
    // The two digests use different letters, so a mix-up of the two fields would be noticed.
    picture.sha256 = std::string(64, 'a');
    picture.file_sha256 = std::string(64, 'b');
    ManifestEntry raw;
    raw.link = 1;
    raw.volume = 1;
    raw.slot = 1;
    raw.name = "MEMO.TXT";
    raw.filetime = 1;
    raw.header_length = 32;
    raw.file = "out/MEMO.TXT";
    manifest.entries = {picture, raw}; // not in link order
    return manifest;
}

TEST(ExtractManifest, ReadsBackWhatItWritesInLinkOrder) {
    const ExtractManifest written = Sample();
    const ExtractManifest read = ParseManifest(ManifestJson(written), "m.json");
    EXPECT_EQ(read.kind, akAld);
    ASSERT_EQ(read.volumes.size(), 2u);
    EXPECT_EQ(read.volumes[1].number, 2);
    EXPECT_EQ(read.volumes[1].file, "game/GAMEB.ALD");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].link, 1);
    // Reading sorted the entries by link, so the picture that Sample() put first is now second,
    // behind link 1.
    const ManifestEntry& picture = read.entries[1];
    const ManifestEntry& want = written.entries[0];
    EXPECT_EQ(picture.link, want.link);
    EXPECT_EQ(picture.volume, want.volume);
    EXPECT_EQ(picture.slot, want.slot);
    EXPECT_EQ(picture.name, want.name);
    EXPECT_EQ(picture.filetime, want.filetime);
    EXPECT_EQ(picture.header_length, want.header_length);
    EXPECT_EQ(picture.file, want.file);
    EXPECT_EQ(picture.conversion, EntryConversion::Png);
    EXPECT_EQ(picture.sha256, want.sha256);
    EXPECT_EQ(picture.file_sha256, want.file_sha256);
    // This has to be an ASSERT: the lines below dereference the optional, which must not happen
    // when it is empty.
    ASSERT_TRUE(picture.picture);
    EXPECT_EQ(picture.picture->format, PictureFormat::Pms);
    EXPECT_EQ(picture.picture->x, 3);
    EXPECT_EQ(picture.picture->y, 4);
    EXPECT_EQ(picture.picture->mask, 0x7FFF);
    EXPECT_EQ(picture.picture->transparent, 7);
    EXPECT_EQ(picture.picture->palette, want.picture->palette);
}

// A manifest is edited by hand: it is laid out as every command's JSON, two spaces a level.
TEST(ExtractManifest, IsIndentedByTwoSpacesALevel) {
    const std::string text = ManifestJson(Sample());
    // The library's default object type keeps its keys sorted, so this comparison also demands
    // that ManifestJson writes the fields of each object in alphabetical order. The final newline
    // is the manifest's own, as dump() adds none.
    EXPECT_EQ(text, nlohmann::json::parse(text).dump(2) + "\n");
    EXPECT_NE(text.find("\n  \"entries\": [\n    {\n      \""), std::string::npos) << text;
}

TEST(ExtractManifest, TheTextIsLaidOutAsTheJsonLibraryLaysItOut) {
    // The text is written directly; parsed and dumped again by the JSON library with an indent
    // of 2 it must come back character for character.
    struct Case {
        const char* name;
        ExtractManifest manifest;
    };
    ExtractManifest odd = Sample();
    odd.kind = akCgDat; // no header lengths
    // Quotes, backslashes and control characters below 0x20 need a JSON escape; 0x7F does not. The
    // slash after \x7f ends the hex escape, since the D and E of DEL would otherwise be read as
    // more hex digits.
    odd.volumes[0].file = "a \"quoted\" \\ path/\t\x01\x1f\x7f/DEL";
    odd.entries[1].file = "out/\b\f\n\r/メモ \"1\".TXT";
    odd.entries[0].filetime.reset(); // a DAT has no time stamps
    odd.entries[1].filetime.reset();
    odd.entries[1].slot = 0; // an added entry
    odd.entries[1].sha256.clear();
    odd.entries[1].file_sha256.clear();
    ExtractManifest kinds = Sample();
    for (const PictureFormat format :
         {PictureFormat::Pms16, PictureFormat::LegacyPms, PictureFormat::Vsp, PictureFormat::Qnt}) {
        // Copies the picture entry once per format and keeps just the fields that suit it: Pms16
        // loses mask and palette, LegacyPms keeps both, Vsp gets a bank and 16 colours, and Qnt
        // has alpha but no mask or palette.
        ManifestEntry entry = kinds.entries[0];
        // The list grows from 2 to 5 entries during the loop, so the new links are 12 to 15 and
        // stay clear of links 1 and 3.
        entry.link = static_cast<std::int32_t>(kinds.entries.size()) + 10;
        entry.picture->format = format;
        entry.picture->bank = format == PictureFormat::Vsp ? std::optional<int>(3) : std::nullopt;
        if (format != PictureFormat::LegacyPms)
            entry.picture->mask.reset();
        if (format == PictureFormat::Pms16 || format == PictureFormat::Qnt)
            entry.picture->palette.clear();
        if (format == PictureFormat::Vsp)
            entry.picture->palette.resize(16);
        entry.picture->has_alpha = format == PictureFormat::Qnt;
        kinds.entries.push_back(entry);
    }
    ExtractManifest empty;
    // One volume is needed even without entries, because the text is also parsed below and
    // ParseManifest refuses an empty volume list.
    empty.volumes = {{1, "EMPTY.ALD"}};
    const Case cases[] = {
        {"sample", Sample()},
        {"odd characters, fields left out", odd},
        {"every picture kind", kinds},
        {"no entries", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ManifestJson(c.manifest);
        EXPECT_EQ(text, nlohmann::json::parse(text).dump(2) + "\n");
        EXPECT_EQ(ParseManifest(text, "m.json").entries.size(), c.manifest.entries.size());
    }
    // A path that is no UTF-8 is refused as the JSON library refuses it.
    ExtractManifest bad = Sample();
    // Byte FF cannot occur anywhere in UTF-8.
    bad.entries[1].file = "out/\xff.TXT";
    EXPECT_THROW(ManifestJson(bad), nlohmann::json::type_error);
}

TEST(ExtractManifest, TheRecordedNameBytesHoldUntilTheNameIsEdited) {
    // The JSON keeps the order of Sample(), so index 1 here is MEMO.TXT, which ParseManifest then
    // returns as entries[0].
    nlohmann::json json = nlohmann::json::parse(ManifestJson(Sample()));
    // Bytes that read as the same UTF-8 name as another form would: the recorded ones win.
    json["entries"][1]["name_cp932"] = "4d454d4f2e545854";
    EXPECT_EQ(ParseManifest(json.dump(), "m.json").entries[0].name, "MEMO.TXT");
    // An edited name is converted; a name given without bytes too.
    json["entries"][1]["name"] = "メモ.TXT";
    // The recorded bytes still spell MEMO.TXT and no longer match the edited name, so they are
    // passed over and the new name is converted to code page 932.
    EXPECT_EQ(ParseManifest(json.dump(), "m.json").entries[0].name, "\x83\x81\x83\x82.TXT");
    json["entries"][1].erase("name_cp932");
    json["entries"][1]["name"] = "NEW.TXT";
    EXPECT_EQ(ParseManifest(json.dump(), "m.json").entries[0].name, "NEW.TXT");
}

TEST(ExtractManifest, EachBadRecordIsNamedWithItsField) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        // Needs to be only a part of the error text. A record is named by its place in the list
        // until its link is known, then by link, and by link and name once the name has been read:
        // "entry 2 of the list", "link 1", "link 1 (MEMO.TXT)".
        std::string message;
    };
    const Case cases[] = {
        {"no version", [](nlohmann::json& m) { m.erase("tessaly_manifest"); },
         "m.json: field \"tessaly_manifest\": missing"},
        {"later version", [](nlohmann::json& m) { m["tessaly_manifest"] = 2; },
         "m.json: field \"tessaly_manifest\": only version 1 is read"},
        {"volume listed twice", [](nlohmann::json& m) { m["set"]["volumes"][1]["volume"] = 1; },
         "m.json: volume 2 of the list: field \"volume\": volume 1 is listed twice"},
        {"volume 0", [](nlohmann::json& m) { m["set"]["volumes"][0]["volume"] = 0; },
         "m.json: volume 1 of the list: field \"volume\": 0 is not from 1 to 255"},
        {"no volumes", [](nlohmann::json& m) { m["set"]["volumes"] = nlohmann::json::array(); },
         "m.json: set: field \"volumes\": missing"},
        {"entry no object", [](nlohmann::json& m) { m["entries"][1] = 5; },
         "m.json: entry 2 of the list: is no object"},
        {"no file", [](nlohmann::json& m) { m["entries"][1].erase("file"); },
         "m.json: link 1 (MEMO.TXT): field \"file\": missing"},
        {"bad name bytes", [](nlohmann::json& m) { m["entries"][1]["name_cp932"] = "4g"; },
         "m.json: link 1: field \"name_cp932\": is not pairs of hex digits"},
        {"name too long",
         [](nlohmann::json& m) { m["entries"][1]["name"] = std::string(256, 'A'); },
         "field \"name\": 256 bytes in code page 932; an entry header holds at most 255"},
        {"no name in an ALD",
         [](nlohmann::json& m) {
             m["entries"][1].erase("name");
             m["entries"][1].erase("name_cp932");
         },
         "m.json: link 1: field \"name\": missing"},
        {"bad digest", [](nlohmann::json& m) { m["entries"][0]["sha256"] = "ABC"; },
         "link 3 (ソフト表.PMS): field \"sha256\": is not 64 lower-case hex digits"},
        {"picture kind", [](nlohmann::json& m) { m["entries"][0]["picture"]["kind"] = "gif"; },
         "link 3 (ソフト表.PMS): field \"picture.kind\": \"gif\" is no picture kind"},
        {"picture width", [](nlohmann::json& m) { m["entries"][0]["picture"]["width"] = 0; },
         "field \"picture.width\": 0 is not from 1 to 16384"},
        {"picture without fields", [](nlohmann::json& m) { m["entries"][0].erase("picture"); },
         "link 3 (ソフト表.PMS): field \"picture\": missing"},
        {"picture version", [](nlohmann::json& m) { m["entries"][0]["picture"]["version"] = 3; },
         "field \"picture.version\": 3 is not from 1 to 2"},
        {"text without digests", [](nlohmann::json& m) { m["entries"][1]["conversion"] = "text"; },
         "link 1 (MEMO.TXT): field \"sha256\": missing: scenario text is taken back only "
         "unchanged"},
        {"time stamp in a DAT", [](nlohmann::json& m) { m["set"]["kind"] = "cg-dat"; },
         "field \"timestamp\": a DAT entry has no time stamp"},
    };
    const nlohmann::json good = nlohmann::json::parse(ManifestJson(Sample()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so that one case's damage does not reach the next.
        nlohmann::json json = good;
        c.edit(json);
        try {
            ParseManifest(json.dump(), "m.json");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // Only Error is caught. An exception of the JSON library would leave the loop and fail
            // the test, so bad fields must be reported as Error with the file name and record.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

} // namespace
} // namespace tessaly
