#pragma once

#include <cstdint>
#include <string>

namespace tessaly {

// Shift-JIS (code page 932) character helpers. A character is one byte, or a lead byte
// (0x81-0x9F, 0xE0-0xFC) followed by a non-zero trail byte. Sizes and widths here count bytes.

constexpr bool IsSjisLeadByte(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True when a two-byte character starts at `p` (a zero-terminated buffer).
bool IsLeadChar(const char* p);
// 0 at the terminating zero (p unchanged); otherwise steps p past one character, giving 1 or 2.
int NextChar(const char*& p);
// Copies one character from src to dst (two bytes only when `dbcs` is set and a two-byte
// character starts there), advancing both; 0 at the source's terminator. Writes no terminator.
int CopyChar(char*& dst, const char*& src, bool dbcs);
int StrCharCount(const char* p);
int CharCount(const std::string& s);
// Writes the code's one byte (code <= 0xFF) or its high then low byte; returns the end.
char* PutCharCode(char* p, std::uint16_t code);
std::string CharCodeToStr(std::uint16_t code);
// Appends src to the zero-terminated dst `count` times and terminates it; returns dst.
char* StrRepeatCat(char* dst, const char* src, int count);
std::string RepeatStr(const std::string& s, int count);
std::string PadLeft(const std::string& s, int width);
// Decimal with thousands separators, right-aligned to `width` bytes (0: no padding).
std::string FormatSize(std::int32_t value, std::uint8_t width);

} // namespace tessaly
