#pragma once

#include "animation/FrameList.h"
#include "base/Bitmap.h"

#include <vector>

namespace tessaly::test {

// Frames drawn by code for the tests of the animation's files.

// Frame k of a run of 8-bit frames: colour i of its palette is (i, i * seed, 255 - i) (mod 256)
// and pixel (x, y) is x + 3 y + 17 k (mod 256). Frames of one seed share their palette; each k
// gives other pixels.
Bitmap PalettedFrame(int width, int height, int k, int seed);

// The frames as a frame list, in their order; they must all have the first one's size.
FrameList FrameListOf(const std::vector<Bitmap>& frames);

} // namespace tessaly::test
