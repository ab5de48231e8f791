#pragma once

#include "base/Bitmap.h"
#include "picture/PictureInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessaly {

// The header fields of a game picture that its file image needs besides the pixels, as read
// from the original file: what an edited copy of it is written back with.
struct RecordedPicture {
    PictureFormat format = PictureFormat::Pms; // Pms, Pms16, LegacyPms, Vsp or Qnt
    int x = 0;                                 // display position in pixels
    int y = 0;
    int width = 0;
    int height = 0;
    std::optional<int> bank;           // VSP: the palette bank
    std::optional<std::uint16_t> mask; // 8-bit and legacy PMS: the palette mask word, raw
    int version = 0;                   // `PM`: 1 or 2; QNT: 0 or 1
    bool has_alpha = false;            // 16-bit PMS with an alpha plane, QNT with an alpha block
    std::uint8_t alpha_depth = 0;      // `PM`: the alpha depth byte
    std::uint8_t transparent = 0;      // `PM`: the transparent colour index byte
    // The palette of the paletted kinds, 8 bits per channel: 256 entries for the PMS kinds, 16
    // for a VSP (its 4-bit levels times 17); empty for the others.
    std::vector<PaletteEntry> palette;
};

// The fields of a picture in one of the archive formats; no value when the data is none.
std::optional<RecordedPicture> RecordPicture(std::span<const std::uint8_t> data);

// The kind's name as a manifest writes it: "pms8", "pms16", "legacy-pms", "vsp", "qnt"; and
// back (no value for an unknown name).
const char* RecordedKindName(PictureFormat format);
std::optional<PictureFormat> RecordedKindNamed(std::string_view name);

// The file image of `bitmap` in the recorded kind, with the recorded header fields. For the
// paletted kinds, `keep_indexes` takes an 8-bit bitmap's own indexes and palette as they are
// (an indexed PNG); otherwise each pixel's exact colour becomes the first index of the recorded
// palette that holds it, and a colour that none holds (or a pixel not fully opaque) refuses the
// picture with how many pixels and where the first is. Nothing is quantised. Throws
// tessaly::Error with the reason when the picture does not fit the kind.
std::vector<std::uint8_t> EncodeRecorded(const Bitmap& bitmap, bool keep_indexes,
                                         const RecordedPicture& recorded);

} // namespace tessaly
