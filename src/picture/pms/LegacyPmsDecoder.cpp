/*
 * Decodes into a local bitmap that is moved to the caller only at the end, so a refused file
 * leaves `out` and `info` untouched.
 */
#include "picture/pms/LegacyPmsDecoder.h"

#include "picture/PictureSizeBound.h"
#include "picture/pms/Pms8Codec.h"

namespace tessaly {

DecodeStatus DecodeLegacyPms(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info) {
    const auto header = ReadLegacyPmsHeader(data);
    // Must come before `reset`, which sizes the pixels from the header's dimensions.
    if (!header || PictureSizeProblem(data, *header))
        return DecodeStatus::Refused;
    Bitmap picture;
    picture.reset(header->width, header->height, 8);
    picture.palette = ReadPmsPalette(data, header->aux_offset);
    const std::size_t decoded = DecodePms8Coding(data.subspan(header->data_offset), header->width,
                                                 header->height, picture.pixels);
    out = std::move(picture);
    if (info != nullptr)
        *info = *header;
    // Compares with `out` because `picture` has been moved from.
    return decoded == out.pixels.size() ? DecodeStatus::Complete : DecodeStatus::Damaged;
}

} // namespace tessaly
