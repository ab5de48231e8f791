#pragma once

#include <algorithm>

namespace tessaly {

// The longest stretch, at most `limit` pixels, over which `a` and `b` agree.
template <typename Pixel> int MatchLength(const Pixel* a, const Pixel* b, int limit) {
    int n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// How far each repeat that the PMS codings can write reaches from one pixel: a copy of the same
// columns of the row above and of two rows above (0 where there is no such row), one value over
// and over, and two values in turn (counted in pairs, 0 with a single pixel left).
struct PmsRepeats {
    int up1 = 0;
    int up2 = 0;
    int run = 1;
    int pairs = 0;
};

// The longest each command can write.
struct PmsRepeatLimits {
    int copy;
    int run;
    int pairs;
};

// The repeats from pixel `x` of `row`, which has `left` pixels from there to its end; `up1`
// and `up2` are the rows above and two above, or null.
template <typename Pixel>
PmsRepeats FindPmsRepeats(const Pixel* row, const Pixel* up1, const Pixel* up2, int x, int left,
                          const PmsRepeatLimits& most) {
    PmsRepeats found;
    if (up1 != nullptr)
        found.up1 = MatchLength(row + x, up1 + x, std::min(left, most.copy));
    if (up2 != nullptr)
        found.up2 = MatchLength(row + x, up2 + x, std::min(left, most.copy));
    while (found.run < std::min(left, most.run) && row[x + found.run] == row[x])
        ++found.run;
    if (left >= 2) {
        const Pixel a = row[x], b = row[x + 1];
        found.pairs = 1;
        while (found.pairs < most.pairs && 2 * found.pairs + 1 < left &&
               row[x + 2 * found.pairs] == a && row[x + 2 * found.pairs + 1] == b)
            ++found.pairs;
    }
    return found;
}

} // namespace tessaly
