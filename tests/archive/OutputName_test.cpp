/*
 * Checks how an entry name, held as CP932 bytes, becomes the name of an output file. The extension
 * functions work on those bytes and return bytes, while the safe-name function returns UTF-8 or no
 * value. Both tests lean on double-byte characters whose second byte looks like a backslash or a
 * letter, which a plain byte search would misread.
 */
#include "archive/OutputName.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// The extension runs from the last dot, dot included, and a name without a dot gets the new one
// appended. The new extension turns lowercase when the old one has letters and all are lowercase:
// .x1 gives .bmp, while .pMs and the letterless .123 give .BMP.
TEST(OutputName, ExtensionsAreFoundCharacterByCharacter) {
    struct Case {
        std::string name;
        std::string ext;
        std::string as_bmp;
    };
    const Case cases[] = {
        {"CG01.PMS", ".PMS", "CG01.BMP"},
        {"MAKEFILE", "", "MAKEFILE.BMP"},
        {"A.B.C", ".C", "A.B.BMP"},
        // The new extension takes the old one's case.
        {"low.pms", ".pms", "low.bmp"},
        {"start.sco", ".sco", "start.bmp"},
        {"Mixed.Pms", ".Pms", "Mixed.BMP"},
        {"LOW.pMs", ".pMs", "LOW.BMP"},
        {"name.x1", ".x1", "name.bmp"},
        {"name.123", ".123", "name.BMP"},
        {"NAME.1", ".1", "NAME.BMP"},
        // A trail byte in the letters' range is no letter: ＡＢ after the dot.
        {"A.\x82\x60\x82\x61", ".\x82\x60\x82\x61", "A.BMP"},
        {".PMS", ".PMS", ".BMP"},
        {"END.", ".", "END.BMP"},
        {"", "", ".BMP"},
        // ソフト表.PMS: the 0x5C trail bytes are no separators and 表 stays whole.
        {"\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS", ".PMS", "\x83\x5C\x83\x74\x83\x67\x95\x5C.BMP"},
        {"\x95\x5C", "", "\x95\x5C.BMP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtensionOf(c.name), c.ext) << c.name;
        EXPECT_EQ(ReplaceExtension(c.name, ".BMP"), c.as_bmp) << c.name;
    }
}

TEST(OutputName, RefusesNamesThatLeaveTheFolderAndEscapesTheRest) {
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> want;
    };
    // Escaping the percent sign itself keeps a name that really contains %01 apart from one
    // holding the byte 0x01. In A 81 / B the slash cannot be a trail byte, so both bytes are
    // escaped and no separator is left in the result, whereas a slash standing alone refuses the
    // name.
    const Case cases[] = {
        {"plain", "CG01.BMP", "CG01.BMP"},
        {"0x5C trail bytes", "\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS",
         "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.PMS"},
        {"three dots are a name", "...", "..."},
        {"a leading dot is a name", ".hidden", ".hidden"},
        {"percent is escaped", "100%.TXT", "100%25.TXT"},
        {"control characters are escaped",
         "A\x01"
         "B",
         "A%01B"},
        {"a lead byte at the end", "AB\x81", "AB%81"},
        {"a lead byte before a slash is no character", "A\x81/B", "A%81%2FB"},
        {"half-width katakana", "\xB6\xC0.TXT", "\xEF\xBD\xB6\xEF\xBE\x80.TXT"},
        {"parent folder", "..\\X.PMS", std::nullopt},
        {"backslash", "A\\B", std::nullopt},
        {"slash", "A/B", std::nullopt},
        {"absolute", "/etc/passwd", std::nullopt},
        {"drive colon", "C:X.PMS", std::nullopt},
        {"colon anywhere", "X.PMS:stream", std::nullopt},
        {"dot", ".", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"empty", "", std::nullopt},
        {"a single-byte backslash after a double-byte character", "\x95\x5C\\", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeOutputName(c.name), c.want) << c.what;
}

} // namespace
} // namespace tessaly
