#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// A 16-bit `PM` file (version 1): the header, the RGB565 pixels in the 16-bit PMS coding, then
// (when the options' `alpha` asks for it) the alpha plane in the 8-bit coding. Every colour must
// be one RGB565 holds exactly, that is one its decoders widen back to the same 8-bit channels;
// otherwise, as for a transparent pixel with `AlphaPlane::kNever`, it throws tessaly::Error
// naming the first pixel that does not fit.
std::vector<std::uint8_t> EncodePms16(const Bitmap& bitmap, const EncodeOptions& options = {});

// The RGB565 word of an 8-bit colour, when the bit-replicating widening gives the colour back.
bool Rgb565Exact(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& word);

} // namespace tessaly
