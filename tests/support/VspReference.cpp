/*
 * Decodes a stream of four bit planes per eight-pixel column into one byte a pixel, and makes
 * random streams of the same commands to feed a decoder. Both functions go column by column, plane
 * by plane and from top to bottom, so the opcodes, operand order and count bytes of one must
 * change together with those of the other. The decoder keeps its finished columns because copy
 * commands read the column before. A stream made without damage fills each plane exactly.
 */
#include "support/VspReference.h"

#include <algorithm>
#include <array>

namespace tessaly::test {

std::size_t ReferenceDecodeVspPlanes(std::span<const std::uint8_t> stream, int cols, int height,
                                     std::span<std::uint8_t> pixels) {
    if (cols <= 0 || height <= 0)
        return 0;
    const auto h = static_cast<std::size_t>(height);
    const auto columns = static_cast<std::size_t>(cols);
    const std::size_t stride = columns * 8;
    // Dividing the buffer size, rather than multiplying stride by height, keeps a huge picture
    // from overflowing the test.
    if (pixels.size() / stride < h)
        return 0;
    std::vector<std::array<std::vector<std::uint8_t>, 4>> planes(columns);
    // Takes the place of a previous column for column 0, so copies there read zeros.
    std::array<std::vector<std::uint8_t>, 4> zero;
    for (auto& plane : zero)
        plane.assign(h, 0);
    std::size_t pos = 0;
    // Fails at the end of the stream without moving. The || chains below depend on this: operands
    // are read in stream order, and the range test runs only once they are all there.
    const auto next = [&](std::uint8_t& v) {
        if (pos >= stream.size())
            return false;
        v = stream[pos++];
        return true;
    };
    // Declared outside the loops because a pending mask outlives its plane and column: only the
    // next plane copy uses it up.
    std::uint8_t mask = 0;
    std::size_t decoded = 0;
    bool broken = false;
    for (std::size_t col = 0; col < columns && !broken; ++col) {
        auto& cur = planes[col];
        for (auto& plane : cur)
            plane.assign(h, 0);
        const auto& prev = col == 0 ? zero : planes[col - 1];
        for (std::size_t p = 0; p < 4 && !broken; ++p) {
            std::size_t y = 0;
            while (y < h && !broken) {
                std::uint8_t c = 0, n = 0, a = 0, b = 0;
                if (!next(c)) {
                    broken = true;
                } else if (c == 0x00) {
                    // The count byte holds rows minus one, so n = 0 means 1 row and n = 255 means
                    // 256. Inside the loop y < h, so h - y cannot wrap.
                    broken = !next(n) || n + 1u > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        cur[p][y] = prev[p][y];
                } else if (c == 0x01) {
                    broken = !next(n) || !next(a) || n + 1u > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        cur[p][y] = a;
                } else if (c == 0x02) {
                    // Here n counts pairs of rows: with 10 rows left, n = 4 fills them exactly,
                    // while n = 5 needs 12 and breaks off before anything is written.
                    broken = !next(n) || !next(a) || !next(b) || 2 * (n + 1u) > h - y;
                    for (std::size_t i = 0; !broken && i <= n; ++i) {
                        cur[p][y++] = a;
                        cur[p][y++] = b;
                    }
                } else if (c <= 0x05) {
                    // Opcodes 0x03 to 0x05 name planes 0 to 2. While plane 1 is decoded, 0x03
                    // reads plane 0 of this column, but 0x04 reads plane 1 of the previous one.
                    const std::size_t source = c - 0x03u;
                    broken = !next(n) || n + 1u > h - y;
                    // A plane not yet decoded in this column comes from the previous column.
                    const auto& from = source < p ? cur[source] : prev[source];
                    for (std::size_t i = 0; !broken && i <= n; ++i, ++y)
                        cur[p][y] = static_cast<std::uint8_t>(from[y] ^ mask);
                    if (!broken)
                        mask = 0;
                } else if (c == 0x06) {
                    // Writes no row; it makes the next plane copy invert its bytes.
                    mask = 0xFF;
                } else if (c == 0x07) {
                    // Escape for literal bytes 0x00 to 0x07, which would otherwise be read as
                    // commands.
                    broken = !next(a);
                    if (!broken)
                        cur[p][y++] = a;
                } else {
                    cur[p][y++] = c;
                }
            }
        }
        // This also runs for a broken column: the rows decoded before the break reach the pixels,
        // the rest become zero, and the column is not counted.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t i = 0; i < 8; ++i) {
                // Bit 7 is the leftmost pixel, and plane k supplies bit k of the value: bits set
                // in planes 0 and 2 only give 1 + 4 = 5.
                unsigned value = 0;
                for (std::size_t k = 0; k < 4; ++k)
                    value |= ((cur[k][y] >> (7 - i)) & 1u) << k;
                pixels[y * stride + col * 8 + i] = static_cast<std::uint8_t>(value);
            }
        if (!broken)
            ++decoded;
    }
    return decoded;
}

// All choices come from `random`, so the same generator state and arguments give the same stream.
// Adding or reordering draws changes the streams that existing seeds give.
std::vector<std::uint8_t> RandomVspStream(int cols, int height, std::mt19937& random, bool damage) {
    std::vector<std::uint8_t> out;
    const auto pick = [&](unsigned below) { return static_cast<unsigned>(random() % below); };
    const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    // A count byte for `left` rows (of `unit` rows each): often all of them, sometimes one.
    const auto count_for = [&](unsigned left, unsigned unit) {
        // Needs left >= unit; otherwise `most` is 0 and pick(most) divides by zero.
        const unsigned most = std::min(left / unit, 256u);
        const unsigned roll = pick(4);
        const unsigned n = roll == 0 ? most : roll == 1 ? 1 : 1 + pick(most);
        return static_cast<std::uint8_t>(n - 1);
    };
    for (int col = 0; col < cols; ++col) {
        for (int p = 0; p < 4; ++p) {
            unsigned y = 0;
            const auto h = static_cast<unsigned>(height);
            while (y < h) {
                const unsigned left = h - y;
                // The longest command covers 2 * 256 = 512 rows, so one command can overrun the
                // column only when at most 511 are left.
                if (damage && left <= 511 && pick(200) == 0) {
                    // A command one row (or more) past the column's end, then anything.
                    static constexpr std::uint8_t kCounted[] = {0x00, 0x01, 0x03, 0x04, 0x05};
                    // A count byte of left / 2 means one pair too many: 10 or 11 rows left give 5,
                    // which is 12 rows.
                    if (left <= 255 && pick(4) == 0)
                        out.insert(out.end(),
                                   {0x02, static_cast<std::uint8_t>(left / 2), byte(), byte()});
                    else if (left <= 255)
                        out.insert(out.end(),
                                   {kCounted[pick(5)], static_cast<std::uint8_t>(left), byte()});
                    else
                        out.insert(out.end(), {0x02, 0xFF, byte(), byte()});
                    for (unsigned i = pick(40); i > 0; --i)
                        out.push_back(byte());
                    return out;
                }
                switch (pick(10)) {
                case 0:
                case 1:
                case 2: { // literals, some needing the escape
                    for (unsigned i = 1 + pick(std::min(left, 40u)); i > 0; --i, ++y) {
                        const std::uint8_t v =
                            pick(5) == 0 ? static_cast<std::uint8_t>(pick(8)) : byte();
                        // Values below 0x08 are opcodes, so the escape must come first to keep
                        // them literal.
                        if (v < 0x08)
                            out.push_back(0x07);
                        out.push_back(v);
                    }
                    break;
                }
                case 3: {
                    const std::uint8_t n = count_for(left, 1);
                    out.insert(out.end(), {0x00, n});
                    y += n + 1u;
                    break;
                }
                case 4: {
                    const std::uint8_t n = count_for(left, 1);
                    out.insert(out.end(), {0x01, n, byte()});
                    y += n + 1u;
                    break;
                }
                case 5: {
                    // A pair does not fit in one row; nothing is written and the loop draws again.
                    if (left < 2)
                        break;
                    const std::uint8_t n = count_for(left, 2);
                    out.insert(out.end(), {0x02, n, byte(), byte()});
                    y += 2 * (n + 1u);
                    break;
                }
                case 6:
                case 7: {
                    const std::uint8_t n = count_for(left, 1);
                    out.insert(out.end(), {static_cast<std::uint8_t>(0x03 + pick(3)), n});
                    y += n + 1u;
                    break;
                }
                case 8:
                    // y stays put, so several of these may follow each other, and the mask may
                    // wait for a copy in a later plane or column.
                    out.push_back(0x06);
                    break;
                default:
                    out.push_back(static_cast<std::uint8_t>(0x08 + pick(248)));
                    ++y;
                    break;
                }
            }
        }
    }
    // Cuts at any length from 0 to the full size, so the stream may also stay whole.
    if (damage && pick(2) == 0)
        out.resize(pick(static_cast<unsigned>(out.size()) + 1));
    return out;
}

} // namespace tessaly::test
