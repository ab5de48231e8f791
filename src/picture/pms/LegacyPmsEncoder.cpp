/*
 * Checks that the picture fits the format, reduces it to palette indexes, fills a fixed 0x320-byte
 * head and hands that buffer to the pixel coder.
 */
#include "picture/pms/LegacyPmsEncoder.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/IndexedPicture.h"
#include "picture/pms/Pms8Codec.h"

#include <fmt/format.h>

namespace tessaly {

std::vector<std::uint8_t> EncodeLegacyPms(const Bitmap& bitmap, const EncodeOptions& options) {
    constexpr int kScreenWidth = 640;
    constexpr int kScreenHeight = 480;
    CheckPictureSize(bitmap, 16384, "legacy PMS");
    // The right and bottom edges may touch the screen's limits: at x = 600 a width of 40 fits, 41
    // does not.
    if (options.x < 0 || options.y < 0 || options.x + bitmap.width > kScreenWidth ||
        options.y + bitmap.height > kScreenHeight)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the box of {} x {} pixels at ({}, {}) lies outside the 640 x 480 "
                                "screen a legacy PMS picture addresses",
                                bitmap.width, bitmap.height, options.x, options.y));
    const Bitmap indexed = IndexedPicture(bitmap, 256, "legacy PMS");

    constexpr std::size_t kPaletteOffset = 0x20;
    constexpr std::size_t kDataOffset = 0x320;
    // Header bytes not set below, 0x0C to 0x1F, stay 0. The 768 palette bytes from 0x20 end
    // exactly at 0x320.
    std::vector<std::uint8_t> out(kDataOffset, 0);
    put_u16(&out[0x00], static_cast<std::uint16_t>(options.x));
    put_u16(&out[0x02], static_cast<std::uint16_t>(options.y));
    // The box stores its last column and row, hence the - 1: x = 100 with width 50 gives 149.
    put_u16(&out[0x04], static_cast<std::uint16_t>(options.x + indexed.width - 1));
    put_u16(&out[0x06], static_cast<std::uint16_t>(options.y + indexed.height - 1));
    put_u16(&out[0x08], 1); // 256 colours
    put_u16(&out[0x0A], options.mask.value_or(0));
    PutPmsPalette(&out[kPaletteOffset], indexed.palette);
    EncodePms8Pixels(indexed.pixels, indexed.width, indexed.height, out);
    return out;
}

} // namespace tessaly
