#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

// A rectangle of a frame, in pixels.
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The smallest rectangle that holds every pixel in which two pictures of width × height differ,
// each stored as rows of `pixel_size` bytes per pixel with no gaps; the top-left pixel alone
// when they are the same (a frame that changes nothing still has one pixel to store).
FrameRect ChangedRect(const std::uint8_t* before, const std::uint8_t* after, int width, int height,
                      int pixel_size);

} // namespace tessaly
