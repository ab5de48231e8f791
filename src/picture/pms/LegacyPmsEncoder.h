#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// A legacy 256-colour PMS (the headerless kind stored under VSP names): the inclusive pixel box
// at the options' position, the 256-colour flag, the palette mask (default 0), the palette, and
// the pixels in the 8-bit PMS coding. The box must lie on the 640 × 480 screen these files
// address; an 8-bit bitmap keeps its indexes, a truecolour one needs an exact palette of at
// most 256 colours. Throws tessaly::Error saying why a picture does not fit.
std::vector<std::uint8_t> EncodeLegacyPms(const Bitmap& bitmap, const EncodeOptions& options = {});

} // namespace tessaly
