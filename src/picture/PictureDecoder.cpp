#include "picture/PictureDecoder.h"

#include "picture/pms/LegacyPmsDecoder.h"
#include "picture/pms/PmsDecoder.h"
#include "picture/vsp/VspDecoder.h"

namespace tessaly {

DecodeStatus DecodePicture(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info,
                           const PictureDecodeOptions& options) {
    const auto detected = DetectPicture(data);
    if (!detected)
        return DecodeStatus::Refused;
    switch (detected->kind) {
    case PictureKind::Pms8:
    case PictureKind::Pms16:
        return DecodePms(data, out, info, options.truecolour_bits);
    case PictureKind::LegacyPms:
        return options.vsp_family ? DecodeLegacyPms(data, out, info) : DecodeStatus::Refused;
    case PictureKind::Vsp:
        break;
    }
    if (!options.vsp_family)
        return DecodeStatus::Refused;
    Bitmap vsp;
    PictureInfo vsp_info;
    const DecodeStatus status = DecodeVsp(data, vsp, &vsp_info);
    if (status == DecodeStatus::Damaged) {
        // Some legacy PMS files have 0 where the 256-colour flag belongs.
        Bitmap legacy;
        PictureInfo legacy_info;
        if (DecodeLegacyPms(data, legacy, &legacy_info) == DecodeStatus::Complete) {
            out = std::move(legacy);
            if (info != nullptr)
                *info = legacy_info;
            return DecodeStatus::Complete;
        }
    }
    out = std::move(vsp);
    if (info != nullptr)
        *info = vsp_info;
    return status;
}

} // namespace tessaly
