#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

// Classifies the character at a position of a scenario file and gives its full-width code
// (0 when the bytes make no character). Returns the bytes it takes: 0 for a break, 1 or 2.
int ScoCharCode(std::uint8_t first, std::uint8_t second, std::uint16_t& code);

// Replaces `lines` with the scenario text found in the file's bytes: runs of at least three
// full-width characters, one line each, with empty lines marking long stretches of script.
// The lines are code-page-932 bytes.
void ScoToText(std::vector<std::string>& lines, std::span<const std::uint8_t> sco);

} // namespace tessaly
