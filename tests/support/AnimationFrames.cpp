/*
 * Draws 8-bit test pictures by formula and packs pictures into a FrameList, so a test can work out
 * any expected pixel.
 */
#include "support/AnimationFrames.h"

namespace tessaly::test {

Bitmap PalettedFrame(int width, int height, int k, int seed) {
    Bitmap b;
    b.reset(width, height, 8);
    // The casts keep the low byte: with seed 3, colour 100 is (100, 44, 155).
    for (int i = 0; i < 256; ++i)
        b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(i * seed),
                                                  static_cast<std::uint8_t>(255 - i)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.row(y)[x] = static_cast<std::uint8_t>(x + 3 * y + 17 * k);
    return b;
}

FrameList FrameListOf(const std::vector<Bitmap>& frames) {
    FrameList list;
    // An empty vector makes at(0) throw, so at least one frame is needed.
    list.Reset(frames.at(0).width, frames.at(0).height, frames.size());
    for (const Bitmap& frame : frames)
        list.Add(frame);
    return list;
}

} // namespace tessaly::test
