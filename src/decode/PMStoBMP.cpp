#include "decode/PMStoBMP.h"

#include "decode/BmpWriter.h"
#include "decode/ByteReader.h"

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
    if (pms.size() < kHeaderSize || pms[6] != 8 || !in.seek(24) || !in.try_u32(width) ||
        !in.try_u32(height) || !in.try_u32(data_offset) || !in.try_u32(palette_offset))
        return false;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    if (data_offset >= pms.size() || palette_offset >= pms.size())
        return false;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.data_offset = data_offset;
    header.palette_offset = palette_offset;
    return true;
}

// 256 entries of red, green, blue; entries cut off by the end of the data stay black.
std::array<PaletteEntry, 256> ReadPalette(std::span<const std::uint8_t> pms, std::size_t offset) {
    std::array<PaletteEntry, 256> palette{};
    ByteReader in(pms, offset);
    for (PaletteEntry& entry : palette) {
        entry.r = in.u8();
        entry.g = in.u8();
        entry.b = in.u8();
    }
    return palette;
}

// True when one of the eight bytes of `word` is 0xF8 or above (its top five bits all set).
// A left shift by k < 8 keeps each byte's bit 7 - k inside that byte, so bit 7 of every byte
// ends up as the AND of its own bits 7 to 3.
constexpr bool HasCommandByte(std::uint64_t word) {
    return (word & (word << 1) & (word << 2) & (word << 3) & (word << 4) & 0x8080808080808080ull) !=
           0;
}

// Decodes the pixel stream into rows that are all zero on entry. Row y starts at
// `top + y * stride` (a negative stride for bottom-up storage); every row holds `width` bytes.
// A step that does not fit its row, or whose bytes are cut off, writes nothing and ends it.
void DecodePixels(ByteReader in, std::uint8_t* top, std::ptrdiff_t stride, int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = top + stride * y;
        const std::uint8_t* above = y >= 1 ? row - stride : nullptr;
        const std::uint8_t* above2 = y >= 2 ? row - 2 * stride : nullptr;
        std::size_t x = 0;
        while (x < w) {
            std::uint8_t c = 0, n = 0, a = 0, b = 0;
            if (!in.try_u8(c))
                return;
            switch (c) {
            case 0xF8:
            case 0xF9:
            case 0xFA:
            case 0xFB: // escape: the next byte is one pixel
                if (!in.try_u8(a))
                    return;
                row[x++] = a;
                break;
            case 0xFC: { // n, a, b: the pair a, b written n + 3 times
                if (!in.try_u8(n) || !in.try_u8(a) || !in.try_u8(b))
                    return;
                const std::size_t pairs = std::size_t{n} + 3;
                if (2 * pairs > w - x)
                    return;
                for (std::size_t i = 0; i < pairs; ++i) {
                    row[x++] = a;
                    row[x++] = b;
                }
                break;
            }
            case 0xFD: { // n, v: v written n + 4 times
                if (!in.try_u8(n) || !in.try_u8(a))
                    return;
                const std::size_t count = std::size_t{n} + 4;
                if (count > w - x)
                    return;
                std::memset(row + x, a, count);
                x += count;
                break;
            }
            case 0xFE:   // n: n + 3 pixels from the same columns two rows up
            case 0xFF: { // n: n + 3 pixels from the same columns of the row above
                if (!in.try_u8(n))
                    return;
                const std::size_t count = std::size_t{n} + 3;
                if (count > w - x)
                    return;
                // Rows above the picture are zero, as the row being filled still is.
                if (const std::uint8_t* source = c == 0xFF ? above : above2)
                    std::memcpy(row + x, source + x, count);
                x += count;
                break;
            }
            default: { // c and the literal pixels after it, scanned eight bytes at a time
                row[x++] = c;
                const std::span<const std::uint8_t> rest = in.data().subspan(in.position());
                const std::size_t limit = std::min(w - x, rest.size());
                std::size_t run = 0;
                while (run + 8 <= limit) {
                    std::uint64_t word;
                    std::memcpy(&word, rest.data() + run, 8);
                    if (HasCommandByte(word))
                        break;
                    run += 8;
                }
                while (run < limit && rest[run] < 0xF8)
                    ++run;
                std::span<const std::uint8_t> literals;
                if (run > 0 && in.try_bytes(run, literals)) {
                    std::memcpy(row + x, literals.data(), run);
                    x += run;
                }
                break;
            }
            }
        }
    }
}

} // namespace

std::uint16_t PmsDepth(std::span<const std::uint8_t> pms) {
    ByteReader in(pms);
    std::uint16_t magic = 0, version = 0;
    if (pms.size() < kHeaderSize || !in.try_u16(magic) || !in.try_u16(version))
        return 0;
    if (magic != 0x4D50 || version != 1)
        return 0;
    return pms[6];
}

bool PmsToBmpStream(std::span<const std::uint8_t> pms, std::vector<std::uint8_t>& bmp) {
    PmsHeader header;
    if (!ReadHeader(pms, header))
        return false;
    std::vector<std::uint8_t> out;
    StartBmp8(out, header.width, header.height, ReadPalette(pms, header.palette_offset));
    const auto row_size = static_cast<std::ptrdiff_t>(BmpRowSize(header.width, 8));
    DecodePixels(ByteReader(pms, header.data_offset),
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
    out.palette = ReadPalette(pms, header.palette_offset);
    DecodePixels(ByteReader(pms, header.data_offset), out.pixels.data(),
                 static_cast<std::ptrdiff_t>(out.stride()), header.width, header.height);
    bitmap = std::move(out);
    return true;
}

} // namespace tessaly
