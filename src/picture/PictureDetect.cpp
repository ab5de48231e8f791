/*
 * Recognises three kinds of game picture header and turns each into a PictureInfo. The `PM` kind
 * has a magic, so its test looks at just the first few bytes; the other two have none, so
 * recognising them means reading the header and judging whether its box is plausible. The readers
 * give nothing as soon as a value is out of range, and they do not look at the pixel data.
 */
#include "picture/PictureDetect.h"

#include "base/ByteReader.h"

namespace tessaly {

namespace {

constexpr int kMaxSide = 16384;
constexpr std::size_t kPmsHeaderV1 = 0x30;
constexpr std::size_t kPmsHeaderV2 = 0x40;
constexpr std::size_t kVspHeader = 0x3A;
constexpr std::size_t kLegacyHeader = 0x320;

// Takes 64 bits so that a large unsigned 32-bit side keeps its value instead of turning negative.
bool SideInRange(std::int64_t side) {
    return side >= 1 && side <= kMaxSide;
}

} // namespace

bool IsPmsOfDepth(std::span<const std::uint8_t> data, std::uint8_t depth) {
    ByteReader in(data);
    std::uint8_t m0 = 0, m1 = 0, depth_byte = 0;
    std::uint16_t version = 0, header_size = 0;
    // The chain follows the byte layout and stops at the first failed read, so short data gives
    // false. The header size is read only to reach the depth byte at offset 6.
    return in.try_u8(m0) && in.try_u8(m1) && m0 == 'P' && m1 == 'M' && in.try_u16(version) &&
           (version == 1 || version == 2) && in.try_u16(header_size) && in.try_u8(depth_byte) &&
           depth_byte == depth;
}

bool IsVsp(std::span<const std::uint8_t> data) {
    return ReadVspHeader(data).has_value();
}

bool IsLegacyPms(std::span<const std::uint8_t> data) {
    // A header that both forms accept counts as a VSP here; the VSP codec itself then tries the
    // legacy form when the planes break off.
    return !IsVsp(data) && ReadLegacyPmsHeader(data).has_value();
}

std::optional<PictureInfo> ReadPmsHeader(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    std::uint8_t m0 = 0, m1 = 0, depth = 0, alpha_depth = 0;
    std::uint16_t version = 0, header_size = 0, mask = 0;
    if (!in.try_u8(m0) || !in.try_u8(m1) || m0 != 'P' || m1 != 'M')
        return std::nullopt;
    if (!in.try_u16(version) || (version != 1 && version != 2))
        return std::nullopt;
    const std::size_t header = version == 1 ? kPmsHeaderV1 : kPmsHeaderV2;
    // Covers all the reads below: the last field ends at 0x10 + 6 * 4 = 0x28, inside even the
    // shorter header of 0x30.
    if (data.size() < header)
        return std::nullopt;
    in.try_u16(header_size);
    in.try_u8(depth);
    in.try_u8(alpha_depth);
    if (depth != 8 && depth != 16)
        return std::nullopt;
    in.seek(0x0A);
    in.try_u16(mask);
    in.seek(0x10);
    PictureInfo info;
    info.format = depth == 8 ? PictureFormat::Pms : PictureFormat::Pms16;
    info.depth = depth;
    info.version = version;
    // The position is signed: a stored 0xFFFFFFFF becomes -1.
    const auto x = static_cast<std::int32_t>(in.u32());
    const auto y = static_cast<std::int32_t>(in.u32());
    const std::uint32_t width = in.u32();
    const std::uint32_t height = in.u32();
    info.data_offset = in.u32();
    info.aux_offset = in.u32();
    // Tested while still unsigned, before the sides are narrowed to int.
    if (!SideInRange(width) || !SideInRange(height))
        return std::nullopt;
    // Decoders start their planes at these offsets, so both must lie inside the data. An aux
    // offset of 0 passes.
    if (info.data_offset >= data.size() || info.aux_offset >= data.size())
        return std::nullopt;
    info.x = x;
    info.y = y;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    // At 16 bits an aux offset of 0 means no alpha plane; at 8 bits the offset leads to the
    // palette instead.
    info.has_alpha = depth == 16 && info.aux_offset != 0;
    if (depth == 8)
        info.mask = mask;
    return info;
}

std::optional<PictureInfo> ReadVspHeader(std::span<const std::uint8_t> data) {
    if (data.size() < kVspHeader)
        return std::nullopt;
    ByteReader in(data);
    // Declarators are evaluated from left to right, so the reads keep the file's order.
    const std::uint16_t x0 = in.u16(), y0 = in.u16(), x1 = in.u16(), y1 = in.u16();
    const std::uint8_t reserved = in.u8(), bank = in.u8();
    if (reserved != 0 || bank > 15)
        return std::nullopt;
    // The box is in 8-pixel columns and rows, its end exclusive. 401 rows is a real shipped
    // picture.
    if (x0 > 80 || y0 > 400 || x1 <= x0 || y1 <= y0 || x1 - x0 > 80 || y1 - y0 > 401)
        return std::nullopt;
    PictureInfo info;
    info.format = PictureFormat::Vsp;
    // Only the horizontal values are scaled: x0 = 10 and x1 = 50 give x = 80 and a width of 320.
    info.x = x0 * 8;
    info.y = y0;
    info.width = (x1 - x0) * 8;
    info.height = y1 - y0;
    info.depth = 4;
    info.bank = bank;
    info.data_offset = kVspHeader;
    return info;
}

std::optional<PictureInfo> ReadLegacyPmsHeader(std::span<const std::uint8_t> data) {
    if (data.size() < kLegacyHeader)
        return std::nullopt;
    ByteReader in(data);
    const std::uint16_t x0 = in.u16(), y0 = in.u16(), x1 = in.u16(), y1 = in.u16();
    const std::uint16_t flag = in.u16(), mask = in.u16();
    // The box is in pixels, its end inclusive; the flag word is 1 (256 colours) or, in some
    // files, 0.
    if (flag > 1 || x0 > x1 || x1 >= 640 || y0 > y1 || y1 >= 480)
        return std::nullopt;
    PictureInfo info;
    info.format = PictureFormat::LegacyPms;
    info.x = x0;
    info.y = y0;
    // The end is inclusive, hence the 1: x0 = 0 and x1 = 639 make 640 pixels.
    info.width = x1 - x0 + 1;
    info.height = y1 - y0 + 1;
    info.depth = 8;
    info.mask = mask;
    info.data_offset = kLegacyHeader;
    info.aux_offset = 0x20;
    return info;
}

} // namespace tessaly
