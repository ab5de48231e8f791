#include "decode/Pms8Coding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

// The fast steps move pixels in 16-byte blocks with one unaligned load and store each. A step
// takes the fast road while the row has room for a whole block and the data holds at least
// kFastInput more bytes: a block of literals (16), at most 15 of which are taken, then the
// four bytes of the longest command.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kFastInput = kBlock + 4;

void CopyBlock(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, kBlock);
}

// True when one of the eight bytes of `word` is 0xF8 or above (its top five bits all set).
// A left shift by k < 8 keeps each byte's bit 7 - k inside that byte, so bit 7 of every byte
// ends up as the AND of its own bits 7 to 3.
constexpr std::uint64_t CommandBits(std::uint64_t word) {
    return word & (word << 1) & (word << 2) & (word << 3) & (word << 4) & 0x8080808080808080ull;
}

// How many of the 16 bytes at `p` come before the first command byte (16 when there is none).
std::size_t LiteralsInBlock(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i commands = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(-8)), v); // >= 0xF8
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(commands));
    return static_cast<std::size_t>(std::countr_zero(mask | 0x10000u));
#else
    std::uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    if (const std::uint64_t bits = CommandBits(lo))
        return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
    if (const std::uint64_t bits = CommandBits(hi))
        return 8 + static_cast<std::size_t>(std::countr_zero(bits)) / 8;
    return kBlock;
#endif
}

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
    const std::uint8_t* const end = data + in.size();
    const std::uint8_t* p = data + in.position();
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
            if (static_cast<std::size_t>(end - p) >= kFastInput && w - x >= kBlock) {
                // Literals first: a whole block is stored, as many as are literals are kept. A
                // run that fills the block goes on in the next step.
                const std::size_t literals = LiteralsInBlock(p);
                CopyBlock(row + x, p);
                p += literals;
                x += literals;
                if (literals == kBlock)
                    continue;
                // The block held a command byte, so there is one here, inside this row.
                const std::uint8_t c = p[0], n = p[1];
                switch (c) {
                case 0xFC:
                    count = 2 * (std::size_t{n} + 3);
                    used = 4;
                    FillPattern(pattern, p[2], p[3]);
                    break;
                case 0xFD:
                    count = std::size_t{n} + 4;
                    used = 3;
                    FillPattern(pattern, p[2], p[2]);
                    break;
                case 0xFE:
                case 0xFF:
                    count = std::size_t{n} + 3;
                    used = 2;
                    if (const std::uint8_t* source = c == 0xFF ? above : above2) {
                        from = source + x;
                        repeat = false;
                    } else { // rows above the picture are zero
                        FillPattern(pattern, 0, 0);
                    }
                    break;
                default: // 0xF8 to 0xFB: the next byte is one pixel
                    row[x++] = n;
                    p += 2;
                    continue;
                }
            } else {
                // Near the end of the row or of the data: the same steps, each byte checked.
                const std::size_t left = static_cast<std::size_t>(end - p);
                if (left == 0)
                    return done + x;
                const std::uint8_t c = p[0];
                if (c < 0xF8) { // c and the literals after it, up to the row's end
                    const std::size_t limit = std::min(w - x, left);
                    std::size_t run = 1;
                    while (run + 8 <= limit) {
                        std::uint64_t word;
                        std::memcpy(&word, p + run, 8);
                        if (CommandBits(word) != 0)
                            break;
                        run += 8;
                    }
                    while (run < limit && p[run] < 0xF8)
                        ++run;
                    std::memcpy(row + x, p, run);
                    p += run;
                    x += run;
                    continue;
                }
                const std::size_t need = c <= 0xFB ? 2 : c == 0xFC ? 4 : c == 0xFD ? 3 : 2;
                if (left < need)
                    return done + x;
                const std::uint8_t n = p[1];
                switch (c) {
                case 0xFC:
                    count = 2 * (std::size_t{n} + 3);
                    FillPattern(pattern, p[2], p[3]);
                    break;
                case 0xFD:
                    count = std::size_t{n} + 4;
                    FillPattern(pattern, p[2], p[2]);
                    break;
                case 0xFE:
                case 0xFF:
                    count = std::size_t{n} + 3;
                    if (const std::uint8_t* source = c == 0xFF ? above : above2) {
                        from = source + x;
                        repeat = false;
                    } else {
                        FillPattern(pattern, 0, 0);
                    }
                    break;
                default:
                    row[x++] = n;
                    p += 2;
                    continue;
                }
                used = need;
            }
            // A run or a copy: it must end inside this row.
            if (count > w - x)
                return done + x;
            PutBlocks(row + x, from, repeat, count, w - x);
            x += count;
            p += used;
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

} // namespace tessaly
