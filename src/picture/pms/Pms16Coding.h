#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// The 16-bit PMS pixel coding: RGB565 words, with runs, row copies and the diagonal copies
// above-left and above-right.
//
// Decodes `width` x `height` words from `stream` into `out` (rows top-down, at least
// width * height words, whatever they hold on entry). Gives the number of pixels decoded in row
// order: width * height when complete, less when the data ended early or a step would have run
// past the end of its row (decoding stops before that step, and the first width * height words
// from that count on are 0). References outside the picture (above row 0, left of column 0,
// right of the last column) give 0. Words past width * height are never touched.
std::size_t DecodePms16Coding(std::span<const std::uint8_t> stream, int width, int height,
                              std::span<std::uint16_t> out);

// Widens an RGB565 word by bit replication, so that 0 stays 0 and the maximum becomes 255.
struct Rgb888 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};
constexpr Rgb888 Rgb565ToRgb888(std::uint16_t word) {
    const unsigned r5 = (word >> 11) & 0x1F;
    const unsigned g6 = (word >> 5) & 0x3F;
    const unsigned b5 = word & 0x1F;
    return {static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2)),
            static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4)),
            static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2))};
}

// Widens each word into a B, G, R, A pixel of 4 bytes at `out`: A from `alpha`, which holds one
// byte per word, or 255 when `alpha` is empty.
void Rgb565ToBgra(std::span<const std::uint16_t> words, std::span<const std::uint8_t> alpha,
                  std::uint8_t* out);
// Widens each word into a B, G, R pixel of 3 bytes at `out`.
void Rgb565ToBgr(std::span<const std::uint16_t> words, std::uint8_t* out);

} // namespace tessaly
