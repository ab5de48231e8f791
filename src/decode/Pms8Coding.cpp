#include "decode/Pms8Coding.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// True when one of the eight bytes of `word` is 0xF8 or above (its top five bits all set).
// A left shift by k < 8 keeps each byte's bit 7 - k inside that byte, so bit 7 of every byte
// ends up as the AND of its own bits 7 to 3.
constexpr bool HasCommandByte(std::uint64_t word) {
    return (word & (word << 1) & (word << 2) & (word << 3) & (word << 4) & 0x8080808080808080ull) !=
           0;
}

} // namespace

std::size_t DecodePms8Rows(ByteReader in, std::uint8_t* top, std::ptrdiff_t stride, int width,
                           int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = top + stride * y;
        const std::uint8_t* above = y >= 1 ? row - stride : nullptr;
        const std::uint8_t* above2 = y >= 2 ? row - 2 * stride : nullptr;
        const std::size_t done = w * static_cast<std::size_t>(y);
        std::size_t x = 0;
        while (x < w) {
            std::uint8_t c = 0, n = 0, a = 0, b = 0;
            if (!in.try_u8(c))
                return done + x;
            switch (c) {
            case 0xF8:
            case 0xF9:
            case 0xFA:
            case 0xFB: // escape: the next byte is one pixel
                if (!in.try_u8(a))
                    return done + x;
                row[x++] = a;
                break;
            case 0xFC: { // n, a, b: the pair a, b written n + 3 times
                if (!in.try_u8(n) || !in.try_u8(a) || !in.try_u8(b))
                    return done + x;
                const std::size_t pairs = std::size_t{n} + 3;
                if (2 * pairs > w - x)
                    return done + x;
                for (std::size_t i = 0; i < pairs; ++i) {
                    row[x++] = a;
                    row[x++] = b;
                }
                break;
            }
            case 0xFD: { // n, v: v written n + 4 times
                if (!in.try_u8(n) || !in.try_u8(a))
                    return done + x;
                const std::size_t count = std::size_t{n} + 4;
                if (count > w - x)
                    return done + x;
                std::memset(row + x, a, count);
                x += count;
                break;
            }
            case 0xFE:   // n: n + 3 pixels from the same columns two rows up
            case 0xFF: { // n: n + 3 pixels from the same columns of the row above
                if (!in.try_u8(n))
                    return done + x;
                const std::size_t count = std::size_t{n} + 3;
                if (count > w - x)
                    return done + x;
                // Rows above the picture are zero, as the row being filled still is.
                if (const std::uint8_t* source = c == 0xFF ? above : above2)
                    std::memcpy(row + x, source + x, count);
                x += count;
                break;
            }
            default: { // c and the literal pixels after it, scanned eight bytes at a time
                row[x++] = c;
                const std::span<const std::uint8_t> rest = in.data().subspan(in.position());
                const std::size_t limit = std::min(w - x, rest.size());
                std::size_t run = 0;
                while (run + 8 <= limit) {
                    std::uint64_t word;
                    std::memcpy(&word, rest.data() + run, 8);
                    if (HasCommandByte(word))
                        break;
                    run += 8;
                }
                while (run < limit && rest[run] < 0xF8)
                    ++run;
                std::span<const std::uint8_t> literals;
                if (run > 0 && in.try_bytes(run, literals)) {
                    std::memcpy(row + x, literals.data(), run);
                    x += run;
                }
                break;
            }
            }
        }
    }
    return w * static_cast<std::size_t>(height);
}

std::array<PaletteEntry, 256> ReadPmsPalette(std::span<const std::uint8_t> data,
                                             std::size_t offset) {
    std::array<PaletteEntry, 256> palette{};
    ByteReader in(data, offset);
    for (PaletteEntry& entry : palette) {
        entry.r = in.u8();
        entry.g = in.u8();
        entry.b = in.u8();
    }
    return palette;
}

std::size_t DecodePms8Coding(std::span<const std::uint8_t> stream, int width, int height,
                             std::span<std::uint8_t> out) {
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    if (out.size() / w < static_cast<std::size_t>(height))
        return 0;
    return DecodePms8Rows(ByteReader(stream), out.data(), static_cast<std::ptrdiff_t>(w), width,
                          height);
}

} // namespace tessaly
