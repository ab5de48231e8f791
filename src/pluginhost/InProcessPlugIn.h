#pragma once

// The project's own image plug-ins (ifvsp.spi, ifpms.spi, ifqnt.spi): what each reads, and the
// decoding each does, which a program that has the decoders itself can also run in-process.

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/PictureFormat.h"
#include "picture/PictureInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessaly {

struct OwnPlugIn {
    const char* file_name; // "ifvsp.spi"
    const char* about;     // the plug-in's information texts 1, 2 and 3
    const char* patterns;
    const char* type_name;
    PictureFormatSet formats; // the picture formats it reads
};

// 16-colour VSP, the legacy 256-colour PMS stored under VSP names, and `PM` PMS pictures of 8
// and 16 bits (a picture archive names every entry .VSP, whatever it holds).
inline constexpr OwnPlugIn kOwnVspPlugIn{
    "ifvsp.spi",
    "Tessaly VSP/PMS picture plug-in 1.30",
    "*.VSP;*.PMS",
    "VSP and PMS pictures",
    {PictureFormat::Pms, PictureFormat::Pms16, PictureFormat::LegacyPms, PictureFormat::Vsp}};
// `PM` PMS pictures of 8 and 16 bits, the 16-bit ones with their alpha plane as 32 bits.
inline constexpr OwnPlugIn kOwnPmsPlugIn{"ifpms.spi",
                                         "Tessaly PMS picture plug-in 1.30",
                                         "*.PMS",
                                         "PMS pictures",
                                         {PictureFormat::Pms, PictureFormat::Pms16}};
// QNT full-colour pictures, those with an alpha block as 32 bits, the opaque ones as 24.
inline constexpr OwnPlugIn kOwnQntPlugIn{
    "ifqnt.spi", "Tessaly QNT picture plug-in 1.30", "*.qnt", "QNT pictures", {PictureFormat::Qnt}};

// The three, in the order above.
std::span<const OwnPlugIn> OwnPlugIns();
// The one whose file has that name; null for none.
const OwnPlugIn* OwnPlugInNamed(std::string_view file_name);

// How one of them takes a picture: the format's row, what its header says, and for a format
// decoded straight into rows (16-bit PMS, QNT) the bits of those rows: 24 for an opaque QNT, 32
// else (a 16-bit PMS without alpha plane is opaque in them). `bits` is 0 for the formats
// decoded into a bitmap first, whose bitmap tells.
struct OwnPlugInPicture {
    const PictureCodec* codec = nullptr;
    PictureInfo header;
    int bits = 0;
};
// Nullopt when the plug-in does not take the data. A picture too large for its data throws
// tessaly::Error with the reason (the plug-in answers broken data).
std::optional<OwnPlugInPicture> OwnPlugInTakes(const OwnPlugIn& plugin,
                                               std::span<const std::uint8_t> data);

// The TESSALY_PICTURE_... bits that the plug-in reports after handing out a picture of `bits`
// bits decoded with that status: damage, and 32-bit alpha that is the picture's own.
std::uint32_t OwnPlugInState(DecodeStatus status, int bits);

// Decodes the picture as the plug-in does, in-process: `bitmap` is what the host receives from
// the plug-in (8 bits with the palette, 24 bits, or 32 with the picture's alpha), with the
// status the plug-in reports; Refused, and the bitmap untouched, where the plug-in refuses.
// Throws as `OwnPlugInTakes` does; no other exception than std::bad_alloc.
DecodeStatus DecodeAsOwnPlugIn(const OwnPlugIn& plugin, std::span<const std::uint8_t> data,
                               Bitmap& bitmap);

} // namespace tessaly
