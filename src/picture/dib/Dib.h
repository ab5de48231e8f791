#pragma once

#include "base/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessaly {

// The headers of device-independent bitmaps, read and written for every user: BMP files, the
// plug-ins' picture blocks and the frames of AVI files. All numbers are little-endian.

// The 14-byte file header of a Windows BMP file: "BM", the file size, two reserved words (0) and
// the offset of the pixel rows.
inline constexpr std::size_t kBmpFileHeaderSize = 14;
struct BmpFileHeader {
    std::uint32_t file_size = 0;
    std::uint32_t pixel_offset = 0;
};

// True when the data starts like a Windows BMP file ("BM").
bool IsBmp(std::span<const std::uint8_t> data);
// The file header at the start of `data`; nullopt without "BM" or with fewer than 14 bytes.
std::optional<BmpFileHeader> ReadBmpFileHeader(std::span<const std::uint8_t> data);
// Writes the file header into the first 14 bytes of `out` (at least that long).
void StoreBmpFileHeader(const BmpFileHeader& header, std::span<std::uint8_t> out);

// The size field that starts every DIB header: 40 for the bitmap-info header, more for its
// extensions; nullopt when `dib` holds fewer than 4 bytes.
std::optional<std::uint32_t> DibHeaderSize(std::span<const std::uint8_t> dib);

// The 40-byte bitmap-info header of a device-independent bitmap. In a DIB buffer the colour
// table follows it: 4-byte entries B, G, R, 0.
struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // positive: rows stored bottom-up; negative: top-down
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0; // kBiRgb: uncompressed
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    static constexpr std::size_t kSize = 40;
    // The header at the start of `dib`, the fields as they stand (biSize too, which a longer
    // header makes larger); nullopt when `dib` holds fewer than 40 bytes.
    static std::optional<BitmapInfoHeader> Read(std::span<const std::uint8_t> dib);
    // Stores the header into the first 40 bytes of `out`; tessaly::Error when `out` is shorter.
    void Store(std::span<std::uint8_t> out) const;

    friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;
// BITMAPV5HEADER: the first header whose masks include alpha and that readers take as such.
inline constexpr std::size_t kBitmapV5HeaderSize = 124;

// The colour masks of bit-field pixels.
struct DibMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
    bool complete = false; // every mask read was there

    friend bool operator==(const DibMasks&, const DibMasks&) = default;
};
// Pixels of B, G, R, A bytes in memory: little-endian words 0xAARRGGBB.
inline constexpr DibMasks kBgraMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, true};

// The masks after the 40-byte header of `dib` (BI_BITFIELDS), or in that place in the longer
// headers: red, green, blue and, when `with_alpha`, alpha. Masks cut off by the end of `dib`
// read as 0, and `complete` tells whether any was.
DibMasks ReadDibMasks(std::span<const std::uint8_t> dib, bool with_alpha);
// Stores a BITMAPV5HEADER into the first 124 bytes of `out`: `header` (whose biSize should be
// kBitmapV5HeaderSize), the four masks, the sRGB colour space, the "images" rendering intent,
// every other field 0.
void StoreBitmapV5Header(const BitmapInfoHeader& header, const DibMasks& masks,
                         std::span<std::uint8_t> out);

// Reads `out.size()` colour table entries (B, G, R, reserved) from `offset` bytes into `dib`.
// Bytes past the end of `dib` read as 0; false when any was.
bool ReadDibColourTable(std::span<const std::uint8_t> dib, std::size_t offset,
                        std::span<PaletteEntry> out);
// Stores the entries as a colour table (B, G, R, 0 each) at the start of `out`.
void StoreDibColourTable(std::span<const PaletteEntry> entries, std::span<std::uint8_t> out);

// Bytes of one stored row: width × bits rounded up to whole 32-bit words.
constexpr std::size_t DibRowSize(std::size_t width, std::size_t bits) {
    return (width * bits + 31) / 32 * 4;
}

// A 32-bit bitmap from a DIB without an alpha mask: the fourth byte is reserved there, and most
// writers leave it 0, which would make the picture invisible. When every one is 0 they all
// become 255; when some writer stored alpha there anyway, it is kept.
void OpaqueWhenAlphaUnused(Bitmap& bitmap);

} // namespace tessaly
