#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// The 16-bit PMS pixel coding written out plainly, one command and one pixel at a time through
// the bounds-checked reader: the format as a reader can follow it, beside the fast decoder in
// Pms16Coding.h, and the decoder the tests hold the fast one to. It is kept plain on purpose;
// the program decodes its pictures with the fast one.

// `pixels` holds width * height RGB565 words, rows top-down, 0 wherever decoding did not
// reach; `reached` counts the pixels decoded in row order (width * height when whole).
struct Pms16PlainPicture {
    std::vector<std::uint16_t> pixels;
    std::size_t reached = 0;
};

// Decoding stops before a step whose bytes the data does not hold, or that would run past the
// end of its row; a literal run (0xF9) cut off by the end of the data keeps the pixels it read.
// References outside the picture (above row 0, left of column 0, right of the last column)
// give 0.
Pms16PlainPicture DecodePms16Plainly(std::span<const std::uint8_t> stream, int width, int height);

} // namespace tessaly
