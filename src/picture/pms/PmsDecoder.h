#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/PictureDetect.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// PMS pictures with the `PM` header, versions 1 and 2, 8 and 16 bits, for the image plug-ins.
// The pixels, the palette and the alpha plane are found through the header's offsets.
//
// 8 bits: an 8-bit bitmap with the palette at the aux offset.
// 16 bits: a 32-bit bitmap (B, G, R, A), alpha from the alpha plane or 255; or, with
// `truecolour_bits` 24, a 24-bit bitmap (B, G, R) without the alpha.
// A picture larger than its data (or alpha plane) could give is refused before anything is
// allocated for it (PictureSizeProblem); so is it by DecodePms16Rows.
DecodeStatus DecodePms(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info = nullptr,
                       int truecolour_bits = 32);

// A 16-bit picture, as DecodePms gives it, written into rows the caller holds: row y at
// `top + y * stride` (a negative stride for bottom-up storage), width * 4 bytes (32 bits) or
// width * 3 (24), every one of them written and nothing outside them. `header` is the picture's
// own, as ReadPmsHeader gives it for a 16-bit file.
DecodeStatus DecodePms16Rows(std::span<const std::uint8_t> data, const PictureInfo& header,
                             int truecolour_bits, std::uint8_t* top, std::ptrdiff_t stride);

} // namespace tessaly
