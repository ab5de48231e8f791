/*
 * Decodes 8-bit PMS streams one code at a time and generates random streams in the same coding.
 * Both go through the picture row by row, and no code may run past the end of its row. The decoder
 * stops at the first code that is cut short or does not fit. The generator writes only codes that
 * fit, so decoding its stream at the same size reaches every pixel.
 */
#include "support/Pms8Reference.h"

#include <algorithm>

namespace tessaly::test {

Pms8Pixels DecodePms8Plainly(std::span<const std::uint8_t> stream, int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    Pms8Pixels out;
    out.pixels.assign(w * h, 0);
    std::size_t pos = 0;
    // Pixel (x, y - up), 0 above the picture.
    auto above = [&](std::size_t x, std::size_t y, std::size_t up) -> std::uint8_t {
        return y >= up ? out.pixels[(y - up) * w + x] : 0;
    };
    for (std::size_t y = 0; y < h; ++y) {
        std::size_t x = 0;
        while (x < w) {
            // Updated before each code, so an early return reports the pixels finished before the
            // failing one; the rest stay 0. Stopping at x = 2 of row 1 in a picture 4 wide gives
            // 6.
            out.reached = y * w + x;
            const std::size_t left = stream.size() - pos;
            if (left == 0)
                return out;
            std::uint8_t* row = out.pixels.data() + y * w;
            const std::uint8_t c = stream[pos];
            if (c < 0xF8) {
                row[x++] = c;
                pos += 1;
            } else if (c <= 0xFB) {
                // The code itself is dropped and the next byte taken as the pixel, which is how
                // values from 0xF8 up can be written.
                if (left < 2)
                    return out;
                row[x++] = stream[pos + 1];
                pos += 2;
            } else if (c == 0xFC) {
                if (left < 4)
                    return out;
                // The byte counts pairs from 3 up, so 0 means 6 pixels and 255 means 516.
                const std::size_t count = 2 * (stream[pos + 1] + std::size_t{3});
                // A run that is too long is refused whole, before any of its pixels is written.
                if (x + count > w)
                    return out;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = stream[pos + 2 + i % 2];
                x += count;
                pos += 4;
            } else if (c == 0xFD) {
                if (left < 3)
                    return out;
                // Counts from 4 up: 0 means 4 pixels, 255 means 259.
                const std::size_t count = stream[pos + 1] + std::size_t{4};
                if (x + count > w)
                    return out;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = stream[pos + 2];
                x += count;
                pos += 3;
            } else {
                if (left < 2)
                    return out;
                const std::size_t count = stream[pos + 1] + std::size_t{3};
                if (x + count > w)
                    return out;
                // 0xFF copies the row directly above and 0xFE the one before that. Rows above the
                // picture read as 0, so 0xFE in row 1 writes zeros.
                const std::size_t up = c == 0xFF ? 1 : 2;
                for (std::size_t i = 0; i < count; ++i)
                    row[x + i] = above(x + i, y, up);
                x += count;
                pos += 2;
            }
        }
    }
    out.reached = w * h;
    return out;
}

std::vector<std::uint8_t> RandomPms8Stream(int width, int height, std::mt19937& random) {
    std::vector<std::uint8_t> out;
    // Taking the generator's raw output rather than a standard distribution makes a seed give the
    // same stream with every standard library. `n` must not be 0.
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // A count between `least` and `most`: the largest that fits a third of the time, else any.
    auto pick = [&](std::size_t least, std::size_t most) {
        return below(3) == 0 ? most : least + below(most - least + 1);
    };
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::size_t x = 0;
        while (x < w) {
            const std::size_t room = w - x;
            const std::size_t kind = below(8);
            // Fewer than 3 pixels of room always means literals, since the shortest copy is 3
            // long; the branches below rely on that.
            if (kind <= 2 || room < 3) { // literals
                const std::size_t run = std::min(room, 1 + below(40));
                for (std::size_t i = 0; i < run; ++i)
                    out.push_back(static_cast<std::uint8_t>(below(0xF8)));
                x += run;
            } else if (kind == 3) { // an escape before a byte of any value
                out.push_back(static_cast<std::uint8_t>(0xF8 + below(4)));
                out.push_back(static_cast<std::uint8_t>(below(256)));
                x += 1;
            } else if (kind == 4 && room >= 6) { // pair run
                // At most 258 pairs, because the count byte holds pairs - 3 and 258 gives 255.
                // Halving the room keeps the run inside the row: 7 free pixels allow 3 pairs.
                const std::size_t pairs = pick(3, std::min<std::size_t>(room / 2, 258));
                out.insert(out.end(), {0xFC, static_cast<std::uint8_t>(pairs - 3),
                                       static_cast<std::uint8_t>(below(256)),
                                       static_cast<std::uint8_t>(below(256))});
                x += 2 * pairs;
            } else if (kind == 5 && room >= 4) { // run
                const std::size_t count = pick(4, std::min<std::size_t>(room, 259));
                out.insert(out.end(), {0xFD, static_cast<std::uint8_t>(count - 4),
                                       static_cast<std::uint8_t>(below(256))});
                x += count;
            } else { // copy from one or two rows up
                // Pair runs and runs that lack the room for their shortest form end up here too.
                // The first rows may also copy, which exercises the zeros above the picture.
                const std::size_t count = pick(3, std::min<std::size_t>(room, 258));
                out.insert(out.end(), {static_cast<std::uint8_t>(below(2) ? 0xFF : 0xFE),
                                       static_cast<std::uint8_t>(count - 3)});
                x += count;
            }
        }
    }
    return out;
}

} // namespace tessaly::test
