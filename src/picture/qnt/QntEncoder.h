#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// A QNT file (version 1, 52-byte header, 24 bits) of an 8-, 24- or 32-bit bitmap at the
// options' display position: the filtered blue, green and red planes in 2 x 2 cells, deflated
// as one zlib stream, and the filtered alpha plane after it only when some pixel is not fully
// opaque. Padding values are 0. Throws tessaly::Error saying why a picture does not fit: an
// empty one, another depth, a side above 16384.
std::vector<std::uint8_t> EncodeQnt(const Bitmap& bitmap, const EncodeOptions& options = {});

} // namespace tessaly
