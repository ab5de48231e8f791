#include "picture/pms/Pms16Coding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// The 0xF9 run: H holds the top 3-2-3 bits of R-G-B, each L the lower 2-4-2 bits.
constexpr std::uint16_t SplitWord(std::uint8_t h, std::uint8_t l) {
    return static_cast<std::uint16_t>(((h & 0xE0) << 8) | ((h & 0x18) << 6) | ((h & 0x07) << 2) |
                                      ((l & 0xC0) << 5) | ((l & 0x3C) << 3) | (l & 0x03));
}

// The commands as dense numbers: every literal pixel 0, then 0xF8 to 0xFF as 1 to 8, so the
// switch on them is one jump through one table.
constexpr int StepOf(std::uint8_t c) {
    return c < 0xF8 ? 0 : c - 0xF7;
}

std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Runs are written in chunks of this many words, whole chunks at a time, when the picture has
// room for the last chunk to reach past the run; the words past the run are rewritten by the
// steps that follow (or cleared when decoding stops).
constexpr std::size_t kChunk = 8;
constexpr std::size_t kChunkBytes = kChunk * sizeof(std::uint16_t);

// The literal pixels at the start of `bytes` (at least kChunkBytes of them), 1 to kChunk: a
// literal pixel is a word whose low byte, the first, is below 0xF8, and the first one is known
// to be. Little-endian machines only.
std::size_t LiteralRun(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i commands = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xF8))), v);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(commands)) & 0x5555u;
    return static_cast<std::size_t>(std::countr_zero(mask | 0x10000u)) / 2;
#else
    // Each 16-bit lane holds the low byte's top five bits, xored with 0xF8: 0 marks a command.
    constexpr std::uint64_t kTop5 = 0x00F800F800F800F8ull;
    constexpr std::uint64_t kHigh = 0x8000800080008000ull;
    std::size_t run = 0;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t lanes = 0;
        std::memcpy(&lanes, bytes + 8 * half, 8);
        const std::uint64_t t = (lanes & kTop5) ^ kTop5;
        // Lanes are at most 0xF8, so adding 0x7FFF sets a lane's top bit exactly when it is not
        // 0, without carrying into the next lane.
        const std::uint64_t commands = ~(t + 0x7FFF7FFF7FFF7FFFull) & kHigh;
        if (commands != 0)
            return run + static_cast<std::size_t>(std::countr_zero(commands)) / 16;
        run += 4;
    }
    return run;
#endif
}

// `count` words of `value` pairs (a, b, a, b...) from `to`, in whole chunks: room for
// count + kChunk - 1 words is needed.
void FillChunks(std::uint16_t* to, std::size_t count, std::uint16_t a, std::uint16_t b) {
    std::uint16_t pattern[kChunk];
    for (std::size_t i = 0; i < kChunk; i += 2) {
        pattern[i] = a;
        pattern[i + 1] = b;
    }
    for (std::size_t i = 0; i < count; i += kChunk)
        std::memcpy(to + i, pattern, kChunkBytes);
}

// `count` words from `from` to `to`, in whole chunks (room for count + kChunk - 1 words at
// both). The true source words come before `to`, so no chunk overwrites one still to be read.
void CopyChunks(std::uint16_t* to, const std::uint16_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; i += kChunk) {
        std::uint16_t chunk[kChunk];
        std::memcpy(chunk, from + i, kChunkBytes);
        std::memcpy(to + i, chunk, kChunkBytes);
    }
}

} // namespace

std::size_t DecodePms16Coding(std::span<const std::uint8_t> stream, int width, int height,
                              std::span<std::uint16_t> out) {
    if (width <= 0 || height <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    if (out.size() / w < static_cast<std::size_t>(height))
        return 0;

    const std::uint8_t* p = stream.data();
    const std::uint8_t* const end = p + stream.size();
    std::uint16_t* const first = out.data();
    std::uint16_t* const last = first + w * static_cast<std::size_t>(height);
    std::uint16_t* o = first;
    // Room after `o` for a run of `count` words written in whole chunks.
    const auto room_for_chunks = [&](std::size_t count) {
        return static_cast<std::size_t>(last - o) >= count + kChunk - 1;
    };
    // Stopping: every word from `o` on, including any a chunk wrote ahead, becomes 0.
    const auto stop = [&] {
        std::fill(o, last, std::uint16_t{0});
        return static_cast<std::size_t>(o - first);
    };

    for (int y = 0; y < height; ++y) {
        std::uint16_t* const row = o;
        std::uint16_t* const row_end = row + w;
        const std::uint16_t* const above = y >= 1 ? row - w : nullptr;
        const std::uint16_t* const two_above = y >= 2 ? row - 2 * w : nullptr;
        while (o < row_end) {
            const auto have = static_cast<std::size_t>(end - p);
            const auto left = static_cast<std::size_t>(row_end - o);
            if (have == 0)
                return stop();
            const std::uint8_t c = *p;
            switch (StepOf(c)) {
            case StepOf(0x00): {
                // The command byte is the low byte of the pixel. Literal pixels are the stream's
                // own little-endian words, so a chunk of the stream is copied as it stands and
                // the run taken up to the first command byte in it (or the row end).
                if (std::endian::native == std::endian::little && have >= kChunkBytes &&
                    room_for_chunks(1)) {
                    std::memcpy(o, p, kChunkBytes);
                    const std::size_t run = std::min(LiteralRun(p), left);
                    p += 2 * run;
                    o += run;
                } else {
                    if (have < 2)
                        return stop();
                    *o++ = Word(p);
                    p += 2;
                }
                break;
            }
            case StepOf(0xF8):
                if (have < 3)
                    return stop();
                *o++ = Word(p + 1);
                p += 3;
                break;
            case StepOf(0xF9): {
                if (have < 2)
                    return stop();
                const std::size_t count = std::size_t{p[1]} + 1;
                if (count > left || have < 3)
                    return stop();
                const std::uint8_t h = p[2];
                // Data ending inside the run keeps the pixels it holds.
                const std::size_t take = std::min(count, have - 3);
                for (std::size_t i = 0; i < take; ++i)
                    o[i] = SplitWord(h, p[3 + i]);
                o += take;
                if (take < count)
                    return stop();
                p += 3 + count;
                break;
            }
            case StepOf(0xFA): { // above-right
                const std::size_t x = w - left;
                *o++ = above != nullptr && left > 1 ? above[x + 1] : 0;
                ++p;
                break;
            }
            case StepOf(0xFB): { // above-left
                const std::size_t x = w - left;
                *o++ = above != nullptr && x >= 1 ? above[x - 1] : 0;
                ++p;
                break;
            }
            case StepOf(0xFC): {
                if (have < 6)
                    return stop();
                const std::size_t count = 2 * (std::size_t{p[1]} + 2);
                if (count > left)
                    return stop();
                const std::uint16_t a = Word(p + 2), b = Word(p + 4);
                if (room_for_chunks(count)) {
                    FillChunks(o, count, a, b);
                } else {
                    for (std::size_t i = 0; i < count; i += 2) {
                        o[i] = a;
                        o[i + 1] = b;
                    }
                }
                o += count;
                p += 6;
                break;
            }
            case StepOf(0xFD): {
                if (have < 4)
                    return stop();
                const std::size_t count = std::size_t{p[1]} + 3;
                if (count > left)
                    return stop();
                const std::uint16_t v = Word(p + 2);
                if (room_for_chunks(count))
                    FillChunks(o, count, v, v);
                else
                    std::fill_n(o, count, v);
                o += count;
                p += 4;
                break;
            }
            case StepOf(0xFE):
            case StepOf(0xFF): {
                if (have < 2)
                    return stop();
                const std::size_t count = std::size_t{p[1]} + 2;
                if (count > left)
                    return stop();
                const std::uint16_t* const source = c == 0xFF ? above : two_above;
                if (source == nullptr)
                    std::fill_n(o, count, std::uint16_t{0}); // rows above row 0 are 0
                else if (room_for_chunks(count))
                    CopyChunks(o, source + (o - row), count);
                else
                    std::memcpy(o, source + (o - row), count * sizeof(std::uint16_t));
                o += count;
                p += 2;
                break;
            }
            }
        }
    }
    return static_cast<std::size_t>(o - first);
}

void Rgb565ToBgra(std::span<const std::uint16_t> words, std::span<const std::uint8_t> alpha,
                  std::uint8_t* out) {
    const std::size_t count = words.size();
    const std::uint16_t* in = words.data();
    const std::uint8_t* a = alpha.empty() ? nullptr : alpha.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight pixels at a time, each channel widened in a 16-bit lane: with the field at the top
    // of its lane, one high multiply gives (f5 * 33) >> 2 and (g6 * 65) >> 4, the bit-replicated
    // 8-bit value.
    const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i zero = _mm_setzero_si128();
    const __m128i widen5 = _mm_set1_epi16(33 << 3);
    const __m128i widen6 = _mm_set1_epi16(65 << 7);
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i r =
            _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))), widen5);
        const __m128i g = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(0x07E0)), widen6);
        const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(v, 11), widen5);
        __m128i high = opaque;
        if (a != nullptr) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i));
            high = _mm_unpacklo_epi8(zero, eight);
        }
        const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        const __m128i ra = _mm_or_si128(r, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(bg, ra));
    }
#endif
    for (; i < count; ++i) {
        const Rgb888 c = Rgb565ToRgb888(in[i]);
        std::uint8_t* p = out + 4 * i;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = a != nullptr ? a[i] : 255;
    }
}

void Rgb565ToBgr(std::span<const std::uint16_t> words, std::uint8_t* out) {
    for (const std::uint16_t word : words) {
        const Rgb888 c = Rgb565ToRgb888(word);
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        out += 3;
    }
}

} // namespace tessaly
