#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessaly {

// The picture file formats read and written as loose files.
enum class PictureFormat { Png, Bmp, Pms, Pms16, LegacyPms, Vsp };

// "png", "bmp", "pms", "pms16", "pms-legacy", "vsp": the names the command line uses.
const char* PictureFormatName(PictureFormat format);
std::optional<PictureFormat> PictureFormatFromName(std::string_view name);
// The file name extension of the format: ".PNG", ".BMP", ".PMS" (8 and 16 bits), ".VSP" (VSP
// and the legacy PMS, which live under VSP names).
const char* PictureFormatExtension(PictureFormat format);

// What a picture file says about itself.
struct PictureFileInfo {
    PictureFormat format = PictureFormat::Png;
    int width = 0;
    int height = 0;
    int x = 0; // display position in pixels; 0 for PNG and BMP
    int y = 0;
    int depth = 0;                     // bits per pixel as stored: 4 (VSP), 8, 16, 24 or 32
    std::optional<int> bank;           // VSP
    std::optional<std::uint16_t> mask; // 8-bit and legacy PMS, raw
    bool has_alpha = false;
};

struct PictureFile {
    Bitmap bitmap;
    PictureFileInfo info;
};

// Reads a PNG, BMP, PMS (8 or 16 bits, legacy) or VSP file image. Throws tessaly::Error with
// the reason when it is none of them, or when its data is damaged or ends early.
PictureFile ReadPictureFile(std::span<const std::uint8_t> data);
// The same facts without decoding the pixels of the game formats.
PictureFileInfo ReadPictureFileInfo(std::span<const std::uint8_t> data);

// The file image of the bitmap in the format; throws tessaly::Error saying why it does not fit.
std::vector<std::uint8_t> WritePictureFile(const Bitmap& bitmap, PictureFormat format,
                                           const EncodeOptions& options = {});

} // namespace tessaly
