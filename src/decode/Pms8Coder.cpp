/*
 * Packs 8-bit pixels into PMS commands, choosing greedily at each position of a row. The repeats
 * found there are weighed by the bytes they save over writing the same pixels as literals, and the
 * best one is emitted before moving on by its length. The palette writer is independent of this.
 */
#include "decode/Pms8Coder.h"

#include "decode/PmsRepeats.h"

#include <algorithm>

namespace tessaly {

// `pixels` must hold width * height values, as its size is not checked.
void EncodePms8Pixels(std::span<const std::uint8_t> pixels, int width, int height,
                      std::vector<std::uint8_t>& out) {
    constexpr int kMaxCopy = 258;  // 0xFF / 0xFE: n + 3
    constexpr int kMaxRun = 259;   // 0xFD: n + 4
    constexpr int kMaxPairs = 258; // 0xFC: n + 3 pairs
    const auto w = static_cast<std::size_t>(width);

    // escapes[i]: how many of the row's first i values need the 0xF8 escape, so the bytes of
    // any stretch written as literals are known at once.
    std::vector<int> escapes(w + 1, 0);
    out.reserve(out.size() + w * static_cast<std::size_t>(height) / 2 + 16);

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + w * static_cast<std::size_t>(y);
        const std::uint8_t* up1 = y >= 1 ? row - w : nullptr;
        const std::uint8_t* up2 = y >= 2 ? row - 2 * w : nullptr;
        // The counts are rebuilt for each row, and entry 0 stays 0.
        for (std::size_t i = 0; i < w; ++i)
            escapes[i + 1] = escapes[i] + (row[i] >= 0xF8 ? 1 : 0);
        // Four values of which one is 0xFA cost 4 + 1 = 5 bytes.
        auto literal_bytes = [&](int x, int n) { return n + escapes[x + n] - escapes[x]; };

        int x = 0;
        while (x < width) {
            const int left = width - x;
            enum { kLiteral, kUp1, kUp2, kRun, kPair } best = kLiteral;
            int best_len = 1;
            int best_gain = 0;
            auto consider = [&](auto kind, int len, int cost) {
                const int gain = literal_bytes(x, len) - cost;
                // Strictly greater, so a command that saves nothing loses to a literal, and on a
                // tie the one considered first wins. A 3-pixel copy and a 4-pixel run without
                // escapes both save 1 byte, so the copy is kept.
                if (gain > best_gain) {
                    best = kind;
                    best_len = len;
                    best_gain = gain;
                }
            };

            const PmsRepeats found =
                FindPmsRepeats(row, up1, up2, x, left, {kMaxCopy, kMaxRun, kMaxPairs});
            // These minimums are the lengths that n = 0 stands for; anything shorter would wrap
            // when stored in the byte.
            if (found.up1 >= 3)
                consider(kUp1, found.up1, 2);
            if (found.up2 >= 3)
                consider(kUp2, found.up2, 2);
            if (found.run >= 4)
                consider(kRun, found.run, 3);
            // The length is in pixels, two per pair: three pairs take 4 bytes instead of at least
            // 6.
            if (found.pairs >= 3)
                consider(kPair, 2 * found.pairs, 4);

            switch (best) {
            case kLiteral:
                if (row[x] >= 0xF8)
                    out.push_back(0xF8);
                out.push_back(row[x]);
                break;
            case kUp1:
                out.push_back(0xFF);
                out.push_back(static_cast<std::uint8_t>(best_len - 3));
                break;
            case kUp2:
                out.push_back(0xFE);
                out.push_back(static_cast<std::uint8_t>(best_len - 3));
                break;
            case kRun:
                out.push_back(0xFD);
                out.push_back(static_cast<std::uint8_t>(best_len - 4));
                out.push_back(row[x]);
                break;
            case kPair:
                out.push_back(0xFC);
                // Back from pixels to pairs: a length of 10 is 5 pairs, stored as 2.
                out.push_back(static_cast<std::uint8_t>(best_len / 2 - 3));
                out.push_back(row[x]);
                out.push_back(row[x + 1]);
                break;
            }
            x += best_len;
        }
    }
}

void PutPmsPalette(std::uint8_t* at, const std::array<PaletteEntry, 256>& palette) {
    for (const PaletteEntry& entry : palette) {
        *at++ = entry.r;
        *at++ = entry.g;
        *at++ = entry.b;
    }
}

} // namespace tessaly
