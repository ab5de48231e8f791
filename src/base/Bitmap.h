#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly {

struct PaletteEntry {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// A decoded picture. Rows run top-down with no padding between them. An 8-bit picture holds
// palette indexes and uses `palette`; 24-bit pixels are B, G, R and 32-bit pixels B, G, R, A
// in memory, as in a Windows DIB. An empty bitmap has `bits` 0.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0; // 0 (empty), 8, 24 or 32
    std::array<PaletteEntry, 256> palette{};
    std::vector<std::uint8_t> pixels;

    bool empty() const { return bits == 0 || width <= 0 || height <= 0; }
    int bytes_per_pixel() const { return bits / 8; }
    std::size_t stride() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel());
    }
    std::uint8_t* row(int y) { return pixels.data() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const {
        return pixels.data() + stride() * static_cast<std::size_t>(y);
    }

    // Sizes the picture once for the given format; the pixels start as 0 and the palette black.
    void reset(int new_width, int new_height, int new_bits) {
        width = new_width;
        height = new_height;
        bits = new_bits;
        palette.fill(PaletteEntry{});
        pixels.assign(stride() * static_cast<std::size_t>(height), 0);
    }

    // Sizes the picture as reset does, but takes every row whole from `row_bytes(y)` (a pointer
    // to stride() bytes) instead of zero-filling first: for pictures copied as they stand.
    template <typename RowBytes>
    void reset_from_rows(int new_width, int new_height, int new_bits, RowBytes row_bytes) {
        width = new_width;
        height = new_height;
        bits = new_bits;
        palette.fill(PaletteEntry{});
        pixels.clear();
        pixels.reserve(stride() * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = row_bytes(y);
            pixels.insert(pixels.end(), from, from + stride());
        }
    }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

} // namespace tessaly
