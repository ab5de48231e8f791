/*
 * Builds a 16-bit PMS file in memory. EncodePms16 first turns the whole bitmap into RGB565 words
 * and a separate alpha array, throwing at the first colour that would not survive the trip, then
 * hands the words to EncodePms16Words. That function walks each row from left to right and
 * greedily emits the step with the largest gain over plain literals, with no step crossing a row's
 * end. Alpha, when kept, follows through EncodePms8Pixels. The header is filled in last, over
 * bytes set aside at the front, because it needs the offset where alpha landed.
 */
#include "picture/pms/Pms16Encoder.h"

#include "base/Error.h"
#include "picture/IndexedPicture.h"
#include "picture/pms/Pms8Codec.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/pms/PmsRepeats.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaly {

// Cuts each channel to its top bits, widens it again by bit replication and compares. Red 255
// gives 31 and comes back as 255, but red 100 gives 12 and comes back as 99, so it is refused.
// `word` is written only on success.
bool Rgb565Exact(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t& word) {
    const unsigned r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
    if (((r5 << 3) | (r5 >> 2)) != r || ((g6 << 2) | (g6 >> 4)) != g ||
        ((b5 << 3) | (b5 >> 2)) != b)
        return false;
    word = static_cast<std::uint16_t>((r5 << 11) | (g6 << 5) | b5);
    return true;
}

namespace {

// 0xF9 splits a word into 3-2-3 high bits of R, G, B shared by the group and 2-4-2 low bits.
std::uint8_t HighBits(std::uint16_t w) {
    // For 0x1234 this gives 0x0D and LowBits gives 0x84; the decoder's shifts put the two back
    // together as 0x1234.
    return static_cast<std::uint8_t>(((w >> 8) & 0xE0) | ((w >> 6) & 0x18) | ((w >> 2) & 0x07));
}
std::uint8_t LowBits(std::uint16_t w) {
    return static_cast<std::uint8_t>(((w >> 5) & 0xC0) | ((w >> 3) & 0x3C) | (w & 0x03));
}

// Low byte first, because the decoder tells a literal from a command by the first byte it reads.
void PutWord(std::vector<std::uint8_t>& out, std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
}

void EncodePms16Words(const std::vector<std::uint16_t>& words, int width, int height,
                      std::vector<std::uint8_t>& out) {
    // Each count is stored in one byte, so the longest stretch is 255 plus the shortest one. A
    // longer one would wrap silently in the casts below.
    constexpr int kMaxCopy = 257;  // 0xFF / 0xFE: n + 2
    constexpr int kMaxRun = 258;   // 0xFD: n + 3
    constexpr int kMaxPairs = 257; // 0xFC: n + 2 pairs
    constexpr int kMaxGroup = 256; // 0xF9: n + 1
    const auto w = static_cast<std::size_t>(width);
    // Running totals for one row, refilled per row: escapes[i] counts the words among the first i
    // whose low byte is 0xF8 or above. The difference of two entries gives the extra escape bytes
    // of any stretch without rescanning it.
    std::vector<int> escapes(w + 1, 0);
    out.reserve(out.size() + w * static_cast<std::size_t>(height) + 16);

    for (int y = 0; y < height; ++y) {
        const std::uint16_t* row = words.data() + w * static_cast<std::size_t>(y);
        const std::uint16_t* up1 = y >= 1 ? row - w : nullptr;
        const std::uint16_t* up2 = y >= 2 ? row - 2 * w : nullptr;
        for (std::size_t i = 0; i < w; ++i)
            escapes[i + 1] = escapes[i] + ((row[i] & 0xFF) >= 0xF8 ? 1 : 0);
        auto literal_bytes = [&](int x, int n) { return 2 * n + escapes[x + n] - escapes[x]; };
        // Whether a copy or run worth more than a 0xF9 group starts at x.
        auto strong_start = [&](int x) {
            const int left = width - x;
            if (left < 3)
                return false;
            if (up1 && MatchLength(row + x, up1 + x, 3) == 3)
                return true;
            if (up2 && MatchLength(row + x, up2 + x, 3) == 3)
                return true;
            return row[x + 1] == row[x] && row[x + 2] == row[x];
        };

        int x = 0;
        while (x < width) {
            const int left = width - x;
            enum {
                kLiteral,
                kUp1,
                kUp2,
                kRun,
                kPair,
                kAboveRight,
                kAboveLeft,
                kGroup
            } best = kLiteral;
            int best_len = 1;
            int best_gain = 0;
            // Only a strictly larger gain replaces the current choice, so the order of the calls
            // settles ties. With no escapes involved, a copy of 2 words from the row above and a
            // run of 3 both gain 2, and the copy stays. If nothing gains, one literal is written.
            auto consider = [&](auto kind, int len, int cost) {
                const int gain = literal_bytes(x, len) - cost;
                if (gain > best_gain) {
                    best = kind;
                    best_len = len;
                    best_gain = gain;
                }
            };

            const PmsRepeats found =
                FindPmsRepeats(row, up1, up2, x, left, {kMaxCopy, kMaxRun, kMaxPairs});
            if (found.up1 >= 2)
                consider(kUp1, found.up1, 2);
            if (up1) {
                // One byte stands for a word that takes 2 as a literal, or 3 with its escape. The
                // column checks keep the read inside the row above.
                if (x + 1 < width && up1[x + 1] == row[x])
                    consider(kAboveRight, 1, 1);
                if (x >= 1 && up1[x - 1] == row[x])
                    consider(kAboveLeft, 1, 1);
            }
            if (found.up2 >= 2)
                consider(kUp2, found.up2, 2);
            if (found.run >= 3)
                consider(kRun, found.run, 4);
            // `found.pairs` counts pairs while `consider` takes pixels, hence the doubling; the
            // halving when the step is written undoes it.
            if (found.pairs >= 2)
                consider(kPair, 2 * found.pairs, 6);
            {
                const std::uint8_t high = HighBits(row[x]);
                int len = 1;
                // The group ends where the high bits change or where a repeat of three begins, so
                // that the repeat can become a step of its own. The first pixel is not tested,
                // since the repeats starting there have already been considered.
                while (len < std::min(left, kMaxGroup) && HighBits(row[x + len]) == high &&
                       !strong_start(x + len))
                    ++len;
                if (len >= 2)
                    consider(kGroup, len, len + 2);
            }

            switch (best) {
            case kLiteral:
                // A low byte of 0xF8 or above would read as a command. The word 0x00F9 therefore
                // goes out as F8 F9 00.
                if ((row[x] & 0xFF) >= 0xF8)
                    out.push_back(0xF8);
                PutWord(out, row[x]);
                break;
            case kUp1:
            case kUp2:
                out.push_back(best == kUp1 ? 0xFF : 0xFE);
                out.push_back(static_cast<std::uint8_t>(best_len - 2));
                break;
            case kRun:
                out.push_back(0xFD);
                out.push_back(static_cast<std::uint8_t>(best_len - 3));
                PutWord(out, row[x]);
                break;
            case kPair:
                out.push_back(0xFC);
                // Ten pixels are five pairs, stored as 3.
                out.push_back(static_cast<std::uint8_t>(best_len / 2 - 2));
                PutWord(out, row[x]);
                PutWord(out, row[x + 1]);
                break;
            case kAboveRight:
                out.push_back(0xFA);
                break;
            case kAboveLeft:
                out.push_back(0xFB);
                break;
            case kGroup:
                out.push_back(0xF9);
                out.push_back(static_cast<std::uint8_t>(best_len - 1));
                out.push_back(HighBits(row[x]));
                for (int i = 0; i < best_len; ++i)
                    out.push_back(LowBits(row[x + i]));
                break;
            }
            x += best_len;
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodePms16(const Bitmap& bitmap, const EncodeOptions& options) {
    CheckPictureSize(bitmap, kPmsMaxSide, "16-bit PMS");
    CheckPmsPosition(options);
    const std::size_t count =
        static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    std::vector<std::uint16_t> words(count);
    std::vector<std::uint8_t> alpha(count);
    bool translucent = false;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const PixelColour c = ColourAt(bitmap, x, y);
            const std::size_t i = static_cast<std::size_t>(y) * bitmap.width + x;
            // The check also fills words[i], so after the loop every word is set.
            if (!Rgb565Exact(c.r, c.g, c.b, words[i]))
                throw Error(ErrorKind::CannotConvert,
                            fmt::format("pixel ({}, {}) has the colour ({}, {}, {}), which RGB565 "
                                        "cannot hold exactly; a 16-bit PMS picture keeps 5 bits "
                                        "of red and blue and 6 of green",
                                        x, y, c.r, c.g, c.b));
            // Alpha is gathered even for opaque pixels, as whether the plane is needed is known
            // only after the last one.
            alpha[i] = c.a;
            translucent = translucent || c.a != 255;
        }
    }
    if (translucent && options.alpha == AlphaPlane::kNever)
        throw Error(ErrorKind::CannotConvert,
                    "the picture has transparent pixels, but no alpha plane was asked for");
    // Without `kAlways`, a fully opaque picture gets no alpha plane.
    const bool with_alpha = options.alpha == AlphaPlane::kAlways || translucent;

    // With the header's room already in the vector, its size is at any time the file offset of the
    // next byte.
    std::vector<std::uint8_t> out(kPmsHeaderSize, 0);
    EncodePms16Words(words, bitmap.width, bitmap.height, out);
    std::uint32_t alpha_offset = 0;
    if (with_alpha) {
        // Must be read before the alpha plane is appended. Without alpha the offset stays 0.
        alpha_offset = static_cast<std::uint32_t>(out.size());
        EncodePms8Pixels(alpha, bitmap.width, bitmap.height, out);
    }
    // `out.data()` is taken only now because the appends above may have moved the buffer.
    PutPmsHeader(out.data(), 16, with_alpha ? 8 : 0, options.mask.value_or(0xFFFF), options,
                 bitmap.width, bitmap.height, kPmsHeaderSize, alpha_offset);
    return out;
}

} // namespace tessaly
