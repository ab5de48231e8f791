#pragma once

#include "decode/Bitmap.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// The bytes of a Windows BMP file of the bitmap in its own pixel format: 8 bits with its
// 256-colour table (the layout of the PMS decoder's BMP image), 24 bits, or 32 bits with an
// alpha mask. Rows bottom-up, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> BmpFromBitmap(const Bitmap& bitmap);

} // namespace tessaly
