#pragma once

#include "base/Bitmap.h"

#include <string_view>

namespace tessaly {

// The picture as palette indexes, for the encoders of paletted formats. An 8-bit bitmap comes
// back as it is. A 24- or 32-bit one gets an exact palette of its colours in the order they
// first appear, and is refused (tessaly::Error naming `format` and the reason) when it has
// more than `max_colours` colours or a pixel that is not fully opaque: nothing is quantised.
Bitmap IndexedPicture(const Bitmap& bitmap, int max_colours, std::string_view format);

// The colour of pixel (x, y) of an 8-, 24- or 32-bit bitmap, and its alpha (255 unless 32-bit).
struct PixelColour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
PixelColour ColourAt(const Bitmap& bitmap, int x, int y);

// Refuses an empty bitmap, an unknown depth, or a size outside 1..`max_side` on either axis.
void CheckPictureSize(const Bitmap& bitmap, int max_side, std::string_view format);

} // namespace tessaly
