/*
 * Unpacks 16-colour pictures stored as four bit planes into 8-bit palette indexes. The stream runs
 * column by column, each column 8 pixels wide with one byte per row in each plane; bytes below 8
 * are commands and the others stand for themselves. Two buffers hold the current and the previous
 * column and swap roles after each one, while EmitColumn merges the planes into pixels. DecodeVsp
 * adds the header and the palette and turns the number of finished columns into the status.
 */
#include "decode/VspDecoder.h"

#include "decode/ByteReader.h"

#include <array>
#include <cstring>
#include <vector>

namespace tessaly {

namespace {

constexpr int kPlanes = 4;
constexpr std::size_t kPaletteOffset = 0x0A;

// Spreads the 8 bits of a plane byte over 8 pixel bytes, the most significant bit first
// (leftmost), each pixel byte holding 0 or 1.
constexpr std::array<std::uint64_t, 256> MakeSpreadTable() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        std::uint64_t spread = 0;
        // For example v = 0x81 has bits 7 and 0 set: i = 0 sets byte 0 and i = 7 sets byte 7,
        // giving 0x0100000000000001.
        for (unsigned i = 0; i < 8; ++i)
            if ((v >> (7 - i)) & 1)
                spread |= std::uint64_t{1} << (8 * i);
        table[v] = spread;
    }
    return table;
}
constexpr auto kSpread = MakeSpreadTable();

// Turns the four planes of one column into 8 pixels per row; plane k gives bit k.
void EmitColumn(const std::uint8_t* planes, std::size_t height, std::size_t col, std::size_t stride,
                std::uint8_t* pixels) {
    for (std::size_t y = 0; y < height; ++y) {
        // Each spread byte is 0 or 1, so shifting by up to 3 stays inside its own byte. A pixel
        // with its bit set in planes 0, 2 and 3 becomes 1 + 4 + 8 = 13.
        const std::uint64_t eight = kSpread[planes[y]] | (kSpread[planes[height + y]] << 1) |
                                    (kSpread[planes[2 * height + y]] << 2) |
                                    (kSpread[planes[3 * height + y]] << 3);
        // Taken out by shifts rather than copied from the integer, so the pixel order does not
        // depend on the machine's byte order.
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(eight >> (8 * i));
        std::memcpy(pixels + y * stride + col * 8, bytes, 8);
    }
}

} // namespace

std::size_t DecodeVspPlanes(std::span<const std::uint8_t> stream, int cols, int height,
                            std::span<std::uint8_t> pixels) {
    // Also keeps the stride from being 0 in the division below.
    if (cols <= 0 || height <= 0)
        return 0;
    const auto h = static_cast<std::size_t>(height);
    const auto columns = static_cast<std::size_t>(cols);
    const std::size_t stride = columns * 8;
    // Dividing avoids an overflow in stride * h. Once this holds, EmitColumn can write its rows
    // without further checks.
    if (pixels.size() / stride < h)
        return 0;

    // The column being decoded and the one before it, plane after plane; the column before
    // column 0 is all zeros.
    std::vector<std::uint8_t> cur(kPlanes * h, 0);
    std::vector<std::uint8_t> prev(kPlanes * h, 0);
    // The mask lives across planes and columns; only the plane copies clear it.
    std::uint8_t mask = 0;
    ByteReader in(stream);

    for (std::size_t col = 0; col < columns; ++col) {
        // After the swap this buffer holds the column before the previous one; without clearing
        // it, rows that a broken stream never reaches would show old data instead of 0.
        std::fill(cur.begin(), cur.end(), 0);
        bool broken = false;
        for (int p = 0; p < kPlanes && !broken; ++p) {
            std::uint8_t* plane = cur.data() + static_cast<std::size_t>(p) * h;
            const std::uint8_t* prev_plane = prev.data() + static_cast<std::size_t>(p) * h;
            std::size_t y = 0;
            // y never passes h, as each command checks its length against h - y before writing;
            // the subtraction therefore cannot wrap.
            while (y < h) {
                std::uint8_t c = 0;
                if (!in.try_u8(c)) {
                    broken = true;
                    break;
                }
                std::uint8_t n = 0;
                switch (c) {
                case 0x00: {
                    // Lengths are stored less one, so n = 0 means 1 row and n = 255 means 256.
                    n = in.u8();
                    const std::size_t count = std::size_t{n} + 1;
                    // One test after the reads covers the operands and the length. A run too long
                    // for the plane is rejected whole, not clipped: at y = 190 of 200 rows, a
                    // count of 16 exceeds the 10 left. The inner break leaves only the switch, so
                    // `broken` carries the stop outwards.
                    if (in.overrun() || count > h - y) {
                        broken = true;
                        break;
                    }
                    std::memcpy(plane + y, prev_plane + y, count);
                    y += count;
                    break;
                }
                case 0x01: {
                    n = in.u8();
                    const std::uint8_t v = in.u8();
                    const std::size_t count = std::size_t{n} + 1;
                    if (in.overrun() || count > h - y) {
                        broken = true;
                        break;
                    }
                    std::memset(plane + y, v, count);
                    y += count;
                    break;
                }
                case 0x02: {
                    n = in.u8();
                    const std::uint8_t a = in.u8();
                    const std::uint8_t b = in.u8();
                    // Counts pairs, not rows: n = 3 writes a, b four times over 8 rows.
                    const std::size_t pairs = std::size_t{n} + 1;
                    if (in.overrun() || pairs * 2 > h - y) {
                        broken = true;
                        break;
                    }
                    for (std::size_t i = 0; i < pairs; ++i) {
                        plane[y++] = a;
                        plane[y++] = b;
                    }
                    break;
                }
                case 0x03:
                case 0x04:
                case 0x05: {
                    // Commands 3, 4 and 5 name planes 0, 1 and 2. Command 4 in plane 3 copies
                    // plane 1 of this column; in plane 1 itself it copies the previous column's
                    // plane 1, since the source must lie below p.
                    const int source = c - 0x03;
                    n = in.u8();
                    const std::size_t count = std::size_t{n} + 1;
                    if (in.overrun() || count > h - y) {
                        broken = true;
                        break;
                    }
                    // A plane not yet decoded in this column is taken from the previous one.
                    const std::uint8_t* from = (source < p ? cur.data() : prev.data()) +
                                               static_cast<std::size_t>(source) * h;
                    for (std::size_t i = 0; i < count; ++i, ++y)
                        plane[y] = static_cast<std::uint8_t>(from[y] ^ mask);
                    mask = 0;
                    break;
                }
                case 0x06:
                    // Writes no row; it inverts the next plane copy, which may come in a later
                    // plane or column. A repeated 0x06 keeps the mask at 0xFF and does not toggle
                    // it back.
                    mask = 0xFF;
                    break;
                case 0x07: {
                    // The escape for storing a literal 0 to 7, which would otherwise read as a
                    // command. The loop condition already guarantees room for one row.
                    const std::uint8_t v = in.u8();
                    if (in.overrun()) {
                        broken = true;
                        break;
                    }
                    plane[y++] = v;
                    break;
                }
                default:
                    plane[y++] = c;
                    break;
                }
                if (broken)
                    break;
            }
        }
        // A broken column is still drawn, with zeros from the break on, but it is not counted in
        // the result.
        EmitColumn(cur.data(), h, col, stride, pixels.data());
        if (broken)
            return col;
        std::swap(cur, prev);
    }
    return columns;
}

DecodeStatus DecodeVsp(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info) {
    const auto header = ReadVspHeader(data);
    if (!header)
        return DecodeStatus::Refused;
    Bitmap picture;
    picture.reset(header->width, header->height, 8);
    // The 16 entries of 3 bytes take 48 bytes, from 0x0A up to 0x3A.
    ByteReader in(data, kPaletteOffset);
    for (int i = 0; i < 16; ++i) {
        // Stored blue, red, green; 4-bit values, a stray high nibble masked off.
        const auto b = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        // Each read moves the cursor, so the three stay separate statements in stored order.
        // Multiplying by 17 repeats the nibble: 0x8 becomes 0x88 and 0xF becomes 255.
        const auto r = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        const auto g = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        picture.palette[static_cast<std::size_t>(i)] = {r, g, b};
    }
    // Exact, as ReadVspHeader builds the width as a multiple of 8.
    const int cols = header->width / 8;
    const std::size_t decoded =
        DecodeVspPlanes(data.subspan(header->data_offset), cols, header->height, picture.pixels);
    out = std::move(picture);
    if (info != nullptr)
        *info = *header;
    return decoded == static_cast<std::size_t>(cols) ? DecodeStatus::Complete
                                                     : DecodeStatus::Damaged;
}

} // namespace tessaly
