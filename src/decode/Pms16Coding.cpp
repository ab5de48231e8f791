/*
 * Turns a 16-bit PMS pixel stream into packed rows, filled from the top down because copy steps
 * read rows already written. A byte of 0xF8 or above selects a command, and a lower byte is the
 * first half of a literal pixel. The stream position and the column advance together. A step that
 * lacks bytes or would pass the row's end stops the whole decode, and the result tells how many
 * pixels were reached in row order.
 */
#include "decode/Pms16Coding.h"

#include "decode/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// The 0xF9 run: H holds the top 3-2-3 bits of R-G-B, each L the lower 2-4-2 bits.
constexpr std::uint16_t SplitWord(std::uint8_t h, std::uint8_t l) {
    // The result is a 5-6-5 word: h = 0xE7 and l = 0xC3 give 0xE000 | 0x1C | 0x1800 | 0x03 =
    // 0xF81F, full red and blue without green.
    return static_cast<std::uint16_t>(((h & 0xE0) << 8) | ((h & 0x18) << 6) | ((h & 0x07) << 2) |
                                      ((l & 0xC0) << 5) | ((l & 0x3C) << 3) | (l & 0x03));
}

} // namespace

std::size_t DecodePms16Coding(std::span<const std::uint8_t> stream, int width, int height,
                              std::span<std::uint16_t> out) {
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    // Dividing instead of multiplying width by height keeps the check free of overflow.
    if (out.size() / w < static_cast<std::size_t>(height))
        return 0;

    ByteReader in(stream);
    for (int y = 0; y < height; ++y) {
        std::uint16_t* row = out.data() + w * static_cast<std::size_t>(y);
        const std::uint16_t* above = y >= 1 ? row - w : nullptr;
        const std::size_t done = w * static_cast<std::size_t>(y);
        std::size_t x = 0;
        while (x < w) {
            std::uint8_t c = 0;
            if (!in.try_u8(c))
                return done + x;
            switch (c) {
            case 0xF8: {
                std::uint16_t v = 0;
                if (!in.try_u16(v))
                    return done + x;
                row[x++] = v;
                break;
            }
            case 0xF9: {
                std::uint8_t n = 0, h = 0;
                if (!in.try_u8(n))
                    return done + x;
                const std::size_t count = std::size_t{n} + 1;
                // The length is checked before any pixel is written. If the data ends inside the
                // run, the pixels already written stay and are counted in the result.
                if (count > w - x || !in.try_u8(h))
                    return done + x;
                for (std::size_t i = 0; i < count; ++i) {
                    std::uint8_t l = 0;
                    if (!in.try_u8(l))
                        return done + x;
                    row[x++] = SplitWord(h, l);
                }
                break;
            }
            case 0xFA: // above-right
                // A neighbour outside the picture reads as 0: row 0 has none above, and the last
                // column has none to the right.
                row[x] = above != nullptr && x + 1 < w ? above[x + 1] : 0;
                ++x;
                break;
            case 0xFB: // above-left
                row[x] = above != nullptr && x >= 1 ? above[x - 1] : 0;
                ++x;
                break;
            case 0xFC: {
                std::uint8_t n = 0;
                std::uint16_t a = 0, b = 0;
                if (!in.try_u8(n) || !in.try_u16(a) || !in.try_u16(b))
                    return done + x;
                // n = 0 means two pairs, so a step covers 4 to 514 pixels.
                const std::size_t pairs = std::size_t{n} + 2;
                if (pairs * 2 > w - x)
                    return done + x;
                for (std::size_t i = 0; i < pairs; ++i) {
                    row[x++] = a;
                    row[x++] = b;
                }
                break;
            }
            case 0xFD: {
                std::uint8_t n = 0;
                std::uint16_t v = 0;
                if (!in.try_u8(n) || !in.try_u16(v))
                    return done + x;
                const std::size_t count = std::size_t{n} + 3;
                if (count > w - x)
                    return done + x;
                std::fill_n(row + x, count, v);
                x += count;
                break;
            }
            case 0xFE:
            case 0xFF: {
                std::uint8_t n = 0;
                if (!in.try_u8(n))
                    return done + x;
                const std::size_t count = std::size_t{n} + 2;
                if (count > w - x)
                    return done + x;
                const int back = c == 0xFF ? 1 : 2;
                // With no source row, nothing is written: the pixels keep what `out` held on entry
                // but still count as decoded. Otherwise source and target are at least a row
                // apart, so memcpy never sees an overlap.
                if (y >= back)
                    std::memcpy(row + x, row + x - w * static_cast<std::size_t>(back),
                                count * sizeof(std::uint16_t));
                x += count;
                break;
            }
            default: {
                // The command byte is the low byte of the pixel; the literal pixels that follow
                // are taken in one go.
                std::uint8_t h = 0;
                if (!in.try_u8(h))
                    return done + x;
                row[x++] = static_cast<std::uint16_t>(c | (h << 8));
                const std::span<const std::uint8_t> rest = in.data().subspan(in.position());
                // Only whole pixels are taken, so an odd last byte is left for the next step.
                const std::size_t limit = std::min(w - x, rest.size() / 2);
                std::size_t run = 0;
                // Only the low byte decides: a high byte of 0xF8 or more is plain pixel data.
                while (run < limit && rest[2 * run] < 0xF8) {
                    row[x + run] =
                        static_cast<std::uint16_t>(rest[2 * run] | (rest[2 * run + 1] << 8));
                    ++run;
                }
                if (run > 0) {
                    // The loop read through the span, so the reader must be moved past those
                    // pixels by hand.
                    in.seek(in.position() + 2 * run);
                    x += run;
                }
                break;
            }
            }
        }
    }
    return w * static_cast<std::size_t>(height);
}

} // namespace tessaly
