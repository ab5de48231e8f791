#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// The 8-bit PMS pixel coding written out plainly, one command and one pixel at a time through
// the bounds-checked reader: the format as a reader can follow it, beside the fast decoder in
// Pms8Codec.h, and the decoder the tests hold the fast one to. It is kept plain on purpose; the
// program decodes its pictures with the fast one.

// `pixels` holds width * height values, rows top-down, 0 wherever decoding did not reach;
// `reached` counts the pixels decoded in row order (width * height when the picture is whole).
struct Pms8PlainPicture {
    std::vector<std::uint8_t> pixels;
    std::size_t reached = 0;
};

// Decoding stops before a step whose bytes the data does not hold whole, or that would run
// past the end of its row. Copies from rows above row 0 give 0.
Pms8PlainPicture DecodePms8Plainly(std::span<const std::uint8_t> stream, int width, int height);

} // namespace tessaly
