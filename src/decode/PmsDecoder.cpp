#include "decode/PmsDecoder.h"

#include "decode/ByteReader.h"
#include "decode/Pms16Coding.h"
#include "decode/Pms8Coding.h"

#include <cstring>
#include <vector>

namespace tessaly {

namespace {

DecodeStatus DecodePms8(std::span<const std::uint8_t> data, const PictureInfo& header,
                        Bitmap& out) {
    Bitmap picture;
    picture.reset(header.width, header.height, 8);
    picture.palette = ReadPmsPalette(data, header.aux_offset);
    const std::size_t decoded = DecodePms8Coding(data.subspan(header.data_offset), header.width,
                                                 header.height, picture.pixels);
    out = std::move(picture);
    return decoded == out.pixels.size() ? DecodeStatus::Complete : DecodeStatus::Damaged;
}

DecodeStatus DecodePms16(std::span<const std::uint8_t> data, const PictureInfo& header,
                         int truecolour_bits, Bitmap& out) {
    const std::size_t count =
        static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    std::vector<std::uint16_t> words(count, 0);
    const std::size_t reached =
        DecodePms16Coding(data.subspan(header.data_offset), header.width, header.height, words);

    const bool with_alpha = truecolour_bits == 32;
    std::vector<std::uint8_t> alpha;
    std::size_t alpha_reached = count;
    if (with_alpha && header.has_alpha) {
        alpha.assign(count, 0);
        alpha_reached =
            DecodePms8Coding(data.subspan(header.aux_offset), header.width, header.height, alpha);
    }

    Bitmap picture;
    picture.reset(header.width, header.height, with_alpha ? 32 : 24);
    std::uint8_t* p = picture.pixels.data();
    // Pixels the colour data did not reach stay 0, alpha included.
    if (!with_alpha) {
        for (std::size_t i = 0; i < reached; ++i, p += 3) {
            const Rgb888 c = Rgb565ToRgb888(words[i]);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    } else {
        // One 32-bit store per pixel: B, G, R, A in memory.
        for (std::size_t i = 0; i < reached; ++i, p += 4) {
            const Rgb888 c = Rgb565ToRgb888(words[i]);
            const std::uint32_t a = alpha.empty() ? 255u : alpha[i];
            const std::uint32_t bgra =
                c.b | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.r} << 16) | (a << 24);
            put_u32(p, bgra);
        }
    }
    out = std::move(picture);
    return reached == count && alpha_reached == count ? DecodeStatus::Complete
                                                      : DecodeStatus::Damaged;
}

} // namespace

DecodeStatus DecodePms(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info,
                       int truecolour_bits) {
    const auto header = ReadPmsHeader(data);
    if (!header)
        return DecodeStatus::Refused;
    const DecodeStatus status = header->kind == PictureKind::Pms8
                                    ? DecodePms8(data, *header, out)
                                    : DecodePms16(data, *header, truecolour_bits, out);
    if (info != nullptr)
        *info = *header;
    return status;
}

} // namespace tessaly
