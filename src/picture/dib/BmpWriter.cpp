#include "picture/dib/BmpWriter.h"

#include "base/ByteReader.h"

#include <cstring>

namespace tessaly {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// BITMAPV5HEADER: the first header whose masks include alpha and that readers take as such.
constexpr std::size_t kV5HeaderSize = 124;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742; // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;

void PutFileHeader(std::uint8_t* p, std::size_t file_size, std::size_t pixel_offset) {
    p[0] = 'B';
    p[1] = 'M';
    put_u32(p + 2, static_cast<std::uint32_t>(file_size));
    put_u32(p + 6, 0); // two reserved words
    put_u32(p + 10, static_cast<std::uint32_t>(pixel_offset));
}

// The fields shared by the 40-byte info header and its V5 extension. Height is positive: the
// rows are stored bottom row first.
void PutInfoHeader(std::uint8_t* p, std::size_t header_size, int width, int height, int bits,
                   std::uint32_t compression, std::size_t image_size) {
    put_u32(p + 0, static_cast<std::uint32_t>(header_size));
    put_u32(p + 4, static_cast<std::uint32_t>(width));
    put_u32(p + 8, static_cast<std::uint32_t>(height));
    put_u16(p + 12, 1); // planes
    put_u16(p + 14, static_cast<std::uint16_t>(bits));
    put_u32(p + 16, compression);
    put_u32(p + 20, static_cast<std::uint32_t>(image_size));
    // Resolutions, colours used and colours important stay 0.
}

// The 8-bit file's headers and colour table (blue, green, red, 0 per entry) at `p`.
void PutBmp8Head(std::uint8_t* p, int width, int height,
                 const std::array<PaletteEntry, 256>& palette) {
    const std::size_t image_size = BmpRowSize(width, 8) * static_cast<std::size_t>(height);
    PutFileHeader(p, kBmp8PixelOffset + image_size, kBmp8PixelOffset);
    PutInfoHeader(p + kFileHeaderSize, kInfoHeaderSize, width, height, 8, kBiRgb, image_size);
    std::uint8_t* table = p + kFileHeaderSize + kInfoHeaderSize;
    for (const PaletteEntry& entry : palette) {
        table[0] = entry.b;
        table[1] = entry.g;
        table[2] = entry.r;
        table[3] = 0;
        table += 4;
    }
}

// A file of `head_size` header bytes (zero, for the caller to fill) and room for the rows; the
// rows are appended, so no pixel byte is written twice.
std::vector<std::uint8_t> StartFile(std::size_t head_size, std::size_t image_size) {
    std::vector<std::uint8_t> bmp;
    bmp.reserve(head_size + image_size);
    bmp.resize(head_size, 0);
    return bmp;
}

// Appends the top-down bitmap rows as the file's bottom-up rows, each padded with zeros.
void AppendRows(std::vector<std::uint8_t>& bmp, const Bitmap& bitmap, std::size_t row_size) {
    const std::size_t stride = bitmap.stride();
    for (int y = bitmap.height - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.row(y);
        bmp.insert(bmp.end(), row, row + stride);
        bmp.insert(bmp.end(), row_size - stride, 0);
    }
}

std::vector<std::uint8_t> Bmp8(const Bitmap& bitmap) {
    const std::size_t row_size = BmpRowSize(bitmap.width, 8);
    std::vector<std::uint8_t> bmp =
        StartFile(kBmp8PixelOffset, row_size * static_cast<std::size_t>(bitmap.height));
    PutBmp8Head(bmp.data(), bitmap.width, bitmap.height, bitmap.palette);
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

std::vector<std::uint8_t> Bmp24(const Bitmap& bitmap) {
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;
    const std::size_t row_size = BmpRowSize(bitmap.width, 24);
    const std::size_t image_size = row_size * static_cast<std::size_t>(bitmap.height);
    std::vector<std::uint8_t> bmp = StartFile(offset, image_size);
    PutFileHeader(bmp.data(), offset + image_size, offset);
    PutInfoHeader(bmp.data() + kFileHeaderSize, kInfoHeaderSize, bitmap.width, bitmap.height, 24,
                  kBiRgb, image_size);
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

std::vector<std::uint8_t> Bmp32(const Bitmap& bitmap) {
    const std::size_t offset = kFileHeaderSize + kV5HeaderSize;
    const std::size_t row_size = BmpRowSize(bitmap.width, 32);
    const std::size_t image_size = row_size * static_cast<std::size_t>(bitmap.height);
    std::vector<std::uint8_t> bmp = StartFile(offset, image_size);
    PutFileHeader(bmp.data(), offset + image_size, offset);
    std::uint8_t* v5 = bmp.data() + kFileHeaderSize;
    PutInfoHeader(v5, kV5HeaderSize, bitmap.width, bitmap.height, 32, kBiBitfields, image_size);
    // Pixels are B, G, R, A in memory: little-endian words 0xAARRGGBB.
    put_u32(v5 + 40, 0x00FF0000); // red mask
    put_u32(v5 + 44, 0x0000FF00); // green mask
    put_u32(v5 + 48, 0x000000FF); // blue mask
    put_u32(v5 + 52, 0xFF000000); // alpha mask
    put_u32(v5 + 56, kLcsSrgb);
    // Endpoints and gamma (bytes 60-107) are unused with sRGB.
    put_u32(v5 + 108, kLcsGmImages);
    // Profile data, profile size and reserved stay 0.
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

} // namespace

std::size_t BmpRowSize(int width, int bits) {
    const std::size_t row_bytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;
    return (row_bytes + 3) & ~static_cast<std::size_t>(3);
}

void StartBmp8(std::vector<std::uint8_t>& bmp, int width, int height,
               const std::array<PaletteEntry, 256>& palette) {
    const std::size_t image_size = BmpRowSize(width, 8) * static_cast<std::size_t>(height);
    bmp.assign(kBmp8PixelOffset + image_size, 0);
    PutBmp8Head(bmp.data(), width, height, palette);
}

std::vector<std::uint8_t> BmpFromBitmap(const Bitmap& bitmap) {
    if (bitmap.empty())
        return {};
    if (bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        return {};
    // The file's size fields are 32 bits wide.
    const std::size_t largest_header = kFileHeaderSize + kV5HeaderSize + 1024;
    if (BmpRowSize(bitmap.width, bitmap.bits) * static_cast<std::size_t>(bitmap.height) >
        0xFFFFFFFFu - largest_header)
        return {};
    switch (bitmap.bits) {
    case 8:
        return Bmp8(bitmap);
    case 24:
        return Bmp24(bitmap);
    case 32:
        return Bmp32(bitmap);
    default:
        return {};
    }
}

} // namespace tessaly
