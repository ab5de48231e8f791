#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/PictureDetect.h"

#include <cstdint>
#include <span>

namespace tessaly {

// The legacy 256-colour PMS stored under VSP names: an inclusive pixel box, a fixed 768-byte
// palette at 0x20 (8-bit R, G, B used as they stand) and the 8-bit PMS coding at 0x320.
// Decodes into an 8-bit bitmap with its 256 colours; the palette mask is reported in `info`.
// A picture larger than its data could give is refused (PictureSizeProblem).
DecodeStatus DecodeLegacyPms(std::span<const std::uint8_t> data, Bitmap& out,
                             PictureInfo* info = nullptr);

} // namespace tessaly
