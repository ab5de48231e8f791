#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::test {

// The 16-bit PMS coding decoded the plain way, one pixel at a time through the bounds-checked
// reader: the yardstick for the project's fast decoder. `pixels` holds width * height words,
// 0 wherever decoding did not reach; `reached` counts the pixels decoded in row order.
struct Pms16Reference {
    std::size_t reached = 0;
    std::vector<std::uint16_t> pixels;
};
Pms16Reference DecodePms16Reference(std::span<const std::uint8_t> stream, int width, int height);

} // namespace tessaly::test
