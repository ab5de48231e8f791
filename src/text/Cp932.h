#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The one bridge between the code-page-932 (Shift-JIS) bytes that the archives and the core
// keep, and the UTF-8 that terminals, widgets and file names use. Characters are read one at a
// time by the fixed lead-byte ranges, so a trail byte (often 0x5C) never stands alone.

// Text to show or print: a character that does not convert becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// A name to use on disk or in a listing: a byte that does not convert, and '%' itself, become
// %XX (upper-case hex); so do control characters when `escape_controls` is set.
std::string Cp932ToEscapedUtf8(std::string_view cp932, bool escape_controls = true);

// UTF-8 to code page 932; no value when some character has no code-page-932 form or the
// input is no valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

} // namespace tessaly
