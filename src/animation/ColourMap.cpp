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
    std::array<std::uint8_t, 40> greys{};
    int n = 0;
    for (int k = 0; k < kCubeLevels - 1; ++k)
        for (int j = 1; j <= 8; ++j)
            greys[n++] = static_cast<std::uint8_t>(k * kCubeStep + (kCubeStep * j + 4) / 9);
    return greys;
}
constexpr std::array<std::uint8_t, 40> kGreys = MakeGreys();

int Square(int v) {
    return v * v;
}

int Distance(const PaletteEntry& e, int r, int g, int b) {
    return Square(e.r - r) + Square(e.g - g) + Square(e.b - b);
}

} // namespace

ColourMap::ColourMap(const std::array<PaletteEntry, 256>& table, int size)
    : table_(table), size_(std::clamp(size, 1, 256)), cache_keys_(kCacheSlots, 0),
      cache_values_(kCacheSlots, 0) {}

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
    const std::uint32_t key = 0x01000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    const std::size_t slot = ((key * 2654435761u) >> 20) & (kCacheSlots - 1);
    if (cache_keys_[slot] != key) {
        cache_keys_[slot] = key;
        cache_values_[slot] = Search(r, g, b);
    }
    return cache_values_[slot];
}

std::uint8_t ColourMap::Search(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    int best = 0;
    int best_distance = Distance(table_[0], r, g, b);
    for (int i = 1; i < size_ && best_distance > 0; ++i) {
        const int d = Distance(table_[static_cast<std::size_t>(i)], r, g, b);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The cube entry of the nearest level per channel, or the nearest grey when that is closer.
std::uint8_t ColourMap::NearestInFixed256(int r, int g, int b) const {
    const int ri = (r + kCubeStep / 2) / kCubeStep;
    const int gi = (g + kCubeStep / 2) / kCubeStep;
    const int bi = (b + kCubeStep / 2) / kCubeStep;
    const int cube = ri * 36 + gi * 6 + bi;
    const int cube_distance = Distance(table_[static_cast<std::size_t>(cube)], r, g, b);
    if (cube_distance == 0)
        return static_cast<std::uint8_t>(cube);

    // The grey nearest to a colour is the one nearest to its mean; the greys of the cube's
    // diagonal are among the cube entries already.
    const int sum = r + g + b;
    int grey = -1;
    int grey_distance = cube_distance;
    for (std::size_t i = 0; i < kGreys.size(); ++i) {
        const int v = kGreys[i];
        if (std::abs(3 * v - sum) > 3 * kCubeStep)
            continue;
        const int d = Square(v - r) + Square(v - g) + Square(v - b);
        if (d < grey_distance) {
            grey = static_cast<int>(i);
            grey_distance = d;
        }
    }
    return static_cast<std::uint8_t>(grey < 0 ? cube : kGreyBase + grey);
}

} // namespace tessaly
