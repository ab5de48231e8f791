#include "picture/PictureFile.h"

#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureDetect.h"
#include "picture/dib/BmpReader.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/png/PngFile.h"
#include "picture/vsp/VspEncoder.h"

#include <array>

namespace tessaly {

namespace {

struct FormatNames {
    PictureFormat format;
    const char* name;
    const char* extension;
};
constexpr std::array<FormatNames, 6> kFormats = {{
    {PictureFormat::Png, "png", ".PNG"},
    {PictureFormat::Bmp, "bmp", ".BMP"},
    {PictureFormat::Pms, "pms", ".PMS"},
    {PictureFormat::Pms16, "pms16", ".PMS"},
    {PictureFormat::LegacyPms, "pms-legacy", ".VSP"},
    {PictureFormat::Vsp, "vsp", ".VSP"},
}};

PictureFileInfo InfoOf(const PictureInfo& picture) {
    PictureFileInfo info;
    switch (picture.kind) {
    case PictureKind::Vsp:
        info.format = PictureFormat::Vsp;
        info.bank = picture.bank;
        break;
    case PictureKind::LegacyPms:
        info.format = PictureFormat::LegacyPms;
        info.mask = picture.mask;
        break;
    case PictureKind::Pms8:
        info.format = PictureFormat::Pms;
        info.mask = picture.mask;
        break;
    case PictureKind::Pms16:
        info.format = PictureFormat::Pms16;
        break;
    }
    info.width = picture.width;
    info.height = picture.height;
    info.x = picture.x;
    info.y = picture.y;
    info.depth = picture.depth;
    info.has_alpha = picture.has_alpha;
    return info;
}

PictureFileInfo InfoOf(const Bitmap& bitmap, PictureFormat format, int depth) {
    PictureFileInfo info;
    info.format = format;
    info.width = bitmap.width;
    info.height = bitmap.height;
    info.depth = depth;
    info.has_alpha = bitmap.bits == 32;
    return info;
}

} // namespace

const char* PictureFormatName(PictureFormat format) {
    for (const auto& f : kFormats)
        if (f.format == format)
            return f.name;
    return "?";
}

std::optional<PictureFormat> PictureFormatFromName(std::string_view name) {
    for (const auto& f : kFormats)
        if (name == f.name)
            return f.format;
    return std::nullopt;
}

const char* PictureFormatExtension(PictureFormat format) {
    for (const auto& f : kFormats)
        if (f.format == format)
            return f.extension;
    return "";
}

PictureFile ReadPictureFile(std::span<const std::uint8_t> data) {
    PictureFile file;
    if (IsPng(data)) {
        file.bitmap = ReadPng(data);
        file.info = InfoOf(file.bitmap, PictureFormat::Png, file.bitmap.bits);
        return file;
    }
    if (IsBmp(data)) {
        file.bitmap = ReadBmp(data);
        file.info = InfoOf(file.bitmap, PictureFormat::Bmp, file.bitmap.bits);
        return file;
    }
    PictureInfo picture;
    switch (DecodePicture(data, file.bitmap, &picture)) {
    case DecodeStatus::Refused:
        throw Error("not a picture of a known kind (PNG, BMP, PMS or VSP)");
    case DecodeStatus::Damaged:
        throw Error("the picture data is damaged or ends early");
    case DecodeStatus::Complete:
        break;
    }
    file.info = InfoOf(picture);
    return file;
}

PictureFileInfo ReadPictureFileInfo(std::span<const std::uint8_t> data) {
    if (IsPng(data) || IsBmp(data))
        return ReadPictureFile(data).info;
    const std::optional<PictureInfo> picture = DetectPicture(data);
    if (!picture)
        throw Error("not a picture of a known kind (PNG, BMP, PMS or VSP)");
    return InfoOf(*picture);
}

std::vector<std::uint8_t> WritePictureFile(const Bitmap& bitmap, PictureFormat format,
                                           const EncodeOptions& options) {
    switch (format) {
    case PictureFormat::Png:
        return PngFromBitmap(bitmap);
    case PictureFormat::Bmp: {
        std::vector<std::uint8_t> bmp = BmpFromBitmap(bitmap);
        if (bmp.empty())
            throw Error("an empty picture cannot be written as BMP");
        return bmp;
    }
    case PictureFormat::Pms:
        return EncodePms(bitmap, options);
    case PictureFormat::Pms16:
        return EncodePms16(bitmap, options);
    case PictureFormat::LegacyPms:
        return EncodeLegacyPms(bitmap, options);
    case PictureFormat::Vsp:
        return EncodeVsp(bitmap, options);
    }
    throw Error("unknown picture format");
}

} // namespace tessaly
