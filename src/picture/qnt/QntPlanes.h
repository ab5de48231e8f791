#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

// The QNT file layout shared by the decoder and the encoder.

constexpr std::uint8_t kQntMagic[4] = {'Q', 'N', 'T', 0};
constexpr std::uint32_t kQntHeaderV0 = 48; // version 0: fixed, no header-length field
constexpr std::uint32_t kQntHeaderV1 = 52; // version 1 as written; files may give more
constexpr int kQntMaxSide = 16384;

// The colour planes cover the picture padded to even sides, in 2 x 2 cells.
inline std::size_t QntPaddedSide(int side) {
    return (static_cast<std::size_t>(side) + 1) & ~std::size_t{1};
}

// Where the value of (x, y) sits in one colour plane of a picture whose padded width is
// `padded_width`. Cells run in rows of padded_width / 2 cells, four bytes each, and a cell holds
// (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1): so the values of one row lie two bytes apart,
// starting at byte y & 1 of their row of cells.
inline std::size_t QntPlaneRowStart(std::size_t padded_width, int y) {
    return static_cast<std::size_t>(y >> 1) * 2 * padded_width + static_cast<std::size_t>(y & 1);
}
constexpr std::size_t kQntPlaneStep = 2;

// The prediction for a value of the filter from its restored neighbours: the left one on the
// top row, the one above in the left column, else the floor of their mean.
inline std::uint8_t QntPrediction(std::uint8_t left, std::uint8_t up) {
    return static_cast<std::uint8_t>((left + up) >> 1);
}

} // namespace tessaly
