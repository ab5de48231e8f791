/*
 * Turns picture files, picture bytes and `Bitmap` objects into plain R, G, B, A vectors that can
 * be compared byte for byte. Files and bytes are decoded by stb_image, whose implementation is
 * compiled into this source; its buffers are copied and freed before a result is returned. Bitmaps
 * are converted here without it.
 */
#include "support/ImageFiles.h"

#include "support/TestData.h"

#include <stdexcept>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

namespace tessaly::test {

namespace {

RgbaImage Decode(std::span<const std::uint8_t> bytes, const std::string& what) {
    int width = 0, height = 0, channels = 0;
    // The final 4 makes stb_image deliver four channels whatever the file holds, while `channels`
    // still receives the file's own number.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 4);
    if (!pixels)
        throw std::runtime_error(what + ": stb_image cannot read it: " + stbi_failure_reason());
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.file_channels = channels;
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

} // namespace

GifFrames LoadGifFrames(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    // stb_image allocates this array as well as the pixels, so both are freed below.
    int* delays = nullptr;
    int width = 0, height = 0, count = 0, channels = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                &delays, &width, &height, &count, &channels, 4);
    if (!pixels)
        throw std::runtime_error(path.string() +
                                 ": stb_image cannot read it: " + stbi_failure_reason());
    GifFrames gif;
    gif.width = width;
    gif.height = height;
    // The frames lie one after another in a single buffer. At 2 × 3 pixels each takes 24 bytes,
    // and frame 1 covers bytes 24 to 47.
    const std::size_t frame_size = static_cast<std::size_t>(width) * height * 4;
    for (int k = 0; k < count; ++k) {
        gif.frames.emplace_back(pixels + frame_size * k, pixels + frame_size * (k + 1));
        gif.delays_ms.push_back(delays != nullptr ? delays[k] : 0);
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return gif;
}

RgbaImage LoadImageRgba(const std::filesystem::path& path) {
    // The span refers to a temporary vector that lives until `Decode` has returned its own copy of
    // the pixels.
    return Decode(ReadFileBytes(path), path.string());
}

RgbaImage DecodeImageRgba(std::span<const std::uint8_t> bytes) {
    return Decode(bytes, "picture in memory");
}

std::vector<std::uint8_t> BitmapRgba(const Bitmap& bitmap) {
    std::vector<std::uint8_t> out;
    if (bitmap.empty())
        return out;
    out.reserve(static_cast<std::size_t>(bitmap.width) * bitmap.height * 4);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            // Pixels of 24 and 32 bits are read as B, G, R, so the bytes 10 20 30 come out as 30
            // 20 10 255. Any depth other than 8 or 24 is taken as four bytes a pixel.
            switch (bitmap.bits) {
            case 8: {
                const PaletteEntry& c = bitmap.palette[p[x]];
                out.insert(out.end(), {c.r, c.g, c.b, 255});
                break;
            }
            case 24:
                out.insert(out.end(), {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255});
                break;
            default:
                out.insert(out.end(), {p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]});
                break;
            }
        }
    }
    return out;
}

} // namespace tessaly::test
