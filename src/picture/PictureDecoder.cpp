/*
 * Finds the codec that recognises the data among the allowed formats and hands it the decoding, or
 * refuses when none does.
 */
#include "picture/PictureDecoder.h"

namespace tessaly {

DecodeStatus DecodePicture(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info,
                           const PictureDecodeOptions& options) {
    const PictureCodec* codec = DetectPictureCodec(data, options.formats);
    return codec != nullptr ? codec->decode(data, out, info, options) : DecodeStatus::Refused;
}

} // namespace tessaly
