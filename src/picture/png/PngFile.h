#pragma once

#include "base/Bitmap.h"
#include "picture/png/PngWriter.h"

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
// `offset`, when given, gets the oFFs chunk's position, or 0,0 when there is none or it is in
// other units than pixels.
Bitmap ReadPng(std::span<const std::uint8_t> data, PngOffset* offset = nullptr);

} // namespace tessaly
