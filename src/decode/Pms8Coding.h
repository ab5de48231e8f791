#pragma once

#include "decode/Bitmap.h"
#include "decode/ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// The 8-bit PMS pixel coding, shared by 8-bit `PM` pictures, the legacy 256-colour PMS and the
// alpha plane of 16-bit pictures. 0xF8 to 0xFB are all escapes for one literal pixel.
//
// Decodes the stream into rows whatever they hold on entry: row y starts at `top + y * stride`
// (a negative stride for bottom-up storage) and holds `width` bytes; nothing outside those bytes
// is written. Gives the number of pixels decoded in row order: width * height when the picture
// is complete, less when the data ended early or a step would have run past the end of its row
// (decoding stops there). Every pixel from the stop on is set to 0. Copies from rows above row 0
// give 0.
std::size_t DecodePms8Rows(ByteReader in, std::uint8_t* top, std::ptrdiff_t stride, int width,
                           int height);

// The same into `out`, rows top-down without padding; 0 and nothing written when `out` holds
// fewer than width * height bytes.
std::size_t DecodePms8Coding(std::span<const std::uint8_t> stream, int width, int height,
                             std::span<std::uint8_t> out);

// The 256 palette entries of R, G, B (8 bits each, used as they stand) at `offset`; bytes cut
// off by the end of the data read as 0.
std::array<PaletteEntry, 256> ReadPmsPalette(std::span<const std::uint8_t> data,
                                             std::size_t offset);

} // namespace tessaly
