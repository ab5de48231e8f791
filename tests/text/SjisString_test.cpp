/*
 * Checks the helpers for code page 932 strings: counting, stepping and copying by character,
 * turning a code into bytes, padding, repeating and formatting numbers with thousands separators.
 * Counting and stepping go by character, while the padding widths go by byte.
 */
#include "text/SjisString.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(jjString, CharCount) {
    struct Case {
        const char* name;
        std::string text;
        int want;
    } cases[] = {
        {"three double-byte characters", "\x82\xA0\x82\xA2\x82\xA4", 3},
        {"letter then double-byte", "a\x82\xA0", 2},
        {"trailing lead byte counts as one", "ab\x82", 3},
        {"empty", "", 0},
        {"half-width kana are single bytes", "\xB1\xB2", 2},
        {"0x5C trail byte stays inside its character", "\x83\x5C\x95\x5C", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharCount(c.text), c.want) << c.name;
}

// Both functions move the pointers they are given, so each call goes on where the last one
// stopped. At the terminating zero they return 0 and NextChar stays there, which is why p ends at
// text + 3.
TEST(jjString, NextCharAndCopyChar) {
    const char text[] = "a\x82\xA0";
    const char* p = text;
    EXPECT_EQ(NextChar(p), 1);
    EXPECT_EQ(NextChar(p), 2);
    EXPECT_EQ(NextChar(p), 0);
    EXPECT_EQ(p, text + 3);

    char out[8] = {};
    char* dst = out;
    const char* src = text + 1;
    EXPECT_EQ(CopyChar(dst, src, false), 1) << "without the flag one byte is copied";
    // The call before took only 0x82, so src now stands on 0xA0, which is no lead byte and is
    // copied alone.
    EXPECT_EQ(CopyChar(dst, src, true), 1);
    EXPECT_EQ(CopyChar(dst, src, true), 0);
    src = text + 1;
    dst = out;
    EXPECT_EQ(CopyChar(dst, src, true), 2);
    EXPECT_EQ(std::string(out, 2), "\x82\xA0");
}

TEST(jjString, CharCodeToStr) {
    struct Case {
        std::uint16_t code;
        std::string want;
    } cases[] = {
        {0x8140, "\x81\x40"},
        {0x41, "A"},
        {0, ""},
        {0x8100, "\x81"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharCodeToStr(c.code), c.want) << std::hex << c.code;
}

// Text longer than the width loses its beginning, not its end: "abcdef" to 4 is "cdef". Widths and
// counts of zero or less give an empty string.
TEST(jjString, PadLeftAndRepeatStr) {
    struct Case {
        std::string text;
        int width;
        std::string want;
    } pads[] = {
        {"abc", 5, "  abc"},
        {"abcdef", 4, "cdef"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -1, ""},
        {"", 2, "  "},
        // Bytes, not characters: a double-byte character may be cut.
        {"\x82\xA0\x82\xA2", 3, "\xA0\x82\xA2"},
    };
    for (const auto& c : pads)
        EXPECT_EQ(PadLeft(c.text, c.width), c.want) << c.text << " to " << c.width;

    EXPECT_EQ(RepeatStr("ab", 3), "ababab");
    EXPECT_EQ(RepeatStr("ab", 0), "");
    EXPECT_EQ(RepeatStr("ab", -2), "");
    EXPECT_EQ(RepeatStr("", 5), "");
}

// Width 0 means neither padding nor cutting, unlike in PadLeft. Otherwise the finished text is
// fitted, separators included: 1,234,567,890 has 13 characters, and width 9 keeps the last nine,
// "4,567,890". The smallest 32-bit value is included because its magnitude does not fit in the
// type.
TEST(jjString, FormatSize) {
    struct Case {
        std::int32_t value;
        std::uint8_t width;
        std::string want;
    } cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {1234567, 0, "1,234,567"},
        {-123, 0, "-123"},
        {-1234, 0, "-1,234"},
        {-123456, 0, "-123,456"},
        {-2147483647 - 1, 0, "-2,147,483,648"},
        {12345, 9, "   12,345"},
        {100, 13, "          100"},
        {1234567890, 13, "1,234,567,890"},
        {1234567890, 9, "4,567,890"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.value, c.width), c.want) << c.value << " width " << int(c.width);
}

} // namespace
} // namespace tessaly
