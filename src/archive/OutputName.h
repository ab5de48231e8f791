#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Entry names are code-page-932 bytes. These helpers read them one character at a time (a lead
// byte takes the next byte with it), so the second byte of a double-byte character, often 0x5C
// or 0x7C, never counts as a separator or a dot.

// The name's extension from its last dot on, dot included; empty when it has no dot.
std::string ExtensionOf(std::string_view cp932_name);

// The name with its extension (from the last dot on) replaced by `extension`, or with
// `extension` appended when the name has no dot. The new extension takes the case of the old
// one: its ASCII letters become lower-case when the old extension has lower-case letters and no
// upper-case ones ("start.sco" gives "start.txt", "START.SCO" gives "START.TXT").
std::string ReplaceExtension(std::string_view cp932_name, std::string_view extension);

// The UTF-8 file name under which an entry may be written inside an output folder, or no value
// when the name could lead outside it or names no file: the empty name, "." and "..", and any
// name holding a drive colon, a slash or a backslash as a character of its own. Bytes that do
// not convert, control characters and '%' are written as %XX.
std::optional<std::string> SafeOutputName(std::string_view cp932_name);

} // namespace tessaly
