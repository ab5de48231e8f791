#pragma once

#include "picture/PictureInfo.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tessaly {

// The game formats recognised from their first bytes, each apart from the others: a `PM` file of
// either depth never reads as a VSP or legacy PMS box (its magic would put x0 far past both
// limits), and a file that reads as a VSP is not taken as a legacy PMS.

// The `PM` magic, version 1 or 2 and the given depth byte (8 or 16). The header's sizes and
// offsets are not checked: that is ReadPmsHeader's work.
bool IsPmsOfDepth(std::span<const std::uint8_t> data, std::uint8_t depth);
// Byte 8 of 0 and a VSP header within the VSP limits.
bool IsVsp(std::span<const std::uint8_t> data);
// A legacy PMS header within its limits, on data that is no VSP: byte 8 is the 256-colour flag,
// or 0 in a box the VSP limits do not take.
bool IsLegacyPms(std::span<const std::uint8_t> data);

// Each reads one header kind and applies its refusals: a size below 1 or above 16384, offsets
// at or past the end of the data, a `PM` version other than 1 or 2 or a depth other than 8 or
// 16, data too short for the header. The VSP and legacy forms also apply the box limits used to
// tell the two apart.
std::optional<PictureInfo> ReadPmsHeader(std::span<const std::uint8_t> data);
std::optional<PictureInfo> ReadVspHeader(std::span<const std::uint8_t> data);
std::optional<PictureInfo> ReadLegacyPmsHeader(std::span<const std::uint8_t> data);

} // namespace tessaly
