#pragma once

#include "animation/FrameList.h"
#include "base/Bitmap.h"

namespace tessaly {

// Cuts `image` into whole cells of w × h, row by row, into `list` (frame k is row k div
// columns, column k mod columns), each cell keeping the picture's depth and palette. Pixels
// right of the last whole column and below the last whole row are dropped. Nothing happens for
// an empty picture or a cell larger than it.
void SplitImage(const Bitmap& image, FrameList& list, int w, int h);

} // namespace tessaly
