#pragma once

#include "base/Bitmap.h"

#include <QImage>

namespace tessaly {

// The core's bitmap as a QImage that owns its pixels: 8 bits as an indexed image with the
// bitmap's 256 colours, 24 bits (B, G, R) as BGR888, 32 bits (B, G, R, A) as ARGB32. An empty
// bitmap, or one whose pixels are too few for its size, gives a null image.
QImage ToQImage(const Bitmap& bitmap);

} // namespace tessaly
