#include "decode/Pms8Coding.h"

#include "decode/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

std::size_t DecodePms8Coding(std::span<const std::uint8_t> stream, int width, int height,
                             std::span<std::uint8_t> out) {
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    if (out.size() / w < static_cast<std::size_t>(height))
        return 0;

    ByteReader in(stream);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.data() + w * static_cast<std::size_t>(y);
        const std::size_t done = w * static_cast<std::size_t>(y);
        std::size_t x = 0;
        while (x < w) {
            std::uint8_t c = 0;
            if (!in.try_u8(c))
                return done + x;
            switch (c) {
            case 0xF8:
            case 0xF9:
            case 0xFA:
            case 0xFB: {
                // Escape: the next byte is one literal pixel.
                std::uint8_t v = 0;
                if (!in.try_u8(v))
                    return done + x;
                row[x++] = v;
                break;
            }
            case 0xFC: {
                std::uint8_t n = 0, a = 0, b = 0;
                if (!in.try_u8(n) || !in.try_u8(a) || !in.try_u8(b))
                    return done + x;
                const std::size_t pairs = std::size_t{n} + 3;
                if (pairs * 2 > w - x)
                    return done + x;
                for (std::size_t i = 0; i < pairs; ++i) {
                    row[x++] = a;
                    row[x++] = b;
                }
                break;
            }
            case 0xFD: {
                std::uint8_t n = 0, v = 0;
                if (!in.try_u8(n) || !in.try_u8(v))
                    return done + x;
                const std::size_t count = std::size_t{n} + 4;
                if (count > w - x)
                    return done + x;
                std::memset(row + x, v, count);
                x += count;
                break;
            }
            case 0xFE:
            case 0xFF: {
                std::uint8_t n = 0;
                if (!in.try_u8(n))
                    return done + x;
                const std::size_t count = std::size_t{n} + 3;
                if (count > w - x)
                    return done + x;
                const int back = c == 0xFF ? 1 : 2;
                // Rows above the picture read as 0, which the buffer already holds.
                if (y >= back)
                    std::memcpy(row + x, row + x - w * static_cast<std::size_t>(back), count);
                x += count;
                break;
            }
            default:
                row[x++] = c;
                break;
            }
        }
    }
    return w * static_cast<std::size_t>(height);
}

} // namespace tessaly
