#include "picture/pms/Pms8Codec.h"

#include "picture/pms/PmsRepeats.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// Pixels move in 16-byte blocks with one unaligned load and store each, while the row has room
// for a whole block; the exact remainder goes after the last whole block.
constexpr std::size_t kBlock = 16;

void CopyBlock(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, kBlock);
}

// Bit 7 of each byte of the result is set when that byte of `word` is 0xF8 or above (its top
// five bits all set). A left shift by k < 8 keeps each byte's bit 7 - k inside that byte, so
// bit 7 of every byte ends up as the AND of its own bits 7 to 3.
constexpr std::uint64_t CommandBits(std::uint64_t word) {
    return word & (word << 1) & (word << 2) & (word << 3) & (word << 4) & 0x8080808080808080ull;
}

// Bit 7 of byte i of `bits` moved to bit i: every byte's bit lands in the top byte of the
// product without carries, byte i at bit 56 + i.
constexpr std::uint64_t PackTopBits(std::uint64_t bits) {
    return ((bits >> 7) * 0x0102040810204080ull) >> 56;
}
static_assert(PackTopBits(CommandBits(0x00F7F800FF0000F8ull)) == 0b00101001);
static_assert(PackTopBits(CommandBits(0xFFFFFFFFFFFFFFFFull)) == 0xFF);

// Bit i set when byte i of the 64 at `p` is 0xF8 or above.
std::uint64_t CommandMask64(const std::uint8_t* p) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i least = _mm_set1_epi8(-8); // 0xF8
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i commands = _mm_cmpeq_epi8(_mm_max_epu8(v, least), v);
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(commands))} << (16 * k);
    }
#else
    for (int k = 0; k < 8; ++k) {
        std::uint64_t word = 0; // little-endian: byte i of the data in bits 8i to 8i + 7
        for (int i = 7; i >= 0; --i)
            word = (word << 8) | p[8 * k + i];
        mask |= PackTopBits(CommandBits(word)) << (8 * k);
    }
#endif
    return mask;
}

// Where the bytes 0xF8 and above lie in the data, one bit per byte, kept for a window of the
// data at a time. Every step starts on a literal or a command, so the first such byte at or
// after a step's start ends its literal run: it is found with a shift and a count of zeros, not
// by looking at the bytes themselves, which keeps the run's length off the longest chain of
// dependent loads in the decoder.
class CommandMarks {
public:
    // Marks the data below `end`, a multiple of 64.
    CommandMarks(const std::uint8_t* data, std::size_t end) : data_(data), end_(end) {}

    // The offset of the first byte 0xF8 or above at or after `at` (below the end given), or
    // `window_end()` when the window holding `at` has none from there on. `at` is never below
    // an offset asked for before, but may lie before the word the last search ended in.
    std::size_t Next(std::size_t at) {
        if (at - word_start_ >= 64) // outside the word at hand, either side; always for kNoWord
            Load(at);
        if (const std::uint64_t word = word_ & (~std::uint64_t{0} << (at & 63)))
            return word_start_ + static_cast<std::size_t>(std::countr_zero(word));
        return Search();
    }
    std::size_t window_end() const { return window_end_; }

private:
    static constexpr std::size_t kWords = 32;
    static constexpr std::size_t kNoWord = SIZE_MAX / 2;

    void Load(std::size_t at) {
        if (at >= window_end_)
            Fill(at & ~std::size_t{63});
        const std::size_t k = (at - base_) >> 6;
        word_ = words_[k];
        word_start_ = base_ + 64 * k;
    }
    // The first mark in the words after the one at hand.
    std::size_t Search() {
        std::size_t k = (word_start_ - base_) / 64 + 1;
        while (words_[k] == 0)
            ++k;
        word_start_ = base_ + 64 * k;
        if (word_start_ == window_end_) { // the stop after the last word
            word_start_ = kNoWord;
            word_ = 0;
            return window_end_;
        }
        word_ = words_[k];
        return word_start_ + static_cast<std::size_t>(std::countr_zero(word_));
    }

    void Fill(std::size_t base) {
        const std::size_t words = std::min(kWords, (end_ - base) / 64);
        for (std::size_t k = 0; k < words; ++k)
            words_[k] = CommandMask64(data_ + base + 64 * k);
        words_[words] = ~std::uint64_t{0}; // stops the search at the window's end
        base_ = base;
        window_end_ = base + 64 * words;
    }

    const std::uint8_t* data_;
    std::size_t end_;
    std::size_t base_ = 0;
    std::size_t window_end_ = 0;
    std::uint64_t word_ = 0;           // the marks of the word at hand, which starts at
    std::size_t word_start_ = kNoWord; // this offset
    std::uint64_t words_[kWords + 1] = {};
};

// One block of the pair a, b repeated (a single value when a == b).
void FillPattern(std::uint8_t* block, std::uint8_t a, std::uint8_t b) {
#if defined(__SSE2__)
    // One 16-byte store, so that the block load after it is served from the store.
    const auto pair = static_cast<short>(a | (b << 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_set1_epi16(pair));
#else
    const std::uint64_t word = 0x0001000100010001ull * (a | (std::uint32_t{b} << 8));
    std::memcpy(block, &word, 8);
    std::memcpy(block + 8, &word, 8);
#endif
}

// Writes `count` bytes at `to` from `from`, or from the 16-byte pattern at `from` repeated when
// `repeat` is set. `room` bytes are writable at `to` (and readable at `from` for a copy), at
// least `count`; whole blocks go while they fit, the exact remainder after them.
void PutBlocks(std::uint8_t* to, const std::uint8_t* from, bool repeat, std::size_t count,
               std::size_t room) {
    const std::size_t step = repeat ? 0 : kBlock;
    if (count + kBlock - 1 <= room) {
        for (std::size_t i = 0; i < count; i += kBlock, from += step)
            CopyBlock(to + i, from);
        return;
    }
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock, from += step)
        CopyBlock(to + i, from);
    std::memcpy(to + i, from, count - i);
}

// The rows being decoded: row y starts at top + y * stride and holds `width` bytes.
struct Rows {
    std::uint8_t* top;
    std::ptrdiff_t stride;
    std::size_t width;
    int height;

    std::uint8_t* row(int y) const { return top + stride * y; }
};

// Decodes until the picture is full or a step cannot be taken; gives the pixels decoded in row
// order. Bytes of the current row past that point may hold anything.
std::size_t DecodeUntilStop(ByteReader in, const Rows& rows) {
    const std::size_t w = rows.width;
    const std::uint8_t* const data = in.data().data();
    const std::size_t size = in.size();
    std::size_t o = in.position();
    // The fast road runs while a step starts below `fast_end`: its literals and the four bytes
    // of the longest command are then readable as whole blocks.
    const std::size_t fast_end = size >= 64 + kBlock ? (size - kBlock) / 64 * 64 : 0;
    CommandMarks marks(data, fast_end);
    alignas(16) std::uint8_t pattern[kBlock];
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* const row = rows.row(y);
        const std::uint8_t* const above = y >= 1 ? rows.row(y - 1) : nullptr;
        const std::uint8_t* const above2 = y >= 2 ? rows.row(y - 2) : nullptr;
        const std::size_t done = w * static_cast<std::size_t>(y);
        std::size_t x = 0;
        while (x < w) {
            std::size_t count = 0, used = 0;
            const std::uint8_t* from = pattern;
            bool repeat = true;
            std::uint8_t c = 0;
            if (o < fast_end && w - x >= kBlock) {
                const std::size_t next = marks.Next(o);
                const std::size_t literals = next - o;
                if (literals >= w - x) { // literals to the end of the row
                    PutBlocks(row + x, data + o, false, w - x, w - x);
                    o += w - x;
                    x = w;
                    continue;
                }
                CopyBlock(row + x, data + o);
                if (literals > kBlock)
                    PutBlocks(row + x + kBlock, data + o + kBlock, false, literals - kBlock,
                              w - x - kBlock);
                o = next;
                x += literals;
                if (next >= marks.window_end())
                    continue; // the run may go on in the next window
                c = data[o];
            } else {
                // Near the end of the row or of the data: the same steps, each byte checked.
                if (o >= size)
                    return done + x;
                c = data[o];
                if (c < 0xF8) { // c and the literals after it, up to the row's end
                    const std::size_t limit = std::min(w - x, size - o);
                    std::size_t run = 1;
                    while (run < limit && data[o + run] < 0xF8)
                        ++run;
                    std::memcpy(row + x, data + o, run);
                    o += run;
                    x += run;
                    continue;
                }
                const std::size_t need = c <= 0xFB ? 2 : c == 0xFC ? 4 : c == 0xFD ? 3 : 2;
                if (size - o < need)
                    return done + x;
            }
            // A command byte at `o`, with all its bytes in the data.
            const std::uint8_t n = data[o + 1];
            switch (c) {
            case 0xFC: // n, a, b: the pair a, b written n + 3 times
                count = 2 * (std::size_t{n} + 3);
                used = 4;
                FillPattern(pattern, data[o + 2], data[o + 3]);
                break;
            case 0xFD: // n, v: v written n + 4 times
                count = std::size_t{n} + 4;
                used = 3;
                FillPattern(pattern, data[o + 2], data[o + 2]);
                break;
            case 0xFE:   // n: n + 3 pixels from the same columns two rows up
            case 0xFF: { // n: n + 3 pixels from the same columns of the row above
                count = std::size_t{n} + 3;
                used = 2;
                if (const std::uint8_t* source = c == 0xFF ? above : above2) {
                    from = source + x;
                    repeat = false;
                } else { // rows above the picture are zero
                    FillPattern(pattern, 0, 0);
                }
                break;
            }
            default: // 0xF8 to 0xFB: an escape, the next byte is one pixel
                row[x++] = n;
                o += 2;
                continue;
            }
            // A run or a copy must end inside its row.
            if (count > w - x)
                return done + x;
            PutBlocks(row + x, from, repeat, count, w - x);
            x += count;
            o += used;
        }
    }
    return w * static_cast<std::size_t>(rows.height);
}

} // namespace

std::size_t DecodePms8Rows(ByteReader in, std::uint8_t* top, std::ptrdiff_t stride, int width,
                           int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const Rows rows{top, stride, static_cast<std::size_t>(width), height};
    const std::size_t reached = DecodeUntilStop(in, rows);
    // Everything from the stop on is 0, including bytes a block store wrote ahead of it.
    const std::size_t w = rows.width;
    const auto stop_row = static_cast<int>(reached / w);
    if (stop_row < height) {
        const std::size_t x = reached % w;
        std::memset(rows.row(stop_row) + x, 0, w - x);
        for (int y = stop_row + 1; y < height; ++y)
            std::memset(rows.row(y), 0, w);
    }
    return reached;
}

std::array<PaletteEntry, 256> ReadPmsPalette(std::span<const std::uint8_t> data,
                                             std::size_t offset) {
    std::array<PaletteEntry, 256> palette{};
    // Entries cut off by the end of the data stay 0.
    const std::span<const std::uint8_t> bytes =
        offset < data.size()
            ? data.subspan(offset, std::min<std::size_t>(data.size() - offset, 3 * palette.size()))
            : std::span<const std::uint8_t>{};
    const std::size_t whole = bytes.size() / 3;
    for (std::size_t i = 0; i < whole; ++i)
        palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    if (whole < palette.size()) {
        const std::size_t part = bytes.size() % 3;
        if (part >= 1)
            palette[whole].r = bytes[3 * whole];
        if (part >= 2)
            palette[whole].g = bytes[3 * whole + 1];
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
        for (std::size_t i = 0; i < w; ++i)
            escapes[i + 1] = escapes[i] + (row[i] >= 0xF8 ? 1 : 0);
        auto literal_bytes = [&](int x, int n) { return n + escapes[x + n] - escapes[x]; };

        int x = 0;
        while (x < width) {
            const int left = width - x;
            enum { kLiteral, kUp1, kUp2, kRun, kPair } best = kLiteral;
            int best_len = 1;
            int best_gain = 0;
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
            if (found.up1 >= 3)
                consider(kUp1, found.up1, 2);
            if (found.up2 >= 3)
                consider(kUp2, found.up2, 2);
            if (found.run >= 4)
                consider(kRun, found.run, 3);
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
