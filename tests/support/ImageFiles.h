#pragma once

#include "base/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tessaly::test {

// A picture as an outside reader (stb_image) decodes it: rows top-down, 4 bytes R, G, B, A.
struct RgbaImage {
    int width = 0;
    int height = 0;
    // Channels the file itself holds (3 for a BMP or PNG without alpha, 4 with it).
    int file_channels = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a PNG or BMP file or its bytes with stb_image; throws std::runtime_error, naming the
// file and stb's reason, when it cannot be read.
RgbaImage LoadImageRgba(const std::filesystem::path& path);
RgbaImage DecodeImageRgba(std::span<const std::uint8_t> bytes);
inline RgbaImage LoadPngRgba(const std::filesystem::path& path) {
    return LoadImageRgba(path);
}

// The frames of an animated GIF as stb_image composes them (each frame's disposal and
// transparency applied), each width × height pixels of R, G, B, A, with their delays.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> delays_ms;
};
GifFrames LoadGifFrames(const std::filesystem::path& path);

// The bitmap's pixels as R, G, B, A rows top-down: palettes looked up, alpha 255 unless the
// bitmap has 32 bits.
std::vector<std::uint8_t> BitmapRgba(const Bitmap& bitmap);

} // namespace tessaly::test
