#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tessaly {

enum class PictureKind {
    Vsp,       // 16 colours, 4 bit planes in 8-pixel columns
    LegacyPms, // 256 colours, no magic, stored under VSP names
    Pms8,      // `PM` header, 8 bits with a palette
    Pms16,     // `PM` header, RGB565 with an optional alpha plane
};

// What a picture's header says, in pixels whatever the format's own units.
struct PictureInfo {
    PictureKind kind = PictureKind::Vsp;
    int x = 0; // display position
    int y = 0;
    int width = 0;
    int height = 0;
    int depth = 0;          // bits per pixel as stored: 4, 8 or 16
    bool has_alpha = false; // 16-bit `PM` with an alpha plane
    int bank = 0;           // VSP: the palette bank of the header (not applied)
    std::uint16_t mask = 0; // legacy and 8-bit `PM`: the palette mask, raw
    int version = 0;        // `PM` only: 1 or 2
    std::uint32_t data_offset = 0;
    std::uint32_t aux_offset = 0; // `PM`: the palette (8 bits) or the alpha plane (16 bits)
};

const char* PictureKindName(PictureKind kind);

// Each reads one header kind and applies its refusals: a size below 1 or above 16384, offsets
// at or past the end of the data, a `PM` version other than 1 or 2 or a depth other than 8 or
// 16, data too short for the header. The VSP and legacy forms also apply the box limits used to
// tell the two apart.
std::optional<PictureInfo> ReadPmsHeader(std::span<const std::uint8_t> data);
std::optional<PictureInfo> ReadVspHeader(std::span<const std::uint8_t> data);
std::optional<PictureInfo> ReadLegacyPmsHeader(std::span<const std::uint8_t> data);

// Tells the formats apart from the first bytes: the `PM` magic first (which never falls back
// to the others), then byte 8 (0 for VSP, the 256-colour flag of the legacy PMS otherwise),
// with a legacy fallback when byte 8 is 0 but the VSP limits fail.
std::optional<PictureInfo> DetectPicture(std::span<const std::uint8_t> data);

} // namespace tessaly
