/*
 * Steps through, copies, counts and builds zero-terminated Shift-JIS text. `IsLeadChar` decides
 * where a two-byte character starts; `NextChar` and `CopyChar` rely on it and return 0 at the
 * terminator, which ends the loops of their callers. The writers of raw buffers check no sizes, so
 * the caller must provide the room.
 */
#include "text/SjisString.h"

#include <cstring>
#include <vector>

namespace tessaly {

bool IsLeadChar(const char* p) {
    // The order matters: `p[1]` is read only once `p[0]` is known not to be the terminator.
    return p[0] != '\0' && IsSjisLeadByte(static_cast<std::uint8_t>(p[0])) && p[1] != '\0';
}

int NextChar(const char*& p) {
    if (*p == '\0')
        return 0;
    const int len = IsLeadChar(p) ? 2 : 1;
    p += len;
    return len;
}

int CopyChar(char*& dst, const char*& src, bool dbcs) {
    if (*src == '\0')
        return 0;
    if (dbcs && IsLeadChar(src)) {
        *dst++ = *src++;
        *dst++ = *src++;
        return 2;
    }
    *dst++ = *src++;
    return 1;
}

int StrCharCount(const char* p) {
    int count = 0;
    while (NextChar(p) != 0)
        ++count;
    return count;
}

int CharCount(const std::string& s) {
    // Counting stops at the first zero byte, even if the string goes on after it.
    return s.empty() ? 0 : StrCharCount(s.c_str());
}

char* PutCharCode(char* p, std::uint16_t code) {
    if (code <= 0xFF) {
        *p++ = static_cast<char>(code);
    } else {
        *p++ = static_cast<char>(code >> 8);
        *p++ = static_cast<char>(code & 0xFF);
    }
    return p;
}

std::string CharCodeToStr(std::uint16_t code) {
    if (code == 0)
        return {};
    // Room for two bytes and the terminator.
    char buffer[3] = {};
    PutCharCode(buffer, code);
    return std::string(buffer); // up to the first zero byte
}

char* StrRepeatCat(char* dst, const char* src, int count) {
    char* end = dst + std::strlen(dst);
    for (int i = 0; i < count; ++i) {
        const char* s = src;
        // Byte by byte is enough here, as whole strings are copied and no character is left half
        // done.
        while (CopyChar(end, s, false) != 0) {
        }
    }
    *end = '\0';
    return dst;
}

std::string RepeatStr(const std::string& s, int count) {
    if (s.empty() || count <= 0)
        return {};
    // The extra byte holds the terminator that `StrRepeatCat` writes.
    std::vector<char> buffer(s.size() * static_cast<std::size_t>(count) + 1, '\0');
    StrRepeatCat(buffer.data(), s.c_str(), count);
    return std::string(buffer.data(), s.size() * static_cast<std::size_t>(count));
}

std::string PadLeft(const std::string& s, int width) {
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    // Keeps the right-hand end: "12345" in a width of 3 gives "345".
    if (s.size() > w)
        return s.substr(s.size() - w);
    return RepeatStr(" ", width - static_cast<int>(s.size())) + s;
}

std::string FormatSize(std::int32_t value, std::uint8_t width) {
    const std::string digits = std::to_string(value);
    std::string reversed;
    int since_comma = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        reversed += digits[i];
        // The '-' test keeps a comma from following the sign: -123456 becomes "-123,456", not
        // "-,123,456".
        if (++since_comma == 3 && i > 0 && digits[i - 1] != '-') {
            reversed += ',';
            since_comma = 0;
        }
    }
    std::string result(reversed.rbegin(), reversed.rend());
    return width > 0 ? PadLeft(result, width) : result;
}

} // namespace tessaly
