#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace tessaly {

// The picture formats the program reads and writes: one row each in the picture-format table
// (PictureFormat.h), in this order.
enum class PictureFormat : std::uint8_t {
    Png,
    Bmp,
    Pms,       // `PM` header, 8 bits with a palette
    Pms16,     // `PM` header, RGB565 with an optional alpha plane
    LegacyPms, // 256 colours, no magic, stored under VSP names
    Vsp,       // 16 colours, 4 bit planes in 8-pixel columns
    Qnt,       // 24-bit colour and an optional alpha plane, filtered and deflated
};

// A set of picture formats, as a decoder or a plug-in takes them.
class PictureFormatSet {
public:
    constexpr PictureFormatSet() = default;
    constexpr PictureFormatSet(std::initializer_list<PictureFormat> formats) {
        for (PictureFormat format : formats)
            bits_ |= Bit(format);
    }
    constexpr bool Contains(PictureFormat format) const { return (bits_ & Bit(format)) != 0; }
    constexpr PictureFormatSet With(PictureFormat format) const {
        PictureFormatSet more = *this;
        more.bits_ |= Bit(format);
        return more;
    }
    friend constexpr bool operator==(PictureFormatSet, PictureFormatSet) = default;

private:
    static constexpr std::uint32_t Bit(PictureFormat format) {
        return std::uint32_t{1} << static_cast<unsigned>(format);
    }
    std::uint32_t bits_ = 0;
};

// What a picture's header says, in pixels whatever the format's own units.
struct PictureInfo {
    PictureFormat format = PictureFormat::Png;
    int x = 0; // display position; PNG: its oFFs chunk in pixels; 0 for BMP
    int y = 0;
    int width = 0;
    int height = 0;
    int depth = 0;                     // bits per pixel as stored: 4 (VSP), 8, 16, 24 (QNT) or 32
    bool has_alpha = false;            // 16-bit `PM` with an alpha plane, QNT with an alpha block,
                                       // 32-bit PNG and BMP
    std::optional<int> bank;           // VSP: the palette bank of the header (not applied)
    std::optional<std::uint16_t> mask; // legacy and 8-bit `PM`: the palette mask, raw
    int version = 0;                   // `PM`: 1 or 2; QNT: 0 or 1
    std::uint32_t data_offset = 0;     // QNT: the pixel block, after the header
    // `PM`: the palette (8 bits) or the alpha plane (16 bits); QNT: the alpha block, or 0
    std::uint32_t aux_offset = 0;
};

} // namespace tessaly
