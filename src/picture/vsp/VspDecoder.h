#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/PictureDetect.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// The 16-colour VSP picture: four bit planes, decoded column by column (8 pixels wide), each
// column's planes one after the other.

// Decodes the plane stream of a picture `cols` columns wide and `height` rows high into
// `pixels` (cols * 8 bytes per row, rows top-down, values 0 to 15, all zero on entry). Gives
// the number of whole columns decoded: `cols` when complete. A damaged column keeps the planes
// and rows it reached, the rest 0.
std::size_t DecodeVspPlanes(std::span<const std::uint8_t> stream, int cols, int height,
                            std::span<std::uint8_t> pixels);

// Decodes a whole VSP file into an 8-bit bitmap: pixels 0 to 15, palette entries 0 to 15 the
// file's colours, the rest black. The bank is reported in `info`, not applied. A picture larger
// than its planes could give is refused (PictureSizeProblem).
DecodeStatus DecodeVsp(std::span<const std::uint8_t> data, Bitmap& out,
                       PictureInfo* info = nullptr);

} // namespace tessaly
