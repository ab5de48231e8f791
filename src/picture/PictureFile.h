#pragma once

#include "base/Bitmap.h"
#include "picture/EncodeOptions.h"
#include "picture/PictureInfo.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

struct PictureFile {
    Bitmap bitmap;
    PictureInfo info;
};

// Reads a loose picture file image of any format of the picture-format table. Throws
// tessaly::Error with the reason when it is none of them, or when its data is damaged or ends
// early.
PictureFile ReadPictureFile(std::span<const std::uint8_t> data);
// The same facts without decoding the pixels where the header tells them.
PictureInfo ReadPictureFileInfo(std::span<const std::uint8_t> data);

// The file image of the bitmap in the format; throws tessaly::Error saying why it does not fit.
std::vector<std::uint8_t> WritePictureFile(const Bitmap& bitmap, PictureFormat format,
                                           const EncodeOptions& options = {});

} // namespace tessaly
