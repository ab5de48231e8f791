/*
 * Computes test pictures and pixel values from coordinates and seeds, so no image files are
 * needed. The two drawing functions ask a callback for each pixel, row by row from the left, and
 * store the answer in a bitmap. The other two supply values: one hashes a position without keeping
 * state, the other fills a whole picture from a running generator.
 */
#include "support/TestPictures.h"

namespace tessaly::test {

Bitmap Draw8(int width, int height, const std::function<std::uint8_t(int x, int y)>& value) {
    Bitmap bitmap;
    bitmap.reset(width, height, 8);
    // The first component alone makes every entry different; the third wraps, so entry 100 is 100,
    // 155 and 700 - 512 = 188.
    for (int i = 0; i < 256; ++i)
        bitmap.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                       static_cast<std::uint8_t>(255 - i),
                                                       static_cast<std::uint8_t>(i * 7)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.row(y)[x] = value(x, y);
    return bitmap;
}

Bitmap DrawTrue(int width, int height, int bits, const std::function<Rgba(int x, int y)>& colour) {
    Bitmap bitmap;
    bitmap.reset(width, height, bits);
    const int step = bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            std::uint8_t* p = bitmap.row(y) + static_cast<std::size_t>(x) * step;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            if (bits == 32)
                p[3] = c.a;
        }
    return bitmap;
}

std::uint32_t Noise(int x, int y, std::uint32_t seed) {
    // Unsigned arithmetic wraps, so negative coordinates work too. Each input has its own factor,
    // which keeps swapped x and y from cancelling out.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

std::vector<std::uint8_t> StructuredValues(int width, int height, int levels, std::uint32_t seed) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(width) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](std::uint32_t n) {
        // The low bits of such a generator repeat after few steps, so the lowest 8 are dropped.
        // `n` must not be 0, hence `levels` must be at least 1.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = v.data() + static_cast<std::size_t>(y) * width;
        int x = 0;
        while (x < width) {
            // Short stretches mostly, now and then one longer than any command's count.
            const int len =
                std::min(width - x, static_cast<int>(next(8) == 0 ? 1 + next(600) : 1 + next(12)));
            const auto a = static_cast<std::uint8_t>(next(levels));
            const auto b = static_cast<std::uint8_t>(next(levels));
            // Kinds 2 and 3 need a row one or two above; where it does not exist they fall through
            // to noise, like kind 4.
            const std::uint32_t kind = next(5);
            for (int i = 0; i < len; ++i, ++x) {
                if (kind == 0)
                    row[x] = a;
                else if (kind == 1)
                    row[x] = i % 2 ? b : a;
                else if (kind == 2 && y >= 1)
                    row[x] = row[x - width];
                else if (kind == 3 && y >= 2)
                    row[x] = row[x - 2 * width];
                else
                    row[x] = static_cast<std::uint8_t>(next(levels));
            }
        }
    }
    return v;
}

} // namespace tessaly::test
