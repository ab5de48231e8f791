/*
 * Turns an 8-bit PMS picture into a BMP file image or a Bitmap. Both ways pass through ReadHeader,
 * which tests sizes and offsets before anything is allocated, then let DecodePms8Rows write
 * straight into the rows of the result. That result is a local, moved to the caller at the end, so
 * a refused picture leaves the argument as it was.
 */
#include "picture/pms/Pms8ToBmp.h"

#include "base/ByteReader.h"
#include "picture/PictureSizeBound.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/Pms8Codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tessaly {

namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr std::uint32_t kMaxSide = 16384;

struct PmsHeader {
    int width = 0;
    int height = 0;
    std::size_t data_offset = 0;
    std::size_t palette_offset = 0;
};

// Reads and checks the header of an 8-bit picture; false when it cannot be decoded.
bool ReadHeader(std::span<const std::uint8_t> pms, PmsHeader& header) {
    ByteReader in(pms);
    std::uint32_t width = 0, height = 0, data_offset = 0, palette_offset = 0;
    // The size test comes first because pms[6] needs it. The four fields lie back to back: width
    // at 24, height at 28, pixel offset at 32, palette offset at 36.
    if (pms.size() < kHeaderSize || pms[6] != 8 || !in.seek(24) || !in.try_u32(width) ||
        !in.try_u32(height) || !in.try_u32(data_offset) || !in.try_u32(palette_offset))
        return false;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    // Also keeps the subtraction below from wrapping. A palette may still run past the end of the
    // data.
    if (data_offset >= pms.size() || palette_offset >= pms.size())
        return false;
    if (DeclaredSizeProblem(width, height, pms.size() - data_offset, kPms8Expansion))
        return false;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.data_offset = data_offset;
    header.palette_offset = palette_offset;
    return true;
}

} // namespace

std::uint16_t PmsDepth(std::span<const std::uint8_t> pms) {
    ByteReader in(pms);
    std::uint16_t magic = 0, version = 0;
    if (pms.size() < kHeaderSize || !in.try_u16(magic) || !in.try_u16(version))
        return 0;
    // 'P' (0x50) and 'M' (0x4D) read as one little-endian word.
    if (magic != 0x4D50 || version != 1)
        return 0;
    return pms[6];
}

bool PmsToBmpStream(std::span<const std::uint8_t> pms, std::vector<std::uint8_t>& bmp) {
    PmsHeader header;
    if (!ReadHeader(pms, header))
        return false;
    std::vector<std::uint8_t> out;
    StartBmp8(out, header.width, header.height, ReadPmsPalette(pms, header.palette_offset));
    const auto row_size = static_cast<std::ptrdiff_t>(BmpRowSize(header.width, 8));
    // BMP stores the top row last, so decoding starts there and steps backwards. At width 5 a row
    // takes 8 bytes: row 1 begins 8 bytes before row 0.
    DecodePms8Rows(ByteReader(pms, header.data_offset),
                   out.data() + Bmp8RowOffset(header.width, header.height, 0), -row_size,
                   header.width, header.height);
    bmp = std::move(out);
    return true;
}

bool PmsToBitmap(std::span<const std::uint8_t> pms, Bitmap& bitmap) {
    PmsHeader header;
    if (!ReadHeader(pms, header))
        return false;
    Bitmap out;
    out.reset(header.width, header.height, 8);
    out.palette = ReadPmsPalette(pms, header.palette_offset);
    DecodePms8Rows(ByteReader(pms, header.data_offset), out.pixels.data(),
                   static_cast<std::ptrdiff_t>(out.stride()), header.width, header.height);
    bitmap = std::move(out);
    return true;
}

} // namespace tessaly
