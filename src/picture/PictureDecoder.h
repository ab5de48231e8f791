#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/PictureFormat.h"
#include "picture/PictureInfo.h"

#include <cstdint>
#include <span>

namespace tessaly {

// The largest picture file read whole into memory: far above anything these formats hold
// (16384 x 16384 pixels at 32 bits is 1 GiB unpacked).
constexpr std::int64_t kMaxPictureFileSize = std::int64_t{1} << 30;

// Recognises the picture among the options' formats (by default those of the games' archives)
// and decodes it with its format's decoder; Refused when no format takes it. A VSP whose planes
// break off is tried as a legacy PMS when its header also reads as one, and taken as that when
// it decodes in full.
DecodeStatus DecodePicture(std::span<const std::uint8_t> data, Bitmap& out,
                           PictureInfo* info = nullptr, const PictureDecodeOptions& options = {});

} // namespace tessaly
