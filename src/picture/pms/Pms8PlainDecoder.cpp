#include "picture/pms/Pms8PlainDecoder.h"

#include "base/ByteReader.h"

namespace tessaly {

Pms8PlainPicture DecodePms8Plainly(std::span<const std::uint8_t> stream, int width, int height) {
    Pms8PlainPicture result;
    if (width <= 0 || height <= 0)
        return result;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t>& out = result.pixels;
    out.assign(w * h, 0);
    // The pixel `up` rows above (x, y); 0 above the picture.
    const auto above = [&](std::size_t x, std::size_t y, std::size_t up) -> std::uint8_t {
        return y >= up ? out[(y - up) * w + x] : 0;
    };

    ByteReader in(stream);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = out.data() + y * w;
        std::size_t x = 0;
        while (x < w) {
            result.reached = y * w + x;
            std::uint8_t c = 0, n = 0, a = 0, b = 0;
            if (!in.try_u8(c))
                return result;
            switch (c) {
            case 0xF8:
            case 0xF9:
            case 0xFA:
            case 0xFB: // an escape: the next byte is one pixel of any value
                if (!in.try_u8(a))
                    return result;
                row[x++] = a;
                break;
            case 0xFC: { // n + 3 pairs of the pixels a, b
                if (!in.try_u8(n) || !in.try_u8(a) || !in.try_u8(b))
                    return result;
                const std::size_t count = 2 * (n + std::size_t{3});
                if (count > w - x)
                    return result;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = i % 2 == 0 ? a : b;
                x += count;
                break;
            }
            case 0xFD: { // n + 4 pixels of the value a
                if (!in.try_u8(n) || !in.try_u8(a))
                    return result;
                const std::size_t count = n + std::size_t{4};
                if (count > w - x)
                    return result;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = a;
                x += count;
                break;
            }
            case 0xFE:   // n + 3 pixels copied from two rows up
            case 0xFF: { // n + 3 pixels copied from the row above
                if (!in.try_u8(n))
                    return result;
                const std::size_t count = n + std::size_t{3};
                if (count > w - x)
                    return result;
                const std::size_t up = c == 0xFF ? 1 : 2;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = above(x + i, y, up);
                x += count;
                break;
            }
            default: // a byte below 0xF8 is one pixel of that value
                row[x++] = c;
                break;
            }
        }
    }
    result.reached = w * h;
    return result;
}

} // namespace tessaly
