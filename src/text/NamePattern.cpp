/*
 * Compiles a wildcard pattern into a list of tokens once, then matches names against that list.
 * Sets keep their ranges in one shared vector and refer to them by index and count. Pattern and
 * name are both split by `char_at`, so a double-byte character is compared whole on either side.
 * Matching changes no member, and it backtracks only to the latest `*`.
 */
#include "text/NamePattern.h"

#include "text/SjisString.h"

namespace tessaly {
namespace {

// The character at `pos` of `text`: its code, and the position after it.
struct Char {
    std::uint16_t code = 0;
    std::size_t next = 0;
};

// `pos` must lie inside `text`. The bytes 0x83 0x5C give the code 0x835C, which can't equal '\\',
// so a trail byte is never taken for pattern syntax. A lead byte without a usable trail byte is a
// one-byte code.
Char char_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (IsSjisLeadByte(lead) && pos + 1 < text.size() && text[pos + 1] != '\0') {
        const auto trail = static_cast<std::uint8_t>(text[pos + 1]);
        return {static_cast<std::uint16_t>(lead << 8 | trail), pos + 2};
    }
    return {lead, pos + 1};
}

std::uint16_t fold_ascii(std::uint16_t code) {
    return code >= 'a' && code <= 'z' ? static_cast<std::uint16_t>(code - 'a' + 'A') : code;
}

// The same letter in the other case, or the code itself for anything but an ASCII letter.
std::uint16_t other_case(std::uint16_t code) {
    if (code >= 'a' && code <= 'z')
        return static_cast<std::uint16_t>(code - 'a' + 'A');
    if (code >= 'A' && code <= 'Z')
        return static_cast<std::uint16_t>(code - 'A' + 'a');
    return code;
}

} // namespace

NamePattern::NamePattern(std::string_view pattern) {
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const Char c = char_at(pattern, pos);
        Token token;
        if (c.code == '*') {
            token.kind = Kind::AnyRun;
            pos = c.next;
        } else if (c.code == '?') {
            token.kind = Kind::AnyChar;
            pos = c.next;
        } else if (c.code == '\\' && c.next < pattern.size()) {
            // The token keeps its default kind, Char, so `\*` matches just an asterisk and doesn't
            // count as a wildcard. A `\` at the very end of the pattern fails the test above and
            // stands for itself.
            const Char escaped = char_at(pattern, c.next);
            token.code = escaped.code;
            pos = escaped.next;
        } else if (c.code == '[') {
            // A set runs to the first `]` after its first character; without one, the `[` is
            // a character of its own.
            std::size_t at = c.next;
            bool negated = false;
            if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
                negated = true;
                ++at;
            }
            // Start of this set's ranges, and the size to return to if no `]` follows.
            const auto first = static_cast<std::uint32_t>(ranges_.size());
            bool closed = false;
            bool first_char = true;
            while (at < pattern.size()) {
                Char low = char_at(pattern, at);
                // In `[]a]` the first `]` is a member and the second closes the set; the same
                // holds after `!` or `^`.
                if (low.code == ']' && !first_char) {
                    closed = true;
                    at = low.next;
                    break;
                }
                first_char = false;
                if (low.code == '\\' && low.next < pattern.size())
                    low = char_at(pattern, low.next);
                // A single character is a range of one, so `InSet` needs just one kind of test.
                Range range{low.code, low.code};
                at = low.next;
                // "a-z"; a `-` last, before the `]`, is a character of the set.
                if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
                    Char high = char_at(pattern, at + 1);
                    if (high.code == '\\' && high.next < pattern.size())
                        high = char_at(pattern, high.next);
                    // The ends are compared as numbers and not put in order: `[z-a]` has its low
                    // end above its high end and matches nothing.
                    range.high = high.code;
                    at = high.next;
                }
                ranges_.push_back(range);
            }
            if (closed) {
                token.kind = Kind::Set;
                token.negated = negated;
                token.first = first;
                token.count = static_cast<std::uint32_t>(ranges_.size()) - first;
                pos = at;
            } else {
                // Drops the ranges gathered so far and goes on right after the `[`, so the
                // characters already looked at are read again as ordinary pattern: `[ab` matches
                // the text "[ab", and a `*` among them is a wildcard again.
                ranges_.resize(first);
                token.code = '[';
                pos = c.next;
            }
        } else {
            token.code = c.code;
            pos = c.next;
        }
        if (token.kind != Kind::Char)
            has_wildcards_ = true;
        // Runs of `*` match what one does.
        if (token.kind == Kind::AnyRun && !tokens_.empty() && tokens_.back().kind == Kind::AnyRun)
            continue;
        tokens_.push_back(token);
    }
}

// Tries both cases of the letter and leaves the range ends as written: with `[a-f]`, 'C' matches
// through 'c'. Folding the ends instead would turn a range such as `[Z-a]` into Z to A, which is
// empty.
bool NamePattern::InSet(const Token& set, std::uint16_t code) const {
    const std::uint16_t other = other_case(code);
    for (std::uint32_t i = set.first; i < set.first + set.count; ++i) {
        const Range& range = ranges_[i];
        if ((code >= range.low && code <= range.high) ||
            (other >= range.low && other <= range.high))
            return true;
    }
    return false;
}

bool NamePattern::MatchesOne(const Token& token, std::uint16_t code) const {
    switch (token.kind) {
    case Kind::Char:
        return fold_ascii(token.code) == fold_ascii(code);
    case Kind::AnyChar:
        return true;
    case Kind::Set:
        // Negation comes after both cases were tried, so `[!a]` refuses 'A' as well as 'a'.
        return InSet(token, code) != token.negated;
    // `Matches` deals with `*` itself before it calls this method.
    case Kind::AnyRun:
        break;
    }
    return false;
}

bool NamePattern::Matches(std::string_view name) const {
    // Every token but `*` takes exactly one character, so on a mismatch only the last `*` needs
    // to take one character more: no recursion, no allocation.
    std::size_t t = 0;
    std::size_t pos = 0;
    std::size_t star_token = tokens_.size(); // none yet
    std::size_t star_pos = 0;
    // For `a*bc` and "abbc", the `*` first takes nothing; the second 'b' then fails against `c`,
    // so the `*` takes the first 'b' and matching resumes at `b` and succeeds.
    while (pos < name.size()) {
        if (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) {
            star_token = t++;
            star_pos = pos;
            continue;
        }
        const Char c = char_at(name, pos);
        if (t < tokens_.size() && MatchesOne(tokens_[t], c.code)) {
            ++t;
            pos = c.next;
            continue;
        }
        // With no `*` behind, nothing can take up the difference.
        if (star_token == tokens_.size())
            return false;
        t = star_token + 1;
        // Steps by a whole character, so the retry never starts on a trail byte.
        star_pos = char_at(name, star_pos).next;
        pos = star_pos;
    }
    // The name is used up, and a `*` left over may match nothing: `a*` matches "a". An empty
    // pattern matches just the empty name.
    while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun)
        ++t;
    return t == tokens_.size();
}

} // namespace tessaly
