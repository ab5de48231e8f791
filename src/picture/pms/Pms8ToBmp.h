#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// The program's own decoder of 8-bit PMS pictures (the `PM` header, version 1).
//
// Damaged pixel data never fails the decoding: a step that would run past the end of its row,
// or data that ends inside a step, stops it there; the rows decoded so far are kept and every
// pixel not reached is 0. Copies from above row 0 or beside the picture give 0. Bytes after the
// last row are ignored.

// The header's bits-per-pixel byte (offset 6) for a version-1 `PM` file; 0 for anything else,
// and for data shorter than the 48-byte header. Byte 7, the alpha depth of 16-bit files, is not
// part of it.
std::uint16_t PmsDepth(std::span<const std::uint8_t> pms);

// Decodes an 8-bit PMS picture into a complete Windows BMP file image (8 bits, 256-colour
// table, rows bottom-up padded to 4 bytes). False, and `bmp` untouched, when the depth is not 8
// or the picture cannot be decoded at all (data shorter than the header, width or height
// outside 1..16384, pixel or palette offset at or past the end of the data).
bool PmsToBmpStream(std::span<const std::uint8_t> pms, std::vector<std::uint8_t>& bmp);

// Decodes an 8-bit PMS picture into an 8-bit bitmap with its 256-colour palette; false, and the
// bitmap untouched, as for PmsToBmpStream.
bool PmsToBitmap(std::span<const std::uint8_t> pms, Bitmap& bitmap);

} // namespace tessaly
