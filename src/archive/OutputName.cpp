#include "archive/OutputName.h"

#include "text/Cp932.h"
#include "text/SjisString.h"

#include <cstddef>
#include <cstdint>

namespace tessaly {
namespace {

// Byte length of the character at `i`: two for a lead byte with a non-zero byte after it, the
// same rule as the code-page-932 conversion.
std::size_t char_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    return (IsSjisLeadByte(b) && i + 1 < s.size() && s[i + 1] != '\0') ? 2 : 1;
}

std::size_t last_dot(std::string_view s) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); i += char_length(s, i)) {
        if (s[i] == '.')
            found = i;
    }
    return found;
}

} // namespace

std::string ExtensionOf(std::string_view cp932_name) {
    const std::size_t dot = last_dot(cp932_name);
    return dot == std::string_view::npos ? std::string() : std::string(cp932_name.substr(dot));
}

std::string ReplaceExtension(std::string_view cp932_name, std::string_view extension) {
    const std::size_t dot = last_dot(cp932_name);
    std::string out(cp932_name.substr(0, dot));
    const std::size_t start = out.size();
    out += extension;
    if (dot == std::string_view::npos)
        return out;
    bool lower = false;
    bool upper = false;
    for (std::size_t i = dot; i < cp932_name.size(); i += char_length(cp932_name, i)) {
        const char c = cp932_name[i];
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (lower && !upper) {
        for (std::size_t i = start; i < out.size(); ++i) {
            if (out[i] >= 'A' && out[i] <= 'Z')
                out[i] = static_cast<char>(out[i] - 'A' + 'a');
        }
    }
    return out;
}

std::optional<std::string> SafeOutputName(std::string_view cp932_name) {
    if (cp932_name.empty() || cp932_name == "." || cp932_name == "..")
        return std::nullopt;
    for (std::size_t i = 0; i < cp932_name.size();) {
        const std::size_t len = char_length(cp932_name, i);
        const char c = cp932_name[i];
        if (len == 1 && (c == ':' || c == '/' || c == '\\' || c == '\0'))
            return std::nullopt;
        i += len;
    }
    std::string utf8 = Cp932ToEscapedUtf8(cp932_name);
    // The conversion gives multi-byte sequences or %XX for everything but single ASCII
    // characters, so no slash can appear; this holds that promise where the file is named.
    if (utf8.empty() || utf8 == "." || utf8 == ".." ||
        utf8.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return utf8;
}

} // namespace tessaly
