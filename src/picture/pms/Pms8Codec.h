#pragma once

#include "base/Bitmap.h"
#include "base/ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
