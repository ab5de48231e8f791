/*
 * Finds the bounding box of the changes between two frames by comparing whole rows from the top
 * and bottom, then single pixels from the left and right within the rows that remain.
 */
#include "animation/FrameDifference.h"

#include <cstring>

namespace tessaly {

FrameRect ChangedRect(const std::uint8_t* before, const std::uint8_t* after, int width, int height,
                      int pixel_size) {
    const std::size_t stride = static_cast<std::size_t>(width) * pixel_size;
    const auto row_differs = [&](int y) {
        const std::size_t at = stride * static_cast<std::size_t>(y);
        return std::memcmp(before + at, after + at, stride) != 0;
    };
    int top = 0;
    while (top < height && !row_differs(top))
        ++top;
    if (top == height)
        return {0, 0, 1, 1};
    int bottom = height - 1;
    // No bound is needed, because row top is known to differ.
    while (!row_differs(bottom))
        --bottom;

    const std::size_t size = static_cast<std::size_t>(pixel_size);
    const auto pixel_differs = [&](int x, int y) {
        const std::size_t at = stride * static_cast<std::size_t>(y) + size * x;
        return std::memcmp(before + at, after + at, size) != 0;
    };
    // These start values make the first row scan its full width; later rows test only pixels
    // outside the current left and right, so the box can only widen.
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < left; ++x)
            if (pixel_differs(x, y)) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (pixel_differs(x, y)) {
                right = x;
                break;
            }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace tessaly
