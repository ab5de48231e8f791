/*
 * Picks a picture's decoder from a constant table of plug-ins and the formats each reads, and runs
 * it in-process. DecodeAsOwnPlugIn gets codec, header and row depth from OwnPlugInTakes, and that
 * depth selects decoding into rows or into a bitmap. OwnPlugInState turns a status and depth into
 * state bits.
 */
#include "pluginhost/InProcessPlugIn.h"

#include "pluginhost/SusiePlugin.h"

#include <array>

namespace tessaly {

namespace {

constexpr std::array<OwnPlugIn, 3> kOwnPlugIns = {kOwnVspPlugIn, kOwnPmsPlugIn, kOwnQntPlugIn};

} // namespace

std::span<const OwnPlugIn> OwnPlugIns() {
    return kOwnPlugIns;
}

// The comparison is exact, so "IFVSP.SPI" finds nothing. The result points into the constant table
// and stays valid.
const OwnPlugIn* OwnPlugInNamed(std::string_view file_name) {
    for (const OwnPlugIn& plugin : kOwnPlugIns)
        if (file_name == plugin.file_name)
            return &plugin;
    return nullptr;
}

std::optional<OwnPlugInPicture> OwnPlugInTakes(const OwnPlugIn& plugin,
                                               std::span<const std::uint8_t> data) {
    const PictureCodec* codec = DetectPictureCodec(data, plugin.formats);
    if (codec == nullptr)
        return std::nullopt;
    const std::optional<PictureInfo> header = codec->info(data);
    if (!header)
        return std::nullopt;
    OwnPlugInPicture picture{codec, *header, 0};
    // Depth 24 with alpha gives 32, and so does depth 16.
    if (codec->decode_rows != nullptr)
        picture.bits = header->depth == 24 && !header->has_alpha ? 24 : 32;
    return picture;
}

std::uint32_t OwnPlugInState(DecodeStatus status, int bits) {
    // The bits combine: Damaged at 32 bits sets both, Damaged at 24 only the first.
    std::uint32_t state = 0;
    if (status == DecodeStatus::Damaged)
        state |= TESSALY_PICTURE_DAMAGED;
    // The decoders' 32-bit pixels always carry the picture's alpha: 255 where it has none.
    if (bits == 32)
        state |= TESSALY_PICTURE_ALPHA;
    return state;
}

DecodeStatus DecodeAsOwnPlugIn(const OwnPlugIn& plugin, std::span<const std::uint8_t> data,
                               Bitmap& bitmap) {
    const std::optional<OwnPlugInPicture> picture = OwnPlugInTakes(plugin, data);
    if (!picture)
        return DecodeStatus::Refused;
    // Decoding into a local keeps the caller's bitmap untouched on refusal or an exception.
    Bitmap out;
    DecodeStatus status = DecodeStatus::Refused;
    if (picture->bits != 0) {
        // Top-down rows here where the plug-in writes bottom-up ones; the same bytes either way.
        out.reset(picture->header.width, picture->header.height, picture->bits);
        // Non-zero bits imply that decode_rows is set, so it needs no check here.
        status =
            picture->codec->decode_rows(data, picture->header, picture->bits, out.pixels.data(),
                                        static_cast<std::ptrdiff_t>(out.stride()));
    } else {
        PictureDecodeOptions options;
        options.formats = plugin.formats;
        status = picture->codec->decode(data, out, nullptr, options);
    }
    // An empty bitmap is refused whatever the status says.
    if (!Decoded(status) || out.empty())
        return DecodeStatus::Refused;
    bitmap = std::move(out);
    return status;
}

} // namespace tessaly
