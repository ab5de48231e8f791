#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tessaly::test {

// Random coded streams for holding the fast picture decoders to the plain ones.

// A valid 8-bit PMS stream for a width x height picture made of random steps of every kind:
// literal runs of 1 to 40 pixels, escapes, runs, pair runs and copies from one and two rows up,
// their counts often reaching exactly to the end of the row and running up to the longest count.
std::vector<std::uint8_t> RandomPms8Stream(int width, int height, std::mt19937& random);

// A random VSP plane stream for a picture of `cols` columns and `height` rows, every command
// kind mixed: literals, escapes, runs and copies of every length including ones that end
// exactly at the column's end, plane copies from every plane (some not yet decoded), stray mask
// commands. With `damage`, the stream may also hold a command that runs past its column, or
// stop short.
std::vector<std::uint8_t> RandomVspStream(int cols, int height, std::mt19937& random, bool damage);

} // namespace tessaly::test
