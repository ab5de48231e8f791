#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// A 16-colour VSP: the box in 8-pixel columns at the options' position, the palette bank, the
// 16-colour palette of 4-bit levels, and the four bit planes of each column in the VSP
// commands (runs, pair runs, copies from the previous column and from lower planes, inverted
// copies through the mask, escapes). An 8-bit bitmap whose pixels are all below 16 keeps its
// indexes; any other picture needs at most 16 colours, each channel a multiple of 17. Refused,
// with a tessaly::Error saying why: a width or x position that is no multiple of 8, a box
// outside the 640 × 400 screen, a bank above 15, too many colours or colours off the levels.
std::vector<std::uint8_t> EncodeVsp(const Bitmap& bitmap, const EncodeOptions& options = {});

} // namespace tessaly
