/*
 * Converts a bitmap in memory to a DIB: a header with its colour table in one buffer and bottom-up
 * rows in another. The requested colour count fixes the bit depth, and the depth fixes the table
 * and row sizes, so a caller asks DIBSizes first, allocates both buffers and then calls ReadDIB.
 * ReadDIB takes one of three paths: B, G, R pixels without a table, an 8-bit picture copied with
 * its own palette, or indices found through a ColourMap and packed to 1, 4 or 8 bits.
 */
#include "animation/DIBitmap.h"

#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>

namespace tessaly {
namespace {

// A count of 0 keeps the picture's own depth, except that 16 and 32 bits become 24. An undefined
// count gives no value, which FillDIBHeader turns into an Error and ReadDIB into false.
std::optional<int> BitCountForColours(const Bitmap& bitmap, int colours) {
    switch (colours) {
    case 0:
        return bitmap.bits == 16 || bitmap.bits == 32 ? 24 : bitmap.bits;
    case 2:
        return 1;
    case 16:
        return 4;
    case 256:
        return 8;
    case kDIBTrueColours:
        return 24;
    default:
        return std::nullopt;
    }
}

std::size_t TableEntries(int bit_count) {
    return bit_count == 24 ? 0 : std::size_t{1} << bit_count;
}

// Packs one row of indices of `bit_count` bits, the leftmost pixel in the high bits.
void PackIndex(std::uint8_t* row, int x, int bit_count, std::uint8_t index) {
    // The 4- and 1-bit cases only OR bits in, so the row must be zero beforehand. At 4 bits pixel
    // 3 goes to the low half of byte 1; at 1 bit pixel 10 goes to byte 1, shifted left by 5.
    switch (bit_count) {
    case 8:
        row[x] = index;
        break;
    case 4:
        row[x / 2] |= static_cast<std::uint8_t>((index & 0x0F) << (x % 2 == 0 ? 4 : 0));
        break;
    case 1:
        row[x / 8] |= static_cast<std::uint8_t>((index & 1) << (7 - x % 8));
        break;
    }
}

// Index rows through a per-colour map (`map` holds the index of each palette entry of an 8-bit
// picture; deeper pictures go through `colours` pixel by pixel).
void WriteIndexRows(const Bitmap& bitmap, ColourMap& colours, int bit_count,
                    const std::array<std::uint8_t, 256>* map, std::size_t row_size,
                    std::span<std::uint8_t> pixels) {
    const int bpp = bitmap.bytes_per_pixel();
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* src = bitmap.row(y);
        std::uint8_t* dst =
            pixels.data() + row_size * static_cast<std::size_t>(bitmap.height - 1 - y);
        // Clears what PackIndex ORs into, and the padding at the end of the row.
        std::memset(dst, 0, row_size);
        for (int x = 0; x < bitmap.width; ++x) {
            const std::uint8_t* p =
                src + static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
            const std::uint8_t index =
                map != nullptr ? (*map)[*p] : colours.Nearest(p[2], p[1], p[0]);
            PackIndex(dst, x, bit_count, index);
        }
    }
}

} // namespace

ColourMap DIBColours(const Bitmap& bitmap, int colours) {
    switch (colours) {
    case 256:
        return bitmap.bits == 8 ? ColourMap(bitmap.palette) : ColourMap::Fixed256();
    case 16:
        return ColourMap::Fixed16();
    case 2:
        return ColourMap::Fixed2();
    default:
        return ColourMap(bitmap.palette);
    }
}

void FillDIBHeader(const Bitmap& bitmap, BitmapInfoHeader& header, int colours) {
    const std::optional<int> bit_count = BitCountForColours(bitmap, colours);
    if (!bit_count)
        throw Error(fmt::format("a DIB of {} colours is not defined", colours));
    // The sizes are worked out in 64 bits so that the product can be checked against the 32-bit
    // limit before it is narrowed for biSizeImage. A negative width or height counts as 0 here.
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(bitmap.width, 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(bitmap.height, 0));
    const std::uint64_t row_size = DibRowSize(width, static_cast<std::uint64_t>(*bit_count));
    const std::uint64_t image_size = row_size * height;
    if (image_size > std::numeric_limits<std::uint32_t>::max())
        throw Error(
            ErrorKind::OutputTooLarge,
            fmt::format("a picture of {} x {} pixels is too large for a DIB", width, height))
            .WithNumbers(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));

    header = BitmapInfoHeader{};
    header.biWidth = bitmap.width;
    header.biHeight = bitmap.height;
    header.biBitCount = static_cast<std::uint16_t>(*bit_count);
    header.biSizeImage = static_cast<std::uint32_t>(image_size);
    // An 8-bit picture at count 0 stores 0 here, which in a DIB stands for the full table of 256
    // entries.
    header.biClrUsed = *bit_count <= 8 ? static_cast<std::uint32_t>(colours) : 0;
}

DIBSize DIBSizes(const Bitmap& bitmap, int colours) {
    BitmapInfoHeader header;
    FillDIBHeader(bitmap, header, colours);
    // Each table entry takes 4 bytes: 16 colours add 64 bytes to the header, 2 colours add 8, and
    // 24-bit pixels add none.
    const std::size_t table = TableEntries(header.biBitCount);
    return {static_cast<std::uint32_t>(BitmapInfoHeader::kSize + 4 * table), header.biSizeImage};
}

bool ReadDIB(const Bitmap& bitmap, ColourMap* palette, std::span<std::uint8_t> header, int colours,
             std::span<std::uint8_t> pixels) {
    // The colour count is tested here because FillDIBHeader would raise an Error for an undefined
    // one. A picture too large for 32-bit sizes passes this test and still raises its Error below.
    if (bitmap.empty() || !BitCountForColours(bitmap, colours) ||
        bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        return false;
    if (bitmap.bits != 8 && bitmap.bits != 24 && bitmap.bits != 32)
        return false;
    BitmapInfoHeader info;
    FillDIBHeader(bitmap, info, colours);
    const DIBSize sizes = DIBSizes(bitmap, colours);
    if (header.size() < sizes.header_size || pixels.size() < sizes.pixel_size)
        return false;
    const int bit_count = info.biBitCount;
    const std::size_t entries = TableEntries(bit_count);
    // The division is exact, since pixel_size was made as the row size times the height.
    const std::size_t row_size = sizes.pixel_size / static_cast<std::size_t>(bitmap.height);
    info.Store(header);
    std::span<std::uint8_t> table_bytes = header.subspan(BitmapInfoHeader::kSize, 4 * entries);

    if (bit_count == 24) {
        const int bpp = bitmap.bytes_per_pixel();
        for (int y = 0; y < bitmap.height; ++y) {
            const std::uint8_t* src = bitmap.row(y);
            std::uint8_t* dst =
                pixels.data() + row_size * static_cast<std::size_t>(bitmap.height - 1 - y);
            std::memset(dst, 0, row_size);
            if (bitmap.bits == 8) {
                // An 8-bit picture's colours looked up in its palette.
                for (int x = 0; x < bitmap.width; ++x) {
                    const PaletteEntry& e = bitmap.palette[src[x]];
                    dst[3 * x] = e.b;
                    dst[3 * x + 1] = e.g;
                    dst[3 * x + 2] = e.r;
                }
            } else {
                // Source pixels already lie in B, G, R order, so three bytes are copied as they
                // are; the step of bpp skips the alpha byte of a 32-bit picture.
                for (int x = 0; x < bitmap.width; ++x)
                    std::memcpy(dst + 3 * x, src + bpp * x, 3);
            }
        }
        return true;
    }

    // Only 8-bit pictures get here with a count of 0: 24 and 32 bits were handled as 24-bit output
    // above, and other depths were refused.
    if (colours == 0) {
        // An 8-bit picture in its own palette, unchanged.
        StoreDibColourTable(std::span(bitmap.palette).first(entries), table_bytes);
        for (int y = 0; y < bitmap.height; ++y) {
            std::uint8_t* dst =
                pixels.data() + row_size * static_cast<std::size_t>(bitmap.height - 1 - y);
            std::memset(dst, 0, row_size);
            std::memcpy(dst, bitmap.row(y), bitmap.stride());
        }
        return true;
    }

    if (palette != nullptr && palette->Size() != colours)
        return false;
    // Declared outside the if block so that the map target points to lives until the rows are
    // written.
    std::optional<ColourMap> own;
    ColourMap* target = palette;
    if (target == nullptr) {
        own.emplace(DIBColours(bitmap, colours));
        target = &*own;
    }
    StoreDibColourTable(std::span(target->Table()).first(entries), table_bytes);

    if (bitmap.bits == 8) {
        std::array<std::uint8_t, 256> map{};
        // Equal tables keep each index as it is. Through Nearest, a palette with the same colour
        // at 3 and 7 would have its 7s turned into 3s.
        const bool same = colours == 256 && target->Table() == bitmap.palette;
        // Mapping the 256 palette entries once leaves a single array lookup per pixel, however
        // large the picture is.
        for (std::size_t i = 0; i < map.size(); ++i) {
            const PaletteEntry& e = bitmap.palette[i];
            map[i] = same ? static_cast<std::uint8_t>(i) : target->Nearest(e.r, e.g, e.b);
        }
        WriteIndexRows(bitmap, *target, bit_count, &map, row_size, pixels);
    } else {
        WriteIndexRows(bitmap, *target, bit_count, nullptr, row_size, pixels);
    }
    return true;
}

} // namespace tessaly
