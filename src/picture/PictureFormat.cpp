#include "picture/PictureFormat.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/PictureDetect.h"
#include "picture/PictureSizeBound.h"
#include "picture/dib/BmpReader.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/LegacyPmsDecoder.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsDecoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/png/PngFile.h"
#include "picture/qnt/QntDecoder.h"
#include "picture/qnt/QntEncoder.h"
#include "picture/vsp/VspDecoder.h"
#include "picture/vsp/VspEncoder.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace tessaly {

namespace {

using Bytes = std::span<const std::uint8_t>;

// PNG and BMP: the header says little more than the decoded picture, so both come from
// decoding.
PictureInfo InfoOfBitmap(const Bitmap& bitmap, PictureFormat format) {
    PictureInfo info;
    info.format = format;
    info.width = bitmap.width;
    info.height = bitmap.height;
    info.depth = bitmap.bits;
    info.has_alpha = bitmap.bits == 32;
    return info;
}

// The bits per pixel of a PNG as its IHDR chunk stores them (a 16-colour picture is written at
// 4): the bit depth at byte 24 times the channels of the colour type at byte 25.
int PngStoredDepth(Bytes data) {
    ByteReader header(data, 24);
    std::uint8_t depth = 0, colour_type = 0;
    if (!header.try_u8(depth) || !header.try_u8(colour_type))
        return 0;
    switch (colour_type) {
    case 0: // grey
    case 3: // palette indexes
        return depth;
    case 2: // RGB
        return 3 * depth;
    case 4: // grey and alpha
        return 2 * depth;
    case 6: // RGBA
        return 4 * depth;
    default:
        return 0;
    }
}

// A PNG keeps its position in the oFFs chunk.
Bitmap ReadPngFile(Bytes data, PictureInfo& info) {
    PngOffset offset;
    Bitmap bitmap = ReadPng(data, &offset);
    info = InfoOfBitmap(bitmap, PictureFormat::Png);
    if (const int stored = PngStoredDepth(data); stored > 0)
        info.depth = stored;
    info.x = offset.x;
    info.y = offset.y;
    return bitmap;
}

Bitmap ReadBmpFile(Bytes data, PictureInfo& info) {
    Bitmap bitmap = ReadBmp(data);
    info = InfoOfBitmap(bitmap, PictureFormat::Bmp);
    return bitmap;
}

template <Bitmap (*Read)(Bytes, PictureInfo&)>
DecodeStatus DecodeWhole(Bytes data, Bitmap& out, PictureInfo* info, const PictureDecodeOptions&) {
    PictureInfo read;
    out = Read(data, read);
    if (info != nullptr)
        *info = read;
    return DecodeStatus::Complete;
}

template <Bitmap (*Read)(Bytes, PictureInfo&)> std::optional<PictureInfo> InfoOfWhole(Bytes data) {
    PictureInfo read;
    Read(data, read);
    return read;
}

std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap, const EncodeOptions& options) {
    return PngFromBitmap(bitmap, {options.x, options.y});
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap, const EncodeOptions&) {
    std::vector<std::uint8_t> bmp = BmpFromBitmap(bitmap);
    if (bmp.empty())
        throw Error(ErrorKind::CannotConvert, "an empty picture cannot be written as BMP");
    return bmp;
}

DecodeStatus DecodePmsFile(Bytes data, Bitmap& out, PictureInfo* info,
                           const PictureDecodeOptions& options) {
    return DecodePms(data, out, info, options.truecolour_bits);
}

DecodeStatus DecodeLegacyPmsFile(Bytes data, Bitmap& out, PictureInfo* info,
                                 const PictureDecodeOptions&) {
    return DecodeLegacyPms(data, out, info);
}

// Some legacy PMS files have 0 where the 256-colour flag belongs, so they read as VSP headers
// too. A VSP whose planes break off is tried as a legacy PMS, and taken as that when it decodes
// in full (and the legacy PMS is one of the formats taken).
DecodeStatus DecodeVspOrLegacyPms(Bytes data, Bitmap& out, PictureInfo* info,
                                  const PictureDecodeOptions& options) {
    Bitmap vsp;
    PictureInfo vsp_info;
    const DecodeStatus status = DecodeVsp(data, vsp, &vsp_info);
    if (status == DecodeStatus::Refused)
        return status;
    if (status == DecodeStatus::Damaged && options.formats.Contains(PictureFormat::LegacyPms)) {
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

// The QNT reader throws its reason; a row of a game format refuses instead, but for a picture
// larger than its data could give: the header reader passes that on, as the other game formats'
// header readers do (CheckedHeader), while the decoders refuse it by their result.
enum class SizeRefusal { Throw, Refuse };

std::optional<QntInfo> QntHeader(Bytes data, SizeRefusal too_large = SizeRefusal::Refuse) {
    try {
        return ReadQntInfo(data);
    } catch (const PictureTooLarge&) {
        if (too_large == SizeRefusal::Throw)
            throw;
        return std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
}

PictureInfo InfoOfQnt(const QntInfo& qnt) {
    PictureInfo info;
    info.format = PictureFormat::Qnt;
    info.x = qnt.x;
    info.y = qnt.y;
    info.width = qnt.width;
    info.height = qnt.height;
    info.depth = 24;
    info.has_alpha = qnt.has_alpha();
    info.version = qnt.version;
    info.data_offset = qnt.header_length;
    info.aux_offset = qnt.has_alpha() ? qnt.header_length + qnt.pixel_size : 0;
    return info;
}

std::optional<PictureInfo> ReadQntHeader(Bytes data) {
    const std::optional<QntInfo> qnt = QntHeader(data, SizeRefusal::Throw);
    return qnt ? std::optional<PictureInfo>(InfoOfQnt(*qnt)) : std::nullopt;
}

// A picture with alpha has the options' truecolour bits (24 drops the alpha, as for the 16-bit
// PMS); an opaque one has 24.
DecodeStatus DecodeQntFile(Bytes data, Bitmap& out, PictureInfo* info,
                           const PictureDecodeOptions& options) {
    const std::optional<QntInfo> header = QntHeader(data);
    if (!header)
        return DecodeStatus::Refused;
    const int bits = header->has_alpha() && options.truecolour_bits == 32 ? 32 : 24;
    Bitmap picture;
    picture.reset(header->width, header->height, bits);
    const DecodeStatus status = DecodeQntRows(data, *header, bits, picture.pixels.data(),
                                              static_cast<std::ptrdiff_t>(picture.stride()));
    out = std::move(picture);
    if (info != nullptr)
        *info = InfoOfQnt(*header);
    return status;
}

// The header is read again from the data: the rows need the block sizes, which PictureInfo
// does not keep. It was read once already, so it is not refused now.
DecodeStatus DecodeQntFileRows(Bytes data, const PictureInfo&, int truecolour_bits,
                               std::uint8_t* top, std::ptrdiff_t stride) {
    const std::optional<QntInfo> header = QntHeader(data);
    if (!header)
        return DecodeStatus::Refused;
    return DecodeQntRows(data, *header, truecolour_bits, top, stride);
}

// A game format's header, refused as its decoder refuses it: a picture larger than its data
// could give throws tessaly::Error saying so.
template <std::optional<PictureInfo> (*Read)(Bytes)>
std::optional<PictureInfo> CheckedHeader(Bytes data) {
    std::optional<PictureInfo> header = Read(data);
    if (header)
        CheckPictureSize(data, *header);
    return header;
}

bool IsPms8(Bytes data) {
    return IsPmsOfDepth(data, 8);
}

bool IsPms16(Bytes data) {
    return IsPmsOfDepth(data, 16);
}

constexpr std::array<PictureCodec, 7> kCodecs = {{
    {.format = PictureFormat::Png,
     .name = "png",
     .extension = ".PNG",
     .kind = "PNG",
     .detect = IsPng,
     .decode = DecodeWhole<ReadPngFile>,
     .encode = EncodePng,
     .info = InfoOfWhole<ReadPngFile>,
     .has_position = true},
    {.format = PictureFormat::Bmp,
     .name = "bmp",
     .extension = ".BMP",
     .kind = "BMP",
     .detect = IsBmp,
     .decode = DecodeWhole<ReadBmpFile>,
     .encode = EncodeBmp,
     .info = InfoOfWhole<ReadBmpFile>},
    {.format = PictureFormat::Pms,
     .name = "pms",
     .extension = ".PMS",
     .kind = "PMS",
     .note = "8-bit",
     .detect = IsPms8,
     .decode = DecodePmsFile,
     .encode = EncodePms,
     .info = CheckedHeader<ReadPmsHeader>,
     .in_archives = true,
     .has_position = true,
     .mask = PaletteMask::kSetLoads},
    {.format = PictureFormat::Pms16,
     .name = "pms16",
     .extension = ".PMS",
     .kind = "PMS",
     .detect = IsPms16,
     .decode = DecodePmsFile,
     .encode = EncodePms16,
     .info = CheckedHeader<ReadPmsHeader>,
     .decode_rows = DecodePms16Rows,
     .in_archives = true,
     .has_position = true,
     .mask = PaletteMask::kSetLoads},
    // Legacy PMS files live under VSP names.
    {.format = PictureFormat::LegacyPms,
     .name = "pms-legacy",
     .extension = ".VSP",
     .kind = "PMS",
     .detect = IsLegacyPms,
     .decode = DecodeLegacyPmsFile,
     .encode = EncodeLegacyPms,
     .info = CheckedHeader<ReadLegacyPmsHeader>,
     .in_archives = true,
     .has_position = true,
     .mask = PaletteMask::kSetSkips},
    {.format = PictureFormat::Vsp,
     .name = "vsp",
     .extension = ".VSP",
     .kind = "VSP",
     .detect = IsVsp,
     .decode = DecodeVspOrLegacyPms,
     .encode = EncodeVsp,
     .info = CheckedHeader<ReadVspHeader>,
     .in_archives = true,
     .has_position = true,
     .has_bank = true},
    {.format = PictureFormat::Qnt,
     .name = "qnt",
     .extension = ".QNT",
     .kind = "QNT",
     .detect = IsQnt,
     .decode = DecodeQntFile,
     .encode = EncodeQnt,
     .info = ReadQntHeader,
     .decode_rows = DecodeQntFileRows,
     .in_archives = true,
     .has_position = true},
}};

constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < kCodecs.size(); ++i)
        if (static_cast<std::size_t>(kCodecs[i].format) != i)
            return false;
    return true;
}
static_assert(RowsInEnumOrder(), "CodecOf indexes the table by the format");

constexpr PictureFormatSet FormatsWhere(bool (*pick)(const PictureCodec&)) {
    PictureFormatSet formats;
    for (const PictureCodec& codec : kCodecs)
        if (pick(codec))
            formats = formats.With(codec.format);
    return formats;
}

constexpr PictureFormatSet kAllFormats = FormatsWhere([](const PictureCodec&) { return true; });
constexpr PictureFormatSet kArchiveFormats =
    FormatsWhere([](const PictureCodec& codec) { return codec.in_archives; });

} // namespace

PictureFormatSet AllPictureFormats() {
    return kAllFormats;
}

PictureFormatSet ArchivePictureFormats() {
    return kArchiveFormats;
}

std::span<const PictureCodec> PictureCodecs() {
    return kCodecs;
}

const PictureCodec& CodecOf(PictureFormat format) {
    return kCodecs[static_cast<std::size_t>(format)];
}

const PictureCodec* CodecNamed(std::string_view name) {
    for (const PictureCodec& codec : kCodecs)
        if (name == codec.name)
            return &codec;
    return nullptr;
}

const PictureCodec* DetectPictureCodec(std::span<const std::uint8_t> data,
                                       PictureFormatSet formats) {
    for (const PictureCodec& codec : kCodecs)
        if (formats.Contains(codec.format) && codec.detect(data))
            return &codec;
    return nullptr;
}

std::string PictureKindList(std::string_view last_separator) {
    std::array<std::string_view, kCodecs.size()> kinds;
    std::size_t count = 0;
    for (const PictureCodec& codec : kCodecs)
        if (std::find(kinds.begin(), kinds.begin() + count, codec.kind) == kinds.begin() + count)
            kinds[count++] = codec.kind;
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view separator = i == 0 ? "" : i + 1 == count ? last_separator : ", ";
        list += fmt::format("{}{}", separator, kinds[i]);
    }
    return list;
}

} // namespace tessaly
