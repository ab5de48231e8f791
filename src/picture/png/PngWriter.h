#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// A picture's display position as a PNG keeps it: the oFFs chunk in pixel units.
struct PngOffset {
    int x = 0;
    int y = 0;
    friend bool operator==(const PngOffset&, const PngOffset&) = default;
};

// The level PNG files are written with unless told otherwise. Levels keep zlib's scale, 0
// (stored) ... 9 (smallest), and are compressed by libdeflate at the level that gives about
// zlib's size or less. On game pictures, 3 with the rows filtered as below gives files 16 to 37 %
// smaller than zlib's 3 with libpng's filters, in a third to a half of the time.
inline constexpr int kDefaultPngLevel = 3;

// The bytes of a PNG file of the bitmap: an 8-bit one as a palette picture (its indexes
// unchanged) of the fewest bits per pixel, 1, 2, 4 or 8, that hold its indexes and palette
// (the palette entries past that depth's reach being black, as a reader fills them), a 24-bit
// one as RGB, a 32-bit one as RGBA, or as RGB when every pixel is fully opaque (a 16-bit PMS
// without alpha plane decodes to 32 bits). A position other than 0,0 is kept in an oFFs chunk
// (pixel units); at 0,0 the file has none. `level` is 0 (stored) ... 9 (smallest); any other
// is refused with an `Error`. Rows are filtered as suits the kind of picture (see `PngFilters`).
std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap, PngOffset offset = {},
                                        int level = kDefaultPngLevel);

// The row filters a PNG file is written with: the writer's choice for the kind of picture (Up
// for palette rows of 1, 2 or 4 bits, Sub for the others: the smallest files of game pictures,
// and no time spent choosing), one filter for every row, or a choice per row among all five by
// libpng's measure (the least sum of the filtered bytes as signed distances).
enum class PngFilters { Chosen, None, Sub, Up, Average, Paeth, Adaptive };

// The same with the filters given (for measuring them against each other).
std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap, PngOffset offset, int level,
                                        PngFilters filters);

} // namespace tessaly
