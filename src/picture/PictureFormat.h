#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"
#include "picture/EncodeOptions.h"
#include "picture/PictureInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Every format of the table, and those the games keep in their archives (all but PNG and BMP).
PictureFormatSet AllPictureFormats();
PictureFormatSet ArchivePictureFormats();

struct PictureDecodeOptions {
    // The formats taken; the others are refused.
    PictureFormatSet formats = ArchivePictureFormats();
    // 16-bit PMS and QNT pictures with alpha: 32 (B, G, R, A) or 24 (B, G, R).
    int truecolour_bits = 32;
};

// How a format reads its palette mask word: a set bit loads the block of 16 entries (`PM`
// files), or skips it (the legacy PMS). A mask carries over only between formats that read it
// the same way.
enum class PaletteMask { kNone, kSetLoads, kSetSkips };

// One row of the picture-format table: everything the program knows about a format, so that
// every front end (the command line, the plug-ins, the archive reader) finds it in one place.
struct PictureCodec {
    PictureFormat format = PictureFormat::Png;
    const char* name = "";      // the command line's name: "png", "bmp", "pms", "pms16", …
    const char* extension = ""; // of the files written: ".PNG", ".BMP", ".PMS", ".VSP", ".QNT"
    const char* kind = "";      // the word the messages use: "PNG", "BMP", "PMS", "VSP", "QNT"
    const char* note = nullptr; // shown after the name in the command line's help, or null

    // Recognises the format from the data's first bytes, apart from every other row.
    bool (*detect)(std::span<const std::uint8_t> data) = nullptr;
    // Decodes the picture with the status of its decoder (damaged pictures count as decoded);
    // `info`, when given, gets what the header says. PNG and BMP throw tessaly::Error with the
    // reason instead of refusing.
    DecodeStatus (*decode)(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info,
                           const PictureDecodeOptions& options) = nullptr;
    // The file image of the bitmap; throws tessaly::Error saying why it does not fit.
    std::vector<std::uint8_t> (*encode)(const Bitmap& bitmap,
                                        const EncodeOptions& options) = nullptr;
    // What the file says about itself, without decoding the pixels where the header tells it
    // all; nullopt when the header is refused. PNG and BMP decode (and throw as `decode`). A
    // picture that declares more pixels than its data could give throws tessaly::Error "too
    // large for its data: …" here (PNG and BMP in `decode` too; the game formats' `decode` and
    // `decode_rows` refuse it by their result), before any buffer is allocated for it.
    std::optional<PictureInfo> (*info)(std::span<const std::uint8_t> data) = nullptr;
    // For a format that can: the picture decoded straight into rows the caller holds, row y at
    // `top + y * stride` (a negative stride for bottom-up rows), width × truecolour_bits / 8
    // bytes each, every one written; `header` as `info` gives it. Null for the formats that
    // decode into a Bitmap only.
    DecodeStatus (*decode_rows)(std::span<const std::uint8_t> data, const PictureInfo& header,
                                int truecolour_bits, std::uint8_t* top,
                                std::ptrdiff_t stride) = nullptr;

    bool in_archives = false; // one of the formats the games keep in their archives
    // The header settings of EncodeOptions that the format keeps.
    bool has_position = false;
    bool has_bank = false;
    PaletteMask mask = PaletteMask::kNone;
};

// The table, one row per PictureFormat in the enum's order.
std::span<const PictureCodec> PictureCodecs();
const PictureCodec& CodecOf(PictureFormat format);
// The row of a command-line name; null for none.
const PictureCodec* CodecNamed(std::string_view name);
// The row among `formats` that recognises the data; null for none.
const PictureCodec* DetectPictureCodec(std::span<const std::uint8_t> data,
                                       PictureFormatSet formats = AllPictureFormats());

// The kinds of picture read, in the table's order, each once: "PNG, BMP, PMS, VSP, QNT" with
// ", " as `last_separator`, "PNG, BMP, PMS, VSP or QNT" with " or ".
std::string PictureKindList(std::string_view last_separator);

} // namespace tessaly
