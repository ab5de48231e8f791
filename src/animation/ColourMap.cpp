/*
 * Maps a colour to the index of its nearest table entry in one of two ways. The table of Fixed256
 * has a regular layout, so its index is computed from arrays built at compile time, without search
 * or cache. Other tables go through a cache keyed by the colour and, on a miss, a search over the
 * entries. The table stays as constructed, but a lookup may write the cache, so threads sharing a
 * map need a lock.
 */
#include "animation/ColourMap.h"

#include <algorithm>
#include <cstdlib>

namespace tessaly {
namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kGreyBase = kCubeLevels * kCubeLevels * kCubeLevels; // 216
constexpr std::size_t kCacheSlots = 4096;

// The 40 greys: eight between each pair of neighbouring cube levels.
constexpr std::array<std::uint8_t, 40> MakeGreys() {
    // Adding 4 before dividing by 9 rounds to the nearest: the first gap gets 6, 11, 17, 23, 28,
    // 34, 40 and 45, and the last grey is 249. None equals a cube level, so no grey repeats a cube
    // entry.
    std::array<std::uint8_t, 40> greys{};
    int n = 0;
    for (int k = 0; k < kCubeLevels - 1; ++k)
        for (int j = 1; j <= 8; ++j)
            greys[n++] = static_cast<std::uint8_t>(k * kCubeStep + (kCubeStep * j + 4) / 9);
    return greys;
}
constexpr std::array<std::uint8_t, 40> kGreys = MakeGreys();

// The cube level nearest to each channel value.
constexpr std::array<std::uint8_t, 256> MakeLevels() {
    std::array<std::uint8_t, 256> levels{};
    // Adding half a step rounds to the nearest level: 25 gives 50 / 51 = 0, 26 gives 1, and 255
    // gives 280 / 51 = 5, the highest.
    for (int v = 0; v < 256; ++v)
        levels[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>((v + kCubeStep / 2) / kCubeStep);
    return levels;
}
constexpr std::array<std::uint8_t, 256> kLevelOf = MakeLevels();

// For each sum r + g + b, the grey of the 40 nearest to the mean: least |3 v - sum|, the first
// of equals.
constexpr std::array<std::uint8_t, 766> MakeGreyForSum() {
    std::array<std::uint8_t, 766> nearest{};
    for (int sum = 0; sum < 766; ++sum) {
        int best = 0;
        for (int i = 1; i < 40; ++i) {
            const int d = 3 * kGreys[static_cast<std::size_t>(i)] - sum;
            const int best_d = 3 * kGreys[static_cast<std::size_t>(best)] - sum;
            // The strict comparison keeps the lower index on a tie: for a sum of 42 the greys 11
            // and 17 are both 9 away (33 and 51), and 11 stays.
            if ((d < 0 ? -d : d) < (best_d < 0 ? -best_d : best_d))
                best = i;
        }
        nearest[static_cast<std::size_t>(sum)] = static_cast<std::uint8_t>(best);
    }
    return nearest;
}
constexpr std::array<std::uint8_t, 766> kGreyForSum = MakeGreyForSum();

int Square(int v) {
    return v * v;
}

int Distance(const PaletteEntry& e, int r, int g, int b) {
    return Square(e.r - r) + Square(e.g - g) + Square(e.b - b);
}

} // namespace

ColourMap::ColourMap(const std::array<PaletteEntry, 256>& table, int size)
    : table_(table), size_(std::clamp(size, 1, 256)), cache_keys_(kCacheSlots, 0),
      cache_values_(kCacheSlots, 0) {
    // Entries past size_ are split too, because Search computes all 256 distances before it limits
    // the choice to size_.
    for (std::size_t i = 0; i < 256; ++i) {
        channels_[0][i] = table_[i].r;
        channels_[1][i] = table_[i].g;
        channels_[2][i] = table_[i].b;
    }
}

ColourMap ColourMap::Fixed256() {
    std::array<PaletteEntry, 256> table{};
    int n = 0;
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b)
                table[n++] = {static_cast<std::uint8_t>(r * kCubeStep),
                              static_cast<std::uint8_t>(g * kCubeStep),
                              static_cast<std::uint8_t>(b * kCubeStep)};
    for (std::uint8_t v : kGreys)
        table[n++] = {v, v, v};
    ColourMap map(table);
    // NearestInFixed256 relies on this exact order, 216 cube entries and then the 40 greys, so the
    // flag must not be set for another table.
    map.fixed256_ = true;
    return map;
}

ColourMap ColourMap::Fixed2() {
    std::array<PaletteEntry, 256> table{};
    table[1] = {255, 255, 255};
    return ColourMap(table, 2);
}

ColourMap ColourMap::Fixed16() {
    static constexpr std::array<PaletteEntry, 16> kVga{{{0, 0, 0},
                                                        {128, 0, 0},
                                                        {0, 128, 0},
                                                        {128, 128, 0},
                                                        {0, 0, 128},
                                                        {128, 0, 128},
                                                        {0, 128, 128},
                                                        {192, 192, 192},
                                                        {128, 128, 128},
                                                        {255, 0, 0},
                                                        {0, 255, 0},
                                                        {255, 255, 0},
                                                        {0, 0, 255},
                                                        {255, 0, 255},
                                                        {0, 255, 255},
                                                        {255, 255, 255}}};
    std::array<PaletteEntry, 256> table{};
    std::copy(kVga.begin(), kVga.end(), table.begin());
    return ColourMap(table, 16);
}

std::uint8_t ColourMap::Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (fixed256_)
        return NearestInFixed256(r, g, b);
    // The top byte keeps the key of black, 0x01000000, apart from the 0 of an empty slot.
    const std::uint32_t key = 0x01000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    // The product wraps at 32 bits and its top 12 bits pick one of the 4096 slots. Colours that
    // share a slot replace each other, which costs a new search but no wrong index, as the whole
    // key is compared.
    const std::size_t slot = ((key * 2654435761u) >> 20) & (kCacheSlots - 1);
    if (cache_keys_[slot] != key) {
        cache_keys_[slot] = key;
        cache_values_[slot] = Search(r, g, b);
    }
    return cache_values_[slot];
}

// All distances first, then the least: a loop the compiler turns into vector code.
std::uint8_t ColourMap::Search(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    std::array<std::int32_t, 256> distance;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::int32_t dr = channels_[0][i] - r;
        const std::int32_t dg = channels_[1][i] - g;
        const std::int32_t db = channels_[2][i] - b;
        distance[i] = dr * dr + dg * dg + db * db;
    }
    const std::size_t size = static_cast<std::size_t>(size_);
    std::int32_t least = distance[0];
    for (std::size_t i = 1; i < size; ++i)
        least = std::min(least, distance[i]);
    // This loop needs no bound: least comes from the first size_ entries, so a match is found
    // among them, at the lowest index.
    std::size_t best = 0;
    while (distance[best] != least)
        ++best;
    return static_cast<std::uint8_t>(best);
}

// The cube entry of the nearest level per channel, or the nearest grey when that is closer.
std::uint8_t ColourMap::NearestInFixed256(int r, int g, int b) const {
    const int cube = kLevelOf[static_cast<std::size_t>(r)] * 36 +
                     kLevelOf[static_cast<std::size_t>(g)] * 6 +
                     kLevelOf[static_cast<std::size_t>(b)];
    const int cube_distance = Distance(table_[static_cast<std::size_t>(cube)], r, g, b);
    if (cube_distance == 0)
        return static_cast<std::uint8_t>(cube);
    // The grey nearest to a colour is the one nearest to its mean (the cube's own greys are
    // cube entries, never closer than the cube entry found above).
    const int grey = kGreyForSum[static_cast<std::size_t>(r + g + b)];
    const int v = kGreys[static_cast<std::size_t>(grey)];
    const int grey_distance = Square(v - r) + Square(v - g) + Square(v - b);
    // For (75, 75, 75) the cube offers level 1, 51, at distance 1728, and the grey 74 is at
    // distance 3, so the result is 216 + 11 = 227. On a tie the cube entry wins, which has the
    // lower index.
    return static_cast<std::uint8_t>(grey_distance < cube_distance ? kGreyBase + grey : cube);
}

} // namespace tessaly
