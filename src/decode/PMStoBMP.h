#pragma once

#include "decode/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// The program's own decoder of 8-bit PMS pictures (the `PM` header, version 1).

// The header's bits-per-pixel field for a version-1 `PM` file; 0 for anything else, and for
// data shorter than the 48-byte header.
std::uint16_t PmsDepth(std::span<const std::uint8_t> pms);

// Decodes an 8-bit PMS picture into a complete Windows BMP file image (8 bits, 256-colour
// table, rows bottom-up padded to 4 bytes). False, and `bmp` untouched, when the depth is not 8
// or the picture cannot be decoded at all (size out of range, offsets outside the data).
bool PmsToBmpStream(std::span<const std::uint8_t> pms, std::vector<std::uint8_t>& bmp);

// Decodes an 8-bit PMS picture into an 8-bit bitmap with its 256-colour palette; false, and the
// bitmap untouched, as for PmsToBmpStream.
bool PmsToBitmap(std::span<const std::uint8_t> pms, Bitmap& bitmap);

} // namespace tessaly
