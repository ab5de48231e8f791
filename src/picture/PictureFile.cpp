/*
 * Reads and writes whole picture files for callers that expect exceptions rather than statuses.
 * The codec table does the detecting, decoding and encoding; reading lets the data choose the
 * codec, while writing uses the one the caller names.
 */
#include "picture/PictureFile.h"

#include "base/Error.h"
#include "picture/PictureFormat.h"

#include <fmt/format.h>

namespace tessaly {

namespace {

Error NotAPicture() {
    return Error(ErrorKind::NotAPicture,
                 fmt::format("not a picture of a known kind ({})", PictureKindList(" or ")));
}

const PictureCodec& DetectedCodec(std::span<const std::uint8_t> data) {
    const PictureCodec* codec = DetectPictureCodec(data);
    if (codec == nullptr)
        throw NotAPicture();
    return *codec;
}

} // namespace

PictureFile ReadPictureFile(std::span<const std::uint8_t> data) {
    const PictureCodec& codec = DetectedCodec(data);
    PictureFile file;
    switch (codec.decode(data, file.bitmap, &file.info, {})) {
    case DecodeStatus::Refused:
        // The header tells the reason where it has one (a size too large for the data).
        codec.info(data);
        // Reached when the header reader throws nothing; its result is dropped because only its
        // exception matters here.
        throw NotAPicture();
    case DecodeStatus::Damaged:
        // The partly decoded bitmap is discarded, so callers get a complete picture or an
        // exception.
        throw Error(ErrorKind::PictureDamaged, "the picture data is damaged or ends early");
    case DecodeStatus::Complete:
        break;
    }
    return file;
}

PictureInfo ReadPictureFileInfo(std::span<const std::uint8_t> data) {
    const std::optional<PictureInfo> info = DetectedCodec(data).info(data);
    // Detection alone does not ensure a header: the `PM` test leaves sizes and offsets unchecked.
    if (!info)
        throw NotAPicture();
    return *info;
}

std::vector<std::uint8_t> WritePictureFile(const Bitmap& bitmap, PictureFormat format,
                                           const EncodeOptions& options) {
    return CodecOf(format).encode(bitmap, options);
}

} // namespace tessaly
