#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// The 8-bit PMS pixel coding, shared by 8-bit `PM` pictures, the legacy 256-colour PMS and the
// alpha plane of 16-bit pictures.
//
// Decodes `width` x `height` bytes from `stream` into `out` (rows top-down, `width` bytes each,
// at least width * height bytes). `out` must start as all zeros: pixels the decoding does not
// reach keep that value. Gives the number of pixels decoded, in row order: width * height when
// the picture is complete, less when the data ended early or a step would have run past the end
// of its row (decoding stops before that step). Copies from rows above row 0 give 0.
std::size_t DecodePms8Coding(std::span<const std::uint8_t> stream, int width, int height,
                             std::span<std::uint8_t> out);

} // namespace tessaly
