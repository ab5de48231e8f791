#include "picture/dib/BmpWriter.h"

#include "picture/dib/Dib.h"

#include <span>

namespace tessaly {

namespace {

// The info header's fields shared by every depth. Height is positive: the rows are stored
// bottom row first. Resolutions, colours used and colours important stay 0.
BitmapInfoHeader InfoHeader(std::size_t header_size, int width, int height, int bits,
                            std::uint32_t compression, std::size_t image_size) {
    BitmapInfoHeader info;
    info.biSize = static_cast<std::uint32_t>(header_size);
    info.biWidth = width;
    info.biHeight = height;
    info.biBitCount = static_cast<std::uint16_t>(bits);
    info.biCompression = compression;
    info.biSizeImage = static_cast<std::uint32_t>(image_size);
    return info;
}

void StoreFileHeader(std::span<std::uint8_t> head, std::size_t image_size) {
    StoreBmpFileHeader({static_cast<std::uint32_t>(head.size() + image_size),
                        static_cast<std::uint32_t>(head.size())},
                       head);
}

// The 8-bit file's headers and colour table (blue, green, red, 0 per entry) in `head`, the
// kBmp8PixelOffset bytes before the rows.
void StoreBmp8Head(std::span<std::uint8_t> head, int width, int height,
                   const std::array<PaletteEntry, 256>& palette) {
    const std::size_t image_size = BmpRowSize(width, 8) * static_cast<std::size_t>(height);
    StoreFileHeader(head, image_size);
    InfoHeader(BitmapInfoHeader::kSize, width, height, 8, kBiRgb, image_size)
        .Store(head.subspan(kBmpFileHeaderSize));
    StoreDibColourTable(palette, head.subspan(kBmpFileHeaderSize + BitmapInfoHeader::kSize));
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
    StoreBmp8Head(bmp, bitmap.width, bitmap.height, bitmap.palette);
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

std::vector<std::uint8_t> Bmp24(const Bitmap& bitmap) {
    const std::size_t row_size = BmpRowSize(bitmap.width, 24);
    const std::size_t image_size = row_size * static_cast<std::size_t>(bitmap.height);
    std::vector<std::uint8_t> bmp =
        StartFile(kBmpFileHeaderSize + BitmapInfoHeader::kSize, image_size);
    StoreFileHeader(bmp, image_size);
    InfoHeader(BitmapInfoHeader::kSize, bitmap.width, bitmap.height, 24, kBiRgb, image_size)
        .Store(std::span(bmp).subspan(kBmpFileHeaderSize));
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

// 32 bits with the alpha mask of a V5 header.
std::vector<std::uint8_t> Bmp32(const Bitmap& bitmap) {
    const std::size_t row_size = BmpRowSize(bitmap.width, 32);
    const std::size_t image_size = row_size * static_cast<std::size_t>(bitmap.height);
    std::vector<std::uint8_t> bmp = StartFile(kBmpFileHeaderSize + kBitmapV5HeaderSize, image_size);
    StoreFileHeader(bmp, image_size);
    StoreBitmapV5Header(
        InfoHeader(kBitmapV5HeaderSize, bitmap.width, bitmap.height, 32, kBiBitfields, image_size),
        kBgraMasks, std::span(bmp).subspan(kBmpFileHeaderSize));
    AppendRows(bmp, bitmap, row_size);
    return bmp;
}

} // namespace

std::size_t BmpRowSize(int width, int bits) {
    return DibRowSize(static_cast<std::size_t>(width), static_cast<std::size_t>(bits));
}

void StartBmp8(std::vector<std::uint8_t>& bmp, int width, int height,
               const std::array<PaletteEntry, 256>& palette) {
    const std::size_t image_size = BmpRowSize(width, 8) * static_cast<std::size_t>(height);
    bmp.assign(kBmp8PixelOffset + image_size, 0);
    StoreBmp8Head(std::span(bmp).first(kBmp8PixelOffset), width, height, palette);
}

std::vector<std::uint8_t> BmpFromBitmap(const Bitmap& bitmap) {
    if (bitmap.empty())
        return {};
    if (bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        return {};
    // The file's size fields are 32 bits wide.
    const std::size_t largest_header = kBmpFileHeaderSize + kBitmapV5HeaderSize + 1024;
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
