#include "picture/vsp/VspPlainDecoder.h"

#include "base/ByteReader.h"

#include <vector>

namespace tessaly {

std::size_t DecodeVspPlanesPlainly(std::span<const std::uint8_t> stream, int cols, int height,
                                   std::span<std::uint8_t> pixels) {
    if (cols <= 0 || height <= 0)
        return 0;
    const auto h = static_cast<std::size_t>(height);
    const auto columns = static_cast<std::size_t>(cols);
    const std::size_t stride = columns * 8;
    if (pixels.size() / stride < h)
        return 0;
    // Every column's four planes of `h` rows, column after column, after one column of zeros
    // that stands for the column before column 0.
    const std::size_t column_bytes = 4 * h;
    std::vector<std::uint8_t> planes((columns + 1) * column_bytes, 0);

    ByteReader in(stream);
    // Set by 0x06: the next plane copy inverts what it copies, then clears it again.
    std::uint8_t mask = 0;
    std::size_t decoded = 0;
    bool broken = false;
    for (std::size_t col = 0; col < columns && !broken; ++col) {
        std::uint8_t* const cur = planes.data() + (col + 1) * column_bytes;
        const std::uint8_t* const prev = cur - column_bytes;
        for (std::size_t p = 0; p < 4 && !broken; ++p) {
            std::uint8_t* const plane = cur + p * h;
            std::size_t y = 0;
            while (y < h && !broken) {
                std::uint8_t c = 0, n = 0, a = 0, b = 0;
                if (!in.try_u8(c)) {
                    broken = true;
                    continue;
                }
                switch (c) {
                case 0x00: // n + 1 rows of the same plane of the previous column
                    broken = !in.try_u8(n) || n + 1u > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        plane[y] = prev[p * h + y];
                    break;
                case 0x01: // n + 1 rows of the byte a
                    broken = !in.try_u8(n) || !in.try_u8(a) || n + 1u > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        plane[y] = a;
                    break;
                case 0x02: // n + 1 pairs of rows of the bytes a, b
                    broken =
                        !in.try_u8(n) || !in.try_u8(a) || !in.try_u8(b) || 2 * (n + 1u) > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i) {
                        plane[y++] = a;
                        plane[y++] = b;
                    }
                    break;
                case 0x03:
                case 0x04:
                case 0x05: { // n + 1 rows of plane 0, 1 or 2, inverted when the mask is set
                    const std::size_t source = c - 0x03u;
                    broken = !in.try_u8(n) || n + 1u > h - y;
                    // A plane not yet decoded in this column comes from the previous column.
                    const std::uint8_t* from = (source < p ? cur : prev) + source * h;
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        plane[y] = static_cast<std::uint8_t>(from[y] ^ mask);
                    if (!broken)
                        mask = 0;
                    break;
                }
                case 0x06: // sets the mask for the next plane copy
                    mask = 0xFF;
                    break;
                case 0x07: // an escape: the next byte is one row of any value
                    broken = !in.try_u8(a);
                    if (!broken)
                        plane[y++] = a;
                    break;
                default: // a byte from 0x08 on is one row of that value
                    plane[y++] = c;
                    break;
                }
            }
        }
        // Plane k gives bit k of a pixel; a plane byte's most significant bit is the leftmost
        // of the column's 8 pixels.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t i = 0; i < 8; ++i) {
                unsigned value = 0;
                for (std::size_t k = 0; k < 4; ++k)
                    value |= ((cur[k * h + y] >> (7 - i)) & 1u) << k;
                pixels[y * stride + col * 8 + i] = static_cast<std::uint8_t>(value);
            }
        if (!broken)
            ++decoded;
    }
    return decoded;
}

} // namespace tessaly
