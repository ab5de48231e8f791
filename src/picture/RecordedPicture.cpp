/*
 * Records what a game picture's header and palette say, and later encodes an edited bitmap with
 * those values in the same format. Reading detects the format, decodes the whole picture and
 * copies the fields out. Writing turns them back into encoder options, maps colours to the
 * recorded palette where the format has one, and restores two `PM` header bytes in the finished
 * file image. The RecordedPicture is the only link between the two halves, as no state is kept
 * between calls.
 */
#include "picture/RecordedPicture.h"

#include "base/Error.h"
#include "picture/IndexedPicture.h"
#include "picture/PictureFormat.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/qnt/QntEncoder.h"
#include "picture/vsp/VspEncoder.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace tessaly {
namespace {

// The `PM` header's alpha depth and transparent index bytes.
constexpr std::size_t kPmsAlphaDepthField = 0x07;
constexpr std::size_t kPmsTransparentField = 0x08;

// A decoded bitmap's palette array is longer than a VSP's. Recording more than 16 entries would
// let a colour map to an index that 4 bit planes cannot hold.
constexpr std::size_t kVspPaletteSize = 16;

struct KindName {
    PictureFormat format;
    const char* name;
};
// PNG and BMP have no row, so looking up their names gives the empty string, and no manifest word
// leads to them.
constexpr std::array<KindName, 5> kKindNames = {{
    {PictureFormat::Pms, "pms8"},
    {PictureFormat::Pms16, "pms16"},
    {PictureFormat::LegacyPms, "legacy-pms"},
    {PictureFormat::Vsp, "vsp"},
    {PictureFormat::Qnt, "qnt"},
}};

bool IsPaletted(PictureFormat format) {
    return format == PictureFormat::Pms || format == PictureFormat::LegacyPms ||
           format == PictureFormat::Vsp;
}

// Packs the colour as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000. Alpha is dropped, and callers
// that care must test it themselves.
std::uint32_t Rgb(PixelColour c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// The picture as indexes into the recorded palette: each pixel's exact colour becomes the first
// index that holds it. A colour that no index holds refuses the picture, with the count of such
// pixels and the first of them.
Bitmap MappedToPalette(const Bitmap& bitmap, const std::vector<PaletteEntry>& palette) {
    // The first index of each colour: a sorted table looked up per pixel, built once.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> first;
    first.reserve(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t rgb = Rgb({palette[i].r, palette[i].g, palette[i].b, 255});
        // The index must fit a byte, which holds for palettes of up to 256 entries.
        first.emplace_back(rgb, static_cast<std::uint8_t>(i));
    }
    // Stability keeps equal colours in index order. With black at 0 and 7 the table holds (0, 0)
    // before (0, 7), so the search below lands on index 0.
    std::stable_sort(first.begin(), first.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Bitmap indexed;
    indexed.reset(bitmap.width, bitmap.height, 8);
    for (std::size_t i = 0; i < palette.size(); ++i)
        indexed.palette[i] = palette[i];
    std::uint64_t missing = 0;
    int first_x = 0, first_y = 0;
    PixelColour first_colour;
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* out = indexed.row(y);
        for (int x = 0; x < bitmap.width; ++x) {
            const PixelColour c = ColourAt(bitmap, x, y);
            const std::uint32_t rgb = Rgb(c);
            const auto found = std::lower_bound(
                first.begin(), first.end(), rgb,
                [](const auto& entry, std::uint32_t value) { return entry.first < value; });
            // The search gives the first entry not below the colour, which for an absent colour is
            // the next larger one or the end. Hence the test for the end, then for equality. A
            // translucent pixel counts as missing even when its RGB is in the palette.
            if (c.a != 255 || found == first.end() || found->first != rgb) {
                // Only the first miss is remembered, in reading order. The scan goes on so that
                // the message can give the full count.
                if (missing++ == 0) {
                    first_x = x;
                    first_y = y;
                    first_colour = c;
                }
                continue;
            }
            out[x] = found->second;
        }
    }
    if (missing > 0)
        throw Error(
            ErrorKind::CannotConvert,
            fmt::format(
                "{} {} a colour that the recorded palette does not hold (the first at {},{}: "
                "#{:02X}{:02X}{:02X}{}); nothing is quantised: use the palette's colours, or save "
                "the picture as an indexed PNG",
                missing, missing == 1 ? "pixel has" : "pixels have", first_x, first_y,
                first_colour.r, first_colour.g, first_colour.b,
                first_colour.a != 255 ? fmt::format(" with alpha {}", first_colour.a) : ""));
    return indexed;
}

} // namespace

const char* RecordedKindName(PictureFormat format) {
    for (const KindName& kind : kKindNames)
        if (kind.format == format)
            return kind.name;
    return "";
}

std::optional<PictureFormat> RecordedKindNamed(std::string_view name) {
    for (const KindName& kind : kKindNames)
        if (name == kind.name)
            return kind.format;
    return std::nullopt;
}

std::optional<RecordedPicture> RecordPicture(std::span<const std::uint8_t> data) {
    const PictureCodec* codec = DetectPictureCodec(data, ArchivePictureFormats());
    if (codec == nullptr)
        return std::nullopt;
    // Decoded rather than only read, as a legacy PMS may also read as a VSP header: the decoder
    // tells which it is, and gives the palette.
    Bitmap bitmap;
    PictureInfo info;
    if (!Decoded(codec->decode(data, bitmap, &info, {})))
        return std::nullopt;
    RecordedPicture recorded;
    // Taken from the decoder's answer and not from the detected row, since the two may differ for
    // a legacy PMS.
    recorded.format = info.format;
    recorded.x = info.x;
    recorded.y = info.y;
    recorded.width = info.width;
    recorded.height = info.height;
    recorded.bank = info.bank;
    recorded.mask = info.mask;
    recorded.version = info.version;
    recorded.has_alpha = info.has_alpha;
    // PictureInfo has no fields for these bytes, so they come straight from the file. Other
    // formats have no `PM` header, and the same offsets would mean something else there. The
    // decoding must come first, as the reads rely on a header it has accepted.
    if (info.format == PictureFormat::Pms || info.format == PictureFormat::Pms16) {
        recorded.alpha_depth = data[kPmsAlphaDepthField];
        recorded.transparent = data[kPmsTransparentField];
    }
    // Without an 8-bit bitmap the palette stays empty, and EncodeRecorded later refuses such a
    // record.
    if (IsPaletted(info.format) && bitmap.bits == 8) {
        const std::size_t count =
            info.format == PictureFormat::Vsp ? kVspPaletteSize : bitmap.palette.size();
        recorded.palette.assign(bitmap.palette.begin(),
                                bitmap.palette.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return recorded;
}

std::vector<std::uint8_t> EncodeRecorded(const Bitmap& bitmap, bool keep_indexes,
                                         const RecordedPicture& recorded) {
    EncodeOptions options;
    options.x = recorded.x;
    options.y = recorded.y;
    options.bank = recorded.bank.value_or(0);
    options.mask = recorded.mask;
    // The recorded file decides whether an alpha plane is asked for, not the edited bitmap.
    options.alpha = recorded.has_alpha ? AlphaPlane::kAlways : AlphaPlane::kNever;

    if (IsPaletted(recorded.format)) {
        // Tested before `keep_indexes` matters, so a record without a palette is refused even when
        // the bitmap would bring its own.
        if (recorded.palette.empty())
            throw Error(ErrorKind::CannotConvert, "no palette is recorded for this picture");
        // A bitmap that is not 8-bit has no indexes to keep, so it is mapped by colour even with
        // `keep_indexes` set.
        const Bitmap indexed =
            keep_indexes && bitmap.bits == 8 ? bitmap : MappedToPalette(bitmap, recorded.palette);
        switch (recorded.format) {
        case PictureFormat::Pms: {
            std::vector<std::uint8_t> out = EncodePms(indexed, options);
            // The options above do not carry these two bytes, so they are written over whatever
            // the encoder put there.
            out[kPmsAlphaDepthField] = recorded.alpha_depth;
            out[kPmsTransparentField] = recorded.transparent;
            return out;
        }
        case PictureFormat::LegacyPms:
            return EncodeLegacyPms(indexed, options);
        // Only a VSP gets here, as IsPaletted admits three formats and the other two have their
        // own cases.
        default:
            return EncodeVsp(indexed, options);
        }
    }
    if (recorded.format == PictureFormat::Pms16) {
        std::vector<std::uint8_t> out = EncodePms16(bitmap, options);
        out[kPmsAlphaDepthField] = recorded.alpha_depth;
        out[kPmsTransparentField] = recorded.transparent;
        return out;
    }
    if (recorded.format == PictureFormat::Qnt)
        return EncodeQnt(bitmap, options);
    throw Error(ErrorKind::CannotConvert, fmt::format("{} is no kind a picture is written back to",
                                                      RecordedKindName(recorded.format)));
}

} // namespace tessaly
