#pragma once

#include "decode/Bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// The 8-bit PMS coding shared by 8-bit `PM` files, the legacy 256-colour PMS and the alpha
// plane of 16-bit PMS: `width` × `height` values, rows top-down without padding, appended to
// `out`. It uses runs (0xFD), pair runs (0xFC), copies from one and two rows up (0xFF, 0xFE),
// literals, and 0xF8 as the one escape for values 0xF8-0xFF. Commands never reach above row 0
// or past the end of a row, so every reader of the format decodes the same picture.
void EncodePms8Pixels(std::span<const std::uint8_t> pixels, int width, int height,
                      std::vector<std::uint8_t>& out);

// Writes the 256 palette entries as R, G, B bytes (768 bytes) at `at`, as PMS files hold them.
void PutPmsPalette(std::uint8_t* at, const std::array<PaletteEntry, 256>& palette);

} // namespace tessaly
