#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace tessaly::test {

// The 8-bit PMS pixel coding decoded the plainest way, one pixel at a time, to check the
// program's decoder against: top-down pixels, 0 wherever decoding did not reach, and how many
// pixels were reached in row order.
struct Pms8Pixels {
    std::vector<std::uint8_t> pixels;
    std::size_t reached = 0;
};
Pms8Pixels DecodePms8Plainly(std::span<const std::uint8_t> stream, int width, int height);

// A valid stream for a width x height picture made of random steps of every kind: literal runs
// of 1 to 40 pixels, escapes, runs, pair runs and copies from one and two rows up, their counts
// often reaching exactly to the end of the row and running up to the longest count.
std::vector<std::uint8_t> RandomPms8Stream(int width, int height, std::mt19937& random);

} // namespace tessaly::test
