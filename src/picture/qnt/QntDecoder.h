#pragma once

#include "base/Bitmap.h"
#include "picture/DecodeStatus.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// QNT, the later games' full-colour pictures: 24-bit colour in three filtered, deflated planes
// and an optional 8-bit alpha plane, filtered and deflated alike.

// What a QNT header says.
struct QntInfo {
    int version = 1;                  // 0 or 1
    std::uint32_t header_length = 52; // where the pixel block starts (48 for version 0)
    int x = 0;                        // display position
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t pixel_size = 0; // the compressed colour block; 0: an alpha-only picture
    std::uint32_t alpha_size = 0; // the compressed alpha block; 0: opaque

    bool has_colour() const { return pixel_size != 0; }
    bool has_alpha() const { return alpha_size != 0; }
    // The bits of the picture DecodeQnt gives: 32 with an alpha block, else 24.
    int bits() const { return has_alpha() ? 32 : 24; }
};

// True when the data starts with the QNT magic ("QNT" and a zero byte).
bool IsQnt(std::span<const std::uint8_t> data);

// Reads the header and applies every refusal, throwing tessaly::Error with the reason: not the
// magic, a version other than 0 or 1, a header cut short or a header length below its version's
// or past the end of the data, bits per pixel other than 24, a side of 0 or above 16384, blocks
// that reach past the end of the data or that are both empty, a block that does not start as a
// zlib stream, and a size more than the blocks could inflate to.
QntInfo ReadQntInfo(std::span<const std::uint8_t> data);

// Decodes a QNT file into a 24-bit bitmap (B, G, R), or a 32-bit one (B, G, R, A) when it has
// an alpha block. An alpha-only picture shows its alpha values as opaque grey levels. Throws
// tessaly::Error with the reason when ReadQntInfo refuses the data. A stream that stops before
// its plane is full (cut, corrupt, or inflating to too little) leaves the rest of that plane's
// differences 0 and gives Damaged; bytes past the blocks and inflated bytes past a plane are
// ignored.
DecodeStatus DecodeQnt(std::span<const std::uint8_t> data, Bitmap& out, QntInfo* info = nullptr);

// The same picture written into rows the caller holds: row y at `top + y * stride` (a negative
// stride for bottom-up storage), width * 4 bytes (`bits` 32: B, G, R and the alpha, 255 without
// an alpha block) or width * 3 (`bits` 24: the alpha left out, its block not inflated), every
// one of them written and nothing outside them. `info` is the data's own, from ReadQntInfo.
DecodeStatus DecodeQntRows(std::span<const std::uint8_t> data, const QntInfo& info, int bits,
                           std::uint8_t* top, std::ptrdiff_t stride);

} // namespace tessaly
