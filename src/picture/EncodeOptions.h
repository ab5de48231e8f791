#pragma once

#include <cstdint>
#include <optional>

namespace tessaly {

// Whether a 16-bit PMS gets an alpha plane: only when some pixel is not fully opaque, always,
// or never (a picture with transparent pixels is then refused).
enum class AlphaPlane { kAuto, kAlways, kNever };

// The header settings an encoder writes besides the pixels. Each encoder uses the ones its
// format has and ignores the rest.
struct EncodeOptions {
    int x = 0; // display position in pixels (VSP: a multiple of 8)
    int y = 0;
    int bank = 0;                         // VSP palette bank, 0-15
    std::optional<std::uint16_t> mask;    // palette mask word; unset: the format's usual value
    AlphaPlane alpha = AlphaPlane::kAuto; // 16-bit PMS only
};

} // namespace tessaly
