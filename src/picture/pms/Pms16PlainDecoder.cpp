#include "picture/pms/Pms16PlainDecoder.h"

#include "base/ByteReader.h"

namespace tessaly {

Pms16PlainPicture DecodePms16Plainly(std::span<const std::uint8_t> stream, int width, int height) {
    Pms16PlainPicture result;
    if (width <= 0 || height <= 0)
        return result;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint16_t>& out = result.pixels;
    out.assign(w * h, 0);
    // The pixel `up` rows above (x, y), or 0 outside the picture.
    const auto at = [&](std::size_t y, std::ptrdiff_t x, std::size_t up) -> std::uint16_t {
        if (y < up || x < 0 || static_cast<std::size_t>(x) >= w)
            return 0;
        return out[(y - up) * w + static_cast<std::size_t>(x)];
    };

    ByteReader in(stream);
    for (std::size_t y = 0; y < h; ++y) {
        std::size_t x = 0;
        const auto put = [&](std::uint16_t word) { out[y * w + x++] = word; };
        while (x < w) {
            result.reached = y * w + x;
            std::uint8_t c = 0, n = 0, hi = 0, l = 0;
            std::uint16_t a = 0, b = 0;
            if (!in.try_u8(c))
                return result;
            const auto sx = static_cast<std::ptrdiff_t>(x);
            switch (c) {
            case 0xF8: // an escape: the next word is one pixel, whatever its low byte
                if (!in.try_u16(a))
                    return result;
                put(a);
                break;
            case 0xF9: // n + 1 pixels sharing the high bits of one byte, each with its own low bits
                if (!in.try_u8(n) || n + 1u > w - x || !in.try_u8(hi))
                    return result;
                for (int i = 0; i <= n; ++i) {
                    if (!in.try_u8(l))
                        return result;
                    // hi holds the top 3-2-3 bits of R-G-B, each l the lower 2-4-2 bits.
                    put(static_cast<std::uint16_t>(((hi & 0xE0) << 8) | ((hi & 0x18) << 6) |
                                                   ((hi & 0x07) << 2) | ((l & 0xC0) << 5) |
                                                   ((l & 0x3C) << 3) | (l & 0x03)));
                    result.reached = y * w + x;
                }
                break;
            case 0xFA: // the pixel above and to the right
                put(at(y, sx + 1, 1));
                break;
            case 0xFB: // the pixel above and to the left
                put(at(y, sx - 1, 1));
                break;
            case 0xFC: // n + 2 pairs of the pixels a, b
                if (!in.try_u8(n) || !in.try_u16(a) || !in.try_u16(b) || 2 * (n + 2u) > w - x)
                    return result;
                for (int i = 0; i < n + 2; ++i) {
                    put(a);
                    put(b);
                }
                break;
            case 0xFD: // n + 3 pixels of the value a
                if (!in.try_u8(n) || !in.try_u16(a) || n + 3u > w - x)
                    return result;
                for (int i = 0; i < n + 3; ++i)
                    put(a);
                break;
            case 0xFE:   // n + 2 pixels copied from two rows up
            case 0xFF: { // n + 2 pixels copied from the row above
                if (!in.try_u8(n) || n + 2u > w - x)
                    return result;
                const std::size_t up = c == 0xFF ? 1 : 2;
                for (int i = 0; i < n + 2; ++i)
                    put(at(y, static_cast<std::ptrdiff_t>(x), up));
                break;
            }
            default: // a byte below 0xF8 is the low byte of one pixel, the next its high byte
                if (!in.try_u8(hi))
                    return result;
                put(static_cast<std::uint16_t>(c | (hi << 8)));
                break;
            }
        }
    }
    result.reached = w * h;
    return result;
}

} // namespace tessaly
