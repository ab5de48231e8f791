#pragma once

#include "base/Bitmap.h"
#include "picture/dib/Dib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly {

// The bytes of a Windows BMP file of the bitmap in its own pixel format: 8 bits with its
// 256-colour table (the layout of the PMS decoder's BMP image), 24 bits, or 32 bits with an
// alpha mask. Rows bottom-up, each padded to a multiple of 4 bytes. Empty for an empty bitmap,
// another depth, or pixels too few for its size.
std::vector<std::uint8_t> BmpFromBitmap(const Bitmap& bitmap);

// Bytes of one stored BMP row: width × bits / 8 rounded up to a multiple of 4.
std::size_t BmpRowSize(int width, int bits);

// The fixed part of an 8-bit BMP file: 14-byte file header, 40-byte info header and the
// 1024-byte colour table.
inline constexpr std::size_t kBmp8PixelOffset =
    kBmpFileHeaderSize + BitmapInfoHeader::kSize + 4 * 256;

// Sizes `bmp` once for a whole 8-bit BMP file of the given size, writes its headers and its
// colour table (blue, green, red, 0 per entry) and leaves every pixel byte 0. Picture row y (top
// row 0) lives at `Bmp8RowOffset`; width and height must be at least 1.
void StartBmp8(std::vector<std::uint8_t>& bmp, int width, int height,
               const std::array<PaletteEntry, 256>& palette);

inline std::size_t Bmp8RowOffset(int width, int height, int y) {
    return kBmp8PixelOffset + BmpRowSize(width, 8) * static_cast<std::size_t>(height - 1 - y);
}

} // namespace tessaly
