#pragma once

#include "decode/Bitmap.h"
#include "decode/DecodeStatus.h"
#include "decode/PictureDetect.h"

#include <cstdint>
#include <span>

namespace tessaly {

// PMS pictures with the `PM` header, versions 1 and 2, 8 and 16 bits, for the image plug-ins.
// The pixels, the palette and the alpha plane are found through the header's offsets.
//
// 8 bits: an 8-bit bitmap with the palette at the aux offset.
// 16 bits: a 32-bit bitmap (B, G, R, A), alpha from the alpha plane or 255; or, with
// `truecolour_bits` 24, a 24-bit bitmap (B, G, R) without the alpha.
DecodeStatus DecodePms(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info = nullptr,
                       int truecolour_bits = 32);

} // namespace tessaly
