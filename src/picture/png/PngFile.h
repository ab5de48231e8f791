#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// True when the data starts with the PNG signature.
bool IsPng(std::span<const std::uint8_t> data);

// A picture's display position as a PNG keeps it: the oFFs chunk in pixel units.
struct PngOffset {
    int x = 0;
    int y = 0;
    friend bool operator==(const PngOffset&, const PngOffset&) = default;
};

// Decodes a PNG file image. A palette picture without transparency becomes an 8-bit bitmap that
// keeps its indexes and palette; grey and colour pictures become 24 bits, and 32 bits when they
// carry alpha (an alpha channel, or transparency from tRNS). Channels of 16 bits are taken only
// when each holds an 8-bit value exactly. Throws tessaly::Error with the reason otherwise.
// `offset`, when given, gets the oFFs chunk's position, or 0,0 when there is none or it is in
// other units than pixels.
Bitmap ReadPng(std::span<const std::uint8_t> data, PngOffset* offset = nullptr);

// The zlib level PNG files are written with unless told otherwise: on game pictures a third of
// the time of zlib's own default (6) at about the same size (smaller for most palette
// pictures, up to a fifth larger for colour ones); 9 gives the smallest files.
inline constexpr int kDefaultPngLevel = 3;

// The bytes of a PNG file of the bitmap: an 8-bit one as a palette picture (its indexes
// unchanged) of the fewest bits per pixel, 1, 2, 4 or 8, that hold its indexes and palette
// (the palette entries past that depth's reach being black, as a reader fills them), a 24-bit
// one as RGB, a 32-bit one as RGBA, or as RGB when every pixel is fully opaque (a 16-bit PMS
// without alpha plane decodes to 32 bits). A position other than 0,0 is kept in an oFFs chunk
// (pixel units); at 0,0 the file has none. `level` is zlib's, 0 (stored) ... 9 (smallest); any
// other is refused with an `Error`.
std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap, PngOffset offset = {},
                                        int level = kDefaultPngLevel);

} // namespace tessaly
