/*
 * Prepares bitmaps for the picture encoders: it checks depth and size, reads a pixel's colour at
 * either kind of depth, and turns truecolour pixels into palette indexes without losing a colour.
 * ColourAt and IndexedPicture do no bounds checks of their own, so CheckPictureSize belongs before
 * them. Unsuitable pictures are refused by throwing.
 */
#include "picture/IndexedPicture.h"

#include "base/Error.h"

#include <fmt/format.h>
#include <unordered_map>

namespace tessaly {

PixelColour ColourAt(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.row(y) + static_cast<std::size_t>(x) * bitmap.bytes_per_pixel();
    if (bitmap.bits == 8) {
        const PaletteEntry& e = bitmap.palette[*p];
        return {e.r, e.g, e.b, 255};
    }
    // Truecolour pixels lie in memory as B, G, R, so red is at p[2]. p[3] is read only at 32 bits;
    // at 24 it would belong to the next pixel.
    return {p[2], p[1], p[0], bitmap.bits == 32 ? p[3] : std::uint8_t{255}};
}

void CheckPictureSize(const Bitmap& bitmap, int max_side, std::string_view format) {
    if (bitmap.bits != 8 && bitmap.bits != 24 && bitmap.bits != 32)
        throw Error(
            ErrorKind::CannotConvert,
            fmt::format("a {} picture is made from an 8-, 24- or 32-bit picture, not {} bits",
                        format, bitmap.bits));
    if (bitmap.width < 1 || bitmap.height < 1 || bitmap.width > max_side ||
        bitmap.height > max_side)
        throw Error(ErrorKind::PictureTooLarge,
                    fmt::format("the picture is {} x {} pixels; a {} picture is 1 to {} pixels "
                                "on each side",
                                bitmap.width, bitmap.height, format, max_side))
            .WithNumbers(bitmap.width, bitmap.height);
    // Later reads go by width and height alone, so the buffer must hold every row they imply.
    if (bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        throw Error("the picture holds fewer pixels than its size says");
}

Bitmap IndexedPicture(const Bitmap& bitmap, int max_colours, std::string_view format) {
    // The palette and indexes stay as they are, and `max_colours` is not applied to them.
    if (bitmap.bits == 8)
        return bitmap;
    Bitmap out;
    out.reset(bitmap.width, bitmap.height, 8);
    std::unordered_map<std::uint32_t, std::uint8_t> index_of;
    int count = 0;
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            const PixelColour c = ColourAt(bitmap, x, y);
            if (c.a != 255)
                throw Error(ErrorKind::CannotConvert,
                            fmt::format("pixel ({}, {}) is not fully opaque (alpha {}); a {} "
                                        "picture has no transparency",
                                        x, y, c.a, format));
            // Red 0x12, green 0x34 and blue 0x56 give 0x123456; alpha can be left out because it
            // is 255 here.
            const std::uint32_t key = (std::uint32_t{c.r} << 16) | (c.g << 8) | c.b;
            auto [it, added] = index_of.try_emplace(key, static_cast<std::uint8_t>(count));
            if (added) {
                // Exactly `max_colours` colours pass and the next new one throws. With a limit of
                // 256 the cast above would wrap that one to index 0, but it is never used.
                if (count == max_colours)
                    throw Error(ErrorKind::TooManyColours,
                                fmt::format("the picture has more than {} colours, the most a {} "
                                            "picture holds",
                                            max_colours, format))
                        .WithNumbers(max_colours, 0);
                out.palette[static_cast<std::size_t>(count)] = {c.r, c.g, c.b};
                ++count;
            }
            dst[x] = it->second;
        }
    }
    return out;
}

} // namespace tessaly
