/*
 * Checks shell-style name patterns on code page 932 text: stars, question marks, sets, ranges and
 * backslash escapes. One table asks whether a pattern matches a whole name, the other whether it
 * holds a working wildcard at all. Both lean on characters whose second byte looks like ASCII
 * syntax, since a matcher that walks bytes instead of characters would get exactly those wrong.
 */
#include "text/NamePattern.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

// Code-page-932 characters whose second byte is an ASCII wildcard, separator or letter.
const std::string kA = "\x82\xA0";     // あ
const std::string kI = "\x82\xA2";     // い
const std::string kSo = "\x83\x5C";    // ソ: its trail byte is '\'
const std::string kLong = "\x81\x5B";  // ー: its trail byte is '['
const std::string kWideA = "\x82\x60"; // Ａ: its trail byte is '`'
const std::string kWideB = "\x82\x61"; // Ｂ: its trail byte is 'a'
const std::string kWideC = "\x82\x41"; // a character whose trail byte is 'A'

// A match must cover the whole name, not just a part of it, and ASCII case does not count on
// either side.
TEST(NamePattern, MatchesNamesAsTheShellWould) {
    struct Case {
        const char* what;
        std::string pattern;
        std::string name;
        bool want;
    };
    // Some cases fail only for a bytewise matcher. The pattern kLong + "X]" is 81 5B 58 5D; read
    // byte by byte it would be 0x81 and the set [X], and would wrongly match 81 58. kWideB and
    // kWideC are 82 61 and 82 41, equal if trail bytes were folded as 'a' and 'A'. With "*A*B" on
    // "xAyAzB" the second star has to stretch over "yAz" before the last B fits.
    const Case cases[] = {
        {"star matches the rest", "*.VSP", "CG0001.VSP", true},
        {"star needs the suffix", "*.VSP", "CG0001.PMS", false},
        {"star matches nothing", "*CG0001.VSP", "CG0001.VSP", true},
        {"star alone matches the empty name", "*", "", true},
        {"empty pattern matches only the empty name", "", "A", false},
        {"question mark is one character", "CG00?2.PMS", "CG0012.PMS", true},
        {"question mark is not zero characters", "CG00?2.PMS", "CG002.PMS", false},
        {"question mark is not two characters", "CG00?2.PMS", "CG00112.PMS", false},
        {"ASCII case is ignored in the pattern", "*.vsp", "CG0001.VSP", true},
        {"ASCII case is ignored in the name", "CG*.VSP", "cg0001.vsp", true},
        {"set", "[AB]*", "B.SCO", true},
        {"set ignores case", "[ab]*", "B.SCO", true},
        {"set misses", "[AB]*", "C.SCO", false},
        {"negated set", "[!AB]*", "C.SCO", true},
        {"negated set with caret", "[^AB]*", "A.SCO", false},
        {"range", "[0-3]*", "2.BIN", true},
        {"range misses", "[0-3]*", "4.BIN", false},
        {"range ignores case", "[a-c].BIN", "B.BIN", true},
        {"closing bracket first is in the set", "[]A]*", "].BIN", true},
        {"dash last is in the set", "[A-]*", "-.BIN", true},
        {"unclosed bracket is itself", "[AB", "[AB", true},
        {"unclosed bracket is no set", "[AB", "A", false},
        {"backslash makes a star itself", "A\\*", "A*", true},
        {"escaped star is no wildcard", "A\\*", "AB", false},
        {"several stars backtrack", "*A*B", "xAyAzB", true},
        {"several stars need their order", "*A*B", "xByA", false},
        {"question mark takes a double-byte character whole", "?.TXT", kA + ".TXT", true},
        {"two question marks are two characters, not two bytes", "??.TXT", kA + ".TXT", false},
        {"two double-byte characters", "??.TXT", kA + kI + ".TXT", true},
        {"double-byte character in a pattern", kA + "*", kA + kI + ".TXT", true},
        {"a trail byte '\\' is no character of its own", "*\\\\*", kSo + ".TXT", false},
        {"a lone '\\' is one", "*\\\\*", "A\\B", true},
        {"a trail byte '[' starts no set", kLong + "X]", kLong + "X]", true},
        {"a trail byte '[' is no set of X", kLong + "X]", "\x81X", false},
        {"a star does not stop inside a character", "*\\\\", kSo, false},
        {"a trail byte is not folded as a letter", kWideB, kWideC, false},
        {"a double-byte character matches itself", kWideB, kWideB, true},
        {"sets take double-byte characters", "[" + kWideA + "-" + kWideB + "].BMP", kWideB + ".BMP",
         true},
        {"sets take them whole", "[" + kWideA + kWideB + "]*", "\x82.BMP", false},
        {"half-width kana are single characters", "?.BMP", "\xB1.BMP", true},
        {"a lead byte at the end is one character", "A?", "A\x82", true},
    };
    // Each case builds its own pattern, so no state can carry over from one match to the next.
    for (const Case& c : cases)
        EXPECT_EQ(NamePattern(c.pattern).Matches(c.name), c.want) << c.what;
}

// Wildcards count only where they act as such: an escaped star or a bracket that is not closed
// leaves a plain name.
TEST(NamePattern, TellsWhetherItHasWildcards) {
    struct Case {
        const char* what;
        std::string pattern;
        bool want;
    };
    // kSo + "*" is 83 5C 2A. Taking 5C for an escape would turn the star into a plain character
    // and give false. In kLong + ".VSP]" the byte 5B would open a set that the last bracket
    // closes, and give true.
    const Case cases[] = {
        {"a plain name", "CG0001.VSP", false},
        {"a star", "*.VSP", true},
        {"a question mark", "CG000?.VSP", true},
        {"a set", "[AB].VSP", true},
        {"an unclosed bracket", "[AB.VSP", false},
        {"an escaped star", "A\\*.VSP", false},
        {"a trail byte '['", kLong + ".VSP]", false},
        {"a trail byte '\\' before a star", kSo + "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamePattern(c.pattern).HasWildcards(), c.want) << c.what;
}

} // namespace
} // namespace tessaly
