#pragma once

#include "base/Bitmap.h"
#include "picture/dib/Dib.h"

#include <cstdint>
#include <span>

namespace tessaly {

// Decodes an uncompressed Windows BMP file image of 8 bits (with its colour table), 24 bits, or
// 32 bits (B, G, R and alpha; a file whose alpha bytes are all 0 and that names no alpha mask
// is taken as opaque), stored bottom-up or top-down. Throws tessaly::Error with the reason for
// anything else: other depths, compressed rows, masks other than B, G, R, A bytes, sizes or
// offsets that do not fit the data.
Bitmap ReadBmp(std::span<const std::uint8_t> data);

} // namespace tessaly
