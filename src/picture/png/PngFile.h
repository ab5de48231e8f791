#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// True when the data starts with the PNG signature.
bool IsPng(std::span<const std::uint8_t> data);

// Decodes a PNG file image. A palette picture without transparency becomes an 8-bit bitmap that
// keeps its indexes and palette; grey and colour pictures become 24 bits, and 32 bits when they
// carry alpha (an alpha channel, or transparency from tRNS). Channels of 16 bits are taken only
// when each holds an 8-bit value exactly. Throws tessaly::Error with the reason otherwise.
Bitmap ReadPng(std::span<const std::uint8_t> data);

// The bytes of a PNG file of the bitmap: an 8-bit one as a palette picture with all 256
// entries (its indexes unchanged), a 24-bit one as RGB, a 32-bit one as RGBA, or as RGB when
// every pixel is fully opaque (a 16-bit PMS without alpha plane decodes to 32 bits).
std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap);

} // namespace tessaly
