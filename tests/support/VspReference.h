#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace tessaly::test {

// The VSP plane stream decoded the plain way, one byte and one command at a time with every
// read checked, into `pixels` (cols * 8 bytes a row, all zero on entry): the yardstick for the
// project's decoder. Gives the number of whole columns decoded.
std::size_t ReferenceDecodeVspPlanes(std::span<const std::uint8_t> stream, int cols, int height,
                                     std::span<std::uint8_t> pixels);

// A random plane stream for a picture of `cols` columns and `height` rows, every command kind
// mixed: literals, escapes, runs and copies of every length including ones that end exactly at
// the column's end, plane copies from every plane (some not yet decoded), stray mask commands.
// With `damage`, the stream may also hold a command that runs past its column, or stop short.
std::vector<std::uint8_t> RandomVspStream(int cols, int height, std::mt19937& random, bool damage);

} // namespace tessaly::test
