#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaly {

// A shell-style pattern over code-page-932 names: `*` matches any run of characters, `?` one
// character, `[...]` one character of a set (ranges as `A-Z`, `!` or `^` first for the
// characters not in it, `]` first for itself), and `\` makes the next character stand for
// itself. Pattern and name are read a character at a time by the lead-byte ranges, so `?`
// takes a double-byte character whole and a trail byte (often 0x5C or 0x5B) is never a
// wildcard or a separate character. ASCII letters match either case; other characters,
// double-byte ones included, match only themselves. A `[` without its `]` is a literal `[`.
class NamePattern {
public:
    explicit NamePattern(std::string_view cp932_pattern);

    bool Matches(std::string_view cp932_name) const;
    // True when the pattern holds `*`, `?` or a set, so it may match names other than its own
    // text.
    bool HasWildcards() const { return has_wildcards_; }

private:
    enum class Kind : std::uint8_t { Char, AnyChar, AnyRun, Set };
    struct Token {
        Kind kind = Kind::Char;
        bool negated = false;    // Set
        std::uint16_t code = 0;  // Char: the character's code (one byte, or lead * 256 + trail)
        std::uint32_t first = 0; // Set: its ranges are ranges_[first, first + count)
        std::uint32_t count = 0;
    };
    struct Range {
        std::uint16_t low = 0;
        std::uint16_t high = 0;
    };

    bool InSet(const Token& set, std::uint16_t code) const;
    bool MatchesOne(const Token& token, std::uint16_t code) const;

    std::vector<Token> tokens_;
    std::vector<Range> ranges_;
    bool has_wildcards_ = false;
};

} // namespace tessaly
