/*
 * Writes an 8-bit `PM` file into one growing buffer. EncodePms makes its checks and gets an
 * indexed picture first, then fills a fixed block with header and palette, and last has the coded
 * pixels appended behind it.
 */
#include "picture/pms/PmsEncoder.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/IndexedPicture.h"
#include "picture/pms/Pms8Codec.h"

#include <fmt/format.h>

namespace tessaly {

// Belongs before PutPmsHeader, which casts the position to unsigned: -1 would be stored as
// 0xFFFFFFFF.
void CheckPmsPosition(const EncodeOptions& options) {
    if (options.x < 0 || options.y < 0)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the position ({}, {}) is negative; a PMS position is 0 or more",
                                options.x, options.y));
}

// Bytes 0x08-0x09, 0x0C-0x0F and 0x28-0x2F are not written, so they keep what the caller's buffer
// holds.
void PutPmsHeader(std::uint8_t* header, std::uint8_t depth, std::uint8_t alpha_depth,
                  std::uint16_t mask, const EncodeOptions& options, int width, int height,
                  std::uint32_t data_offset, std::uint32_t aux_offset) {
    header[0] = 'P';
    header[1] = 'M';
    put_u16(header + 0x02, 1); // version
    put_u16(header + 0x04, static_cast<std::uint16_t>(kPmsHeaderSize));
    header[0x06] = depth;
    header[0x07] = alpha_depth;
    put_u16(header + 0x0A, mask);
    put_u32(header + 0x10, static_cast<std::uint32_t>(options.x));
    put_u32(header + 0x14, static_cast<std::uint32_t>(options.y));
    put_u32(header + 0x18, static_cast<std::uint32_t>(width));
    put_u32(header + 0x1C, static_cast<std::uint32_t>(height));
    put_u32(header + 0x20, data_offset);
    put_u32(header + 0x24, aux_offset);
}

std::vector<std::uint8_t> EncodePms(const Bitmap& bitmap, const EncodeOptions& options) {
    CheckPictureSize(bitmap, kPmsMaxSide, "8-bit PMS");
    CheckPmsPosition(options);
    const Bitmap indexed = IndexedPicture(bitmap, 256, "8-bit PMS");

    constexpr std::uint32_t kPaletteOffset = kPmsHeaderSize;
    constexpr std::uint32_t kDataOffset = kPaletteOffset + 768;
    // The buffer ends exactly at the data offset, 48 + 768 = 816, because EncodePms8Pixels appends
    // and its first byte must land there. The zero fill also supplies the header bytes
    // PutPmsHeader skips.
    std::vector<std::uint8_t> out(kDataOffset, 0);
    PutPmsHeader(out.data(), 8, 0, options.mask.value_or(0xFFFF), options, indexed.width,
                 indexed.height, kDataOffset, kPaletteOffset);
    PutPmsPalette(&out[kPaletteOffset], indexed.palette);
    EncodePms8Pixels(indexed.pixels, indexed.width, indexed.height, out);
    return out;
}

} // namespace tessaly
