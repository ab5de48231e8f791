/*
 * Checks how scenario bytes become lines of text. ScoCharCode is tested first, one position at a
 * time: how many bytes it takes and which character they give. ScoToText is then tested on short
 * byte runs, where breaks, dropped runs and empty lines are counted, and last on entries of the
 * fixture archives. Wanted texts are written in UTF-8 and either converted to code page 932 or
 * compared after the decoded lines are converted back.
 */
#include "support/FixtureManifest.h"
#include "support/TestData.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"
#include "text/SjisString.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace tessaly {
namespace {

using test::Hex;

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros need a function that returns void; value_or
// then lets the test go on with an empty string after the failure is noted.
std::string Sjis(std::string_view utf8) {
    const auto sjis = Utf8ToCp932(utf8);
    EXPECT_TRUE(sjis.has_value()) << utf8;
    return sjis.value_or("");
}

// The lines as UTF-8, for readable failure messages.
std::vector<std::string> Utf8(const std::vector<std::string>& sjis_lines) {
    std::vector<std::string> out;
    for (const auto& line : sjis_lines)
        out.push_back(Cp932ToUtf8(line));
    return out;
}

// The line put in beforehand shows that ScoToText replaces the contents of the vector: if it
// appended, each decoded result would begin with that line.
std::vector<std::string> Decode(const std::vector<std::uint8_t>& sco) {
    std::vector<std::string> lines = {"left over from before"};
    ScoToText(lines, sco);
    return lines;
}

// Three outcomes are told apart: bytes that give a character, bytes that are taken but give none,
// and a byte that is not text at all.
TEST(ScoText, CharCodeClassifiesEachPosition) {
    struct Case {
        const char* name;
        std::uint8_t first, second;
        // 0 means the byte is no text and ends a run. 1 or 2 is the number of bytes taken, even
        // when they give no character, as with a lead byte before a space.
        int want_bytes;
        std::string want_utf8; // empty: no character
    } cases[] = {
        {"double-byte character", 0x82, 0xA0, 2, "あ"},
        {"lowest trail byte", 0x81, 0x40, 2, "　"},
        {"highest lead and trail bytes", 0xEA, 0xA4, 2, "熙"},
        {"trail byte 0x80", 0x83, 0x80, 2, "ム"},
        {"0x5C trail byte", 0x95, 0x5C, 2, "表"},
        {"lead byte before a space", 0x82, 0x20, 2, ""},
        {"lead byte before 0x7F", 0x82, 0x7F, 2, ""},
        {"lead byte before 0xFD", 0x9F, 0xFD, 2, ""},
        {"lead byte before zero", 0xE0, 0x00, 2, ""},
        {"voiced ka", 0xB6, 0xDE, 2, "が"},
        {"voiced chi", 0xC1, 0xDE, 2, "ぢ"},
        {"voiced tsu", 0xC2, 0xDE, 2, "づ"},
        {"voiced to", 0xC4, 0xDE, 2, "ど"},
        {"voiced ha", 0xCA, 0xDE, 2, "ば"},
        {"voiced ho", 0xCE, 0xDE, 2, "ぼ"},
        {"u cannot take the voiced mark", 0xB3, 0xDE, 2, ""},
        {"na cannot take the voiced mark", 0xC5, 0xDE, 2, ""},
        {"two voiced marks", 0xDE, 0xDE, 2, ""},
        {"semi-voiced ha", 0xCA, 0xDF, 2, "ぱ"},
        {"semi-voiced ho", 0xCE, 0xDF, 2, "ぽ"},
        {"ka cannot take the semi-voiced mark", 0xB6, 0xDF, 2, ""},
        {"0xA0 is no character", 0xA0, 0x00, 1, ""},
        {"voiced mark alone", 0xDE, 0x41, 1, ""},
        {"semi-voiced mark alone", 0xDF, 0x00, 1, ""},
        {"space", 0x20, 0x82, 1, "　"},
        {"letter", 0x41, 0x42, 0, ""},
        {"zero", 0x00, 0x00, 0, ""},
        {"0x1F", 0x1F, 0xB1, 0, ""},
        {"0x21", 0x21, 0xB1, 0, ""},
        {"0x80", 0x80, 0x40, 0, ""},
        {"0xFD", 0xFD, 0x40, 0, ""},
        {"0xFF", 0xFF, 0x40, 0, ""},
    };
    for (const auto& c : cases) {
        // Starts at a value other than 0 so that a call which leaves the code untouched shows up;
        // where no character is wanted the code must turn into the empty string.
        std::uint16_t code = 0xFFFF;
        EXPECT_EQ(ScoCharCode(c.first, c.second, code), c.want_bytes) << c.name;
        EXPECT_EQ(CharCodeToStr(code), Sjis(c.want_utf8)) << c.name;
    }
}

// The second byte is zero throughout, so no voiced mark can join and each kana must take exactly
// one byte.
TEST(ScoText, EveryOneByteKanaBecomesItsFullWidthForm) {
    // 0xA1 to 0xDD in order; katakana come out as hiragana.
    const std::string want_utf8 = "。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそ"
                                  "たちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん";
    const std::string want = Sjis(want_utf8);
    // 0xA1 to 0xDD are 61 kana, so 122 bytes. This has to be an ASSERT, because the loop cuts
    // `want` by position and a wrong length would shift or overrun the pieces.
    ASSERT_EQ(want.size(), 2u * (0xDD - 0xA1 + 1));
    for (int k = 0xA1; k <= 0xDD; ++k) {
        std::uint16_t code = 0;
        EXPECT_EQ(ScoCharCode(static_cast<std::uint8_t>(k), 0x00, code), 1) << std::hex << k;
        // For k = 0xB1 the offset is 2 * 16 = 32, which is あ, the seventeenth character of the
        // list.
        EXPECT_EQ(CharCodeToStr(code), want.substr(2 * (k - 0xA1), 2)) << std::hex << k;
    }
}

// Joins parts so that a counted run of zeros can stand between pieces written as hex.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint8_t> Zeros(std::size_t count) {
    // The round brackets matter: with braces the arguments would be taken as a list of two
    // elements.
    return std::vector<std::uint8_t>(count, 0);
}

// A run needs at least three characters to become a line, and it must be ended by a break; text
// still open at the end of the data is dropped. Breaks that do not end a kept line are counted,
// and the third and the tenth in a row each give an empty line, with no more after that.
TEST(ScoText, RunsOfTextBecomeLines) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sco;
        std::vector<std::string> want_utf8;
    } cases[] = {
        {"empty data", {}, {}},
        {"one break", Zeros(1), {}},
        {"two breaks", Zeros(2), {}},
        {"three breaks", Zeros(3), {""}},
        {"nine breaks", Zeros(9), {""}},
        {"ten breaks", Zeros(10), {"", ""}},
        {"forty breaks", Zeros(40), {"", ""}},
        {"three characters and a break", Hex("82 A0 82 A2 82 A4 00"), {"あいう"}},
        {"text at the end is dropped", Hex("82 A0 82 A2 82 A4"), {}},
        {"two characters make no line", Hex("82 A0 82 A2 00"), {}},
        {"the short run's break counts", Hex("82 A0 82 A2 00 00 00"), {""}},
        {"one-byte kana", Hex("BA DD C6 C1 CA 00"), {"こんにちは"}},
        {"voiced kana", Hex("B6 DE B6 DE B6 DE 00"), {"ががが"}},
        {"semi-voiced kana", Hex("CA DF CB DF CC DF 00"), {"ぱぴぷ"}},
        {"a mark joins its kana", Hex("B6 B6 DE 00"), {}},
        {"a mark that cannot join vanishes", Hex("B1 B3 DE B2 B3 00"), {"あいう"}},
        {"a lone mark does not end the run", Hex("82 A0 82 A2 DE 82 A4 00"), {"あいう"}},
        {"a lead byte takes the space after it", Hex("82 A0 82 20 82 A2 82 A4 00"), {"あいう"}},
        {"a space between kana", Hex("B1 20 B2 B3 00"), {"あ　いう"}},
        {"ASCII text is three breaks", Hex("41 42 43"), {""}},
        {"ASCII ends a run", Hex("82 A0 82 A2 82 A4 41 82 A6 82 A8 82 AA"), {"あいう"}},
        {"a lead byte at the very end", Hex("82 A0 82 A2 82 A4 00 82"), {"あいう"}},
        {"25 breaks between two lines give two empty lines",
         Bytes({Hex("82 A0 82 A2 82 A4"), Zeros(25), Hex("82 A6 82 A8 82 AA 00")}),
         {"あいう", "", "", "えおが"}},
        {"a kept line resets the count",
         Bytes({Zeros(2), Hex("82 A0 82 A2 82 A4"), Zeros(3), Hex("82 A6 82 A8 82 AA 00")}),
         {"あいう", "えおが"}},
    };
    // In the case with 25 breaks, the first ends あいう and is not counted. The other 24 pass the
    // third and the tenth, which gives two empty lines. In the last case only two of the three
    // breaks are counted, so none appears.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(Decode(c.sco)), c.want_utf8) << c.name;
}

// Bytes between texts count as breaks and may add empty lines; the archive tests compare the text
// alone.
std::vector<std::string> NonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Both archives are held against the same wanted lines. Katakana such as カウンター must be stored as
// two-byte characters in either, because one-byte kana come out as hiragana.
TEST(ScoText, OneByteKanaAndTwoByteScenariosGiveTheSameText) {
    struct Case {
        int index;
        std::vector<std::string> want_utf8;
    } cases[] = {
        {1,
         {"雨上がりの午後、図書館へ行きました。", "カウンターで「ポケット辞典」を借ります。",
          "次はどうしますか？", "ページをめくると、ぱらぱらと音がしました。",
          "きょうはもう帰りましょう。"}},
        {2, {"第二章　夕暮れのバス停", "はんかくのかたかなとゼンカクのカタカナ、数字は１２３。"}},
    };
    for (const auto& c : cases) {
        const auto two_byte = Decode(test::ManifestEntryBytes("archives/FIXSA.ALD", c.index));
        const auto one_byte = Decode(test::ManifestEntryBytes("archives/FIXKSA.ALD", c.index));
        EXPECT_EQ(Utf8(NonEmpty(two_byte)), c.want_utf8) << "FIXSA.ALD #" << c.index;
        EXPECT_EQ(Utf8(NonEmpty(one_byte)), c.want_utf8) << "FIXKSA.ALD #" << c.index;
    }
}

TEST(ScoText, DiskPagesWithOneByteKana) {
    struct Case {
        int index;
        std::vector<std::string> want_utf8;
    } cases[] = {
        {1,
         {"朝の駅でミルクコーヒーを買った。", "ホームにはだれもいない。ベンチがひとつ。",
          "電車を待ちますか？", "いいえ", "ガタンゴトン、電車がやって来た。",
          "しばらく歩いてみよう。"}},
        {2, {"車窓から海が見える。きらきら、ぴかぴか。", "ゆっくり　ゆっくり、ぼくらは進む。"}},
    };
    for (const auto& c : cases) {
        const auto lines = Decode(test::ManifestEntryBytes("archives/FIXDISK.DAT", c.index));
        EXPECT_EQ(Utf8(NonEmpty(lines)), c.want_utf8) << "FIXDISK.DAT #" << c.index;
        // A one-byte character left in a line breaks this equation: two double-byte characters and
        // one half-width kana are 5 bytes, but 3 characters call for 6.
        for (const auto& line : lines)
            EXPECT_EQ(line.size(), 2 * static_cast<std::size_t>(CharCount(line)))
                << "only two-byte characters: " << Cp932ToUtf8(line);
    }
}

} // namespace
} // namespace tessaly
