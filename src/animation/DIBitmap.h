#pragma once

#include "animation/ColourMap.h"
#include "base/Bitmap.h"
#include "picture/dib/Dib.h"

#include <cstdint>
#include <span>

namespace tessaly {

struct DIBSize {
    std::uint32_t header_size = 0; // the info header and its colour table
    std::uint32_t pixel_size = 0;  // biSizeImage
};

// The colour count of 24-bit pixels (B, G, R), whatever the picture's own depth: an 8-bit
// picture's indexes are looked up in its palette, a 32-bit picture's alpha is dropped.
inline constexpr int kDIBTrueColours = 1 << 24;

// Fills `header` for `bitmap` at a colour count of 0 (the bitmap's own depth, 32 bits given as
// 24), 2 (1 bit), 16 (4 bits), 256 (8 bits) or kDIBTrueColours (24 bits). Rows are padded to whole
// 32-bit words. Another colour count, or a picture whose pixels do not fit 32-bit sizes, raises an
// Error.
void FillDIBHeader(const Bitmap& bitmap, BitmapInfoHeader& header, int colours);

// The byte counts of the header (with its colour table; 1,064 at 8 bits) and of the pixels.
DIBSize DIBSizes(const Bitmap& bitmap, int colours);

// The colour table of `bitmap` as a DIB at `colours` colours when no palette is given: at 256
// an 8-bit picture's own palette and the fixed table for deeper ones, the fixed 2- and
// 16-colour tables at those counts, else the picture's palette.
ColourMap DIBColours(const Bitmap& bitmap, int colours);

// Writes `bitmap` as a DIB at `colours` colours: the header and colour table into `header`,
// the rows bottom-up into `pixels`. The colour table is `palette`'s when one is given (its
// size must be the colour count), else `DIBColours`; at colour count 0 an 8-bit picture keeps
// its palette and deeper ones are written as B, G, R, as every picture is at kDIBTrueColours.
// Pixels are mapped to the nearest colour of the table; a palette entry that is in the table
// keeps its index there. False (nothing converted) for an empty picture, an undefined colour
// count or buffers smaller than `DIBSizes`.
bool ReadDIB(const Bitmap& bitmap, ColourMap* palette, std::span<std::uint8_t> header, int colours,
             std::span<std::uint8_t> pixels);

} // namespace tessaly
