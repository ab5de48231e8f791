#pragma once

#include "base/Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

// A colour table of up to 256 entries and the mapping of any colour to its nearest entry
// (least squared distance in R, G, B; the first of equals). A colour that is in the table
// maps to itself, so frames drawn in the table's colours keep them exactly.
class ColourMap {
public:
    // The fixed table for pictures without a palette of their own: a 6 × 6 × 6 colour cube
    // (levels 0, 51, …, 255; entry 36 r + 6 g + b) followed by 40 greys between its levels.
    static ColourMap Fixed256();
    // Black and white.
    static ColourMap Fixed2();
    // The 16 colours of the standard VGA table.
    static ColourMap Fixed16();

    // A map onto the first `size` entries of `table` (1 … 256).
    ColourMap(const std::array<PaletteEntry, 256>& table, int size = 256);

    int Size() const { return size_; }
    const std::array<PaletteEntry, 256>& Table() const { return table_; }

    std::uint8_t Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b);

private:
    std::uint8_t Search(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
    std::uint8_t NearestInFixed256(int r, int g, int b) const;

    std::array<PaletteEntry, 256> table_{};
    int size_ = 256;
    bool fixed256_ = false;
    // The table's R, G and B values apart, for the search.
    std::array<std::array<std::int32_t, 256>, 3> channels_{};
    // A direct-mapped cache of searched colours: key 0x01RRGGBB, 0 for an empty slot.
    std::vector<std::uint32_t> cache_keys_;
    std::vector<std::uint8_t> cache_values_;
};

} // namespace tessaly
