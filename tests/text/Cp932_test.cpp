/*
 * Pins the conversions between code page 932 and UTF-8 in both directions, case by case. Towards
 * UTF-8, bytes that form no character become U+FFFD, or percent escapes in the form for file
 * names; towards code page 932, text that cannot be expressed gives an empty optional.
 */
#include "text/Cp932.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// The trail byte 0x5C is also the ASCII backslash, so it must stay inside ソ and 表 instead of
// coming out on its own.
TEST(Cp932, ToUtf8) {
    struct Case {
        const char* name;
        std::string cp932;
        std::string want;
    } cases[] = {
        {"ascii", "CG01.PMS", "CG01.PMS"},
        {"0x5C trail bytes", "\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS", "ソフト表.PMS"},
        {"half-width kana", "\xB6\xC0\xB6\xC5", "ｶﾀｶﾅ"},
        {"full-width space", "\x81\x40", "\xE3\x80\x80"},
        {"undefined double-byte", "a\x85\x40z", "a\xEF\xBF\xBDz"},
        {"lone lead byte at the end", "a\x82", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.want) << c.name;
}

// Percent itself must become %25; otherwise a file really named "%85%40.PMS" would get the same
// escaped name as one holding the bytes 0x85 0x40.
TEST(Cp932, EscapedForFileNames) {
    struct Case {
        const char* name;
        std::string cp932;
        bool controls;
        std::string want;
    } cases[] = {
        {"plain name unchanged", "\x96\xBC\x91\x4F.TXT", true, "名前.TXT"},
        {"percent is escaped", "100%.TXT", true, "100%25.TXT"},
        {"undefined double-byte escaped whole", "\x85\x40.PMS", true, "%85%40.PMS"},
        {"control characters escaped", "A\nB", true, "A%0AB"},
        {"control characters kept on request", "A\tB", false, "A\tB"},
        {"lone lead byte", "X\xFC", true, "X%FC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp932ToEscapedUtf8(c.cp932, c.controls), c.want) << c.name;
}

TEST(Cp932, FromUtf8) {
    EXPECT_EQ(Utf8ToCp932("ソフト表.PMS"), std::string("\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS"));
    EXPECT_EQ(Utf8ToCp932("ABC"), std::string("ABC"));
    EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80").has_value()) << "an emoji has no cp932 form";
    EXPECT_FALSE(Utf8ToCp932("\xFF").has_value()) << "invalid UTF-8";
}

} // namespace
} // namespace tessaly
