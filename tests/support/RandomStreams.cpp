/*
 * Writes random command streams for two picture codings, the second one damaged on request. The
 * first goes row by row, the second down each column, one of its four planes after the other; both
 * draw a command, then a count that fits the space left, until the row or column is full. Only the
 * stream is returned, with no expected picture, so it suits running two decoders against each
 * other. All choices come from the caller's generator, so the same generator state gives the same
 * stream.
 */
#include "support/RandomStreams.h"

#include <algorithm>
#include <cstddef>

namespace tessaly::test {

std::vector<std::uint8_t> RandomPms8Stream(int width, int height, std::mt19937& random) {
    std::vector<std::uint8_t> out;
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // A count between `least` and `most`: the largest that fits a third of the time, else any.
    auto pick = [&](std::size_t least, std::size_t most) {
        // `least` must not exceed `most`; the tests on `room` below see to that.
        return below(3) == 0 ? most : least + below(most - least + 1);
    };
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::size_t x = 0;
        while (x < w) {
            const std::size_t room = w - x;
            const std::size_t kind = below(8);
            // With fewer than 3 pixels left no counted command fits, so literals finish the row.
            if (kind <= 2 || room < 3) { // literals
                const std::size_t run = std::min(room, 1 + below(40));
                for (std::size_t i = 0; i < run; ++i)
                    out.push_back(static_cast<std::uint8_t>(below(0xF8)));
                x += run;
            } else if (kind == 3) { // an escape before a byte of any value
                // The prefix may be any of 0xF8 to 0xFB, while EncodePms8Stream writes only 0xF8.
                out.push_back(static_cast<std::uint8_t>(0xF8 + below(4)));
                out.push_back(static_cast<std::uint8_t>(below(256)));
                x += 1;
            } else if (kind == 4 && room >= 6) { // pair run
                // With 20 pixels left at most 10 pairs fit; taking all 10 gives count byte 7 and
                // fills the row.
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
                // Kinds 4 and 5 also end up here when the room is too small for them. At least 3
                // pixels are left by now, enough for the shortest copy.
                const std::size_t count = pick(3, std::min<std::size_t>(room, 258));
                out.insert(out.end(), {static_cast<std::uint8_t>(below(2) ? 0xFF : 0xFE),
                                       static_cast<std::uint8_t>(count - 3)});
                x += count;
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> RandomVspStream(int cols, int height, std::mt19937& random, bool damage) {
    std::vector<std::uint8_t> out;
    const auto pick = [&](unsigned below) { return static_cast<unsigned>(random() % below); };
    const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    // A count byte for `left` rows (of `unit` rows each): often all of them, sometimes one.
    const auto count_for = [&](unsigned left, unsigned unit) {
        // `left` must be at least `unit`, or `most` is 0 and pick divides by zero. With 7 rows
        // left and a unit of 2, `most` is 3, stored as 2, which covers 6 rows.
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
                // With more than 511 rows left no command can overrun, since the longest, a pair
                // run with count byte 255, covers 512. `damage` is tested first, so undamaged
                // streams spend no random number here.
                if (damage && left <= 511 && pick(200) == 0) {
                    // A command one row (or more) past the column's end, then anything.
                    static constexpr std::uint8_t kCounted[] = {0x00, 0x01, 0x03, 0x04, 0x05};
                    // Count bytes mean one more than they say. With 10 or 11 rows left the pair
                    // run gets 5, which is 6 pairs or 12 rows; the other commands get `left`
                    // itself and run one row over.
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
                    // The rest of the picture is given up here, so a stream that overruns is not
                    // also cut at the end.
                    return out;
                }
                switch (pick(10)) {
                case 0:
                case 1:
                case 2: { // literals, some needing the escape
                    for (unsigned i = 1 + pick(std::min(left, 40u)); i > 0; --i, ++y) {
                        const std::uint8_t v =
                            pick(5) == 0 ? static_cast<std::uint8_t>(pick(8)) : byte();
                        // Bytes below 0x08 would be read as commands, so such a value needs 0x07
                        // before it.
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
                    // A pair needs two rows; with one left nothing is written and the loop draws
                    // again.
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
                    // Fills no row, so `y` stays where it is.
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
    // The new length is drawn from 0 up to the full size, so the stream may come out empty or
    // whole.
    if (damage && pick(2) == 0)
        out.resize(pick(static_cast<unsigned>(out.size()) + 1));
    return out;
}

} // namespace tessaly::test
