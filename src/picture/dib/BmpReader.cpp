#include "picture/dib/BmpReader.h"

#include "base/ByteReader.h"
#include "base/Error.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace tessaly {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::int64_t kMaxSide = 16384;

} // namespace

bool IsBmp(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

Bitmap ReadBmp(std::span<const std::uint8_t> data) {
    if (!IsBmp(data))
        throw Error("not a BMP file");
    ByteReader in(data);
    std::uint32_t pixel_offset = 0, header_size = 0, raw_width = 0, raw_height = 0;
    std::uint32_t compression = 0, colours_used = 0;
    std::uint16_t planes = 0, bits = 0;
    in.seek(10);
    if (!in.try_u32(pixel_offset) || !in.try_u32(header_size))
        throw Error("damaged BMP file: the headers are cut short");
    if (header_size < 40 || header_size > data.size() - kFileHeaderSize)
        throw Error(fmt::format("unsupported BMP file: an info header of {} bytes", header_size));
    in.try_u32(raw_width);
    in.try_u32(raw_height);
    in.try_u16(planes);
    in.try_u16(bits);
    in.try_u32(compression);
    in.seek(kFileHeaderSize + 32);
    in.try_u32(colours_used);

    const std::int64_t width = static_cast<std::int32_t>(raw_width);
    const std::int64_t signed_height = static_cast<std::int32_t>(raw_height);
    const bool top_down = signed_height < 0;
    const std::int64_t height = std::llabs(signed_height);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw Error(fmt::format("unsupported BMP file: a size of {} x {} pixels", width, height));
    if (planes != 1)
        throw Error("damaged BMP file: the plane count is not 1");
    if (bits != 8 && bits != 24 && bits != 32)
        throw Error(
            fmt::format("unsupported BMP file: {} bits per pixel (8, 24 and 32 are read)", bits));

    // Masks follow a 40-byte header for BI_BITFIELDS, or sit inside the longer headers.
    bool alpha_masked = false;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bits != 32)
            throw Error("unsupported BMP file: bit-field masks on a picture that is not 32-bit");
        const bool has_alpha_mask = compression == kBiAlphaBitfields || header_size >= 56;
        std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
        in.seek(kFileHeaderSize + 40);
        if (!in.try_u32(red) || !in.try_u32(green) || !in.try_u32(blue) ||
            (has_alpha_mask && !in.try_u32(alpha)))
            throw Error("damaged BMP file: the colour masks are cut short");
        if (red != 0x00FF0000 || green != 0x0000FF00 || blue != 0x000000FF ||
            (alpha != 0 && alpha != 0xFF000000))
            throw Error("unsupported BMP file: colour masks other than 8-bit B, G, R, A");
        alpha_masked = alpha == 0xFF000000;
    } else if (compression != kBiRgb) {
        throw Error(fmt::format("unsupported BMP file: compression {} (only uncompressed rows "
                                "are read)",
                                compression));
    }

    Bitmap bitmap;
    bitmap.reset(static_cast<int>(width), static_cast<int>(height), bits);
    if (bits == 8) {
        const std::size_t table_offset = kFileHeaderSize + header_size;
        const std::uint32_t entries = colours_used == 0 ? 256 : colours_used;
        if (entries > 256)
            throw Error(fmt::format("damaged BMP file: a colour table of {} entries", entries));
        std::span<const std::uint8_t> table;
        if (!in.seek(table_offset) || !in.try_bytes(std::size_t{entries} * 4, table))
            throw Error("damaged BMP file: the colour table is cut short");
        for (std::size_t i = 0; i < entries; ++i)
            bitmap.palette[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    }

    const std::size_t stride = bitmap.stride();
    const std::size_t row_size = (stride + 3) & ~std::size_t{3};
    std::span<const std::uint8_t> rows;
    if (!in.seek(pixel_offset) || !in.try_bytes(row_size * static_cast<std::size_t>(height), rows))
        throw Error("damaged BMP file: the pixel rows are cut short");
    for (int y = 0; y < bitmap.height; ++y) {
        const std::size_t stored = top_down ? static_cast<std::size_t>(y)
                                            : static_cast<std::size_t>(bitmap.height - 1 - y);
        std::copy_n(rows.data() + stored * row_size, stride, bitmap.row(y));
    }

    if (bits == 32 && !alpha_masked) {
        // Without an alpha mask the fourth byte is reserved: most writers leave it 0, which
        // would make the picture invisible. Some store alpha there anyway; keep it then.
        bool any = false;
        for (std::size_t i = 3; i < bitmap.pixels.size() && !any; i += 4)
            any = bitmap.pixels[i] != 0;
        if (!any)
            for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4)
                bitmap.pixels[i] = 255;
    }
    return bitmap;
}

} // namespace tessaly
