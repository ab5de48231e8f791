#pragma once

#include "decode/Bitmap.h"

#include <cstdint>
#include <functional>

namespace tessaly::test {

// Pictures drawn by code for the encoder and picture-file tests.

// An 8-bit picture whose pixel (x, y) is value(x, y), with a palette of 256 different colours.
Bitmap Draw8(int width, int height, const std::function<std::uint8_t(int x, int y)>& value);

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
// A 24- or 32-bit picture whose pixel (x, y) is colour(x, y) (alpha dropped at 24 bits).
Bitmap DrawTrue(int width, int height, int bits, const std::function<Rgba(int x, int y)>& colour);

// A reproducible noise value for (x, y) and a seed, for pictures no command compresses.
std::uint32_t Noise(int x, int y, std::uint32_t seed = 1);

} // namespace tessaly::test
