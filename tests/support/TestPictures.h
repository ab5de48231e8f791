#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <functional>
#include <vector>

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

// Values below `levels` laid out as picture encoders meet them: each row a mix of stretches of
// one value, of two alternating values, of copies from the row one or two above, and of noise,
// with stretches of every length up to past the longest count of each command. The same seed
// gives the same values.
std::vector<std::uint8_t> StructuredValues(int width, int height, int levels, std::uint32_t seed);

} // namespace tessaly::test
