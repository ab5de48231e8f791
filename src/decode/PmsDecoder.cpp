/*
 * Decodes a `PM` picture: the header is parsed first, its kind picks the 8-bit or the 16-bit path,
 * and each path reads its planes at the offsets the header gives. Both paths build the result in a
 * local bitmap and move it to the caller's at the end, so a refused header leaves the output and
 * the info untouched. How far the coding got decides between Complete and Damaged.
 */
#include "decode/PmsDecoder.h"

#include "decode/ByteReader.h"
#include "decode/Pms16Coding.h"
#include "decode/Pms8Coding.h"

#include <cstring>
#include <memory>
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
    // `picture` has been moved from by now, so the expected size is taken from `out`.
    return decoded == out.pixels.size() ? DecodeStatus::Complete : DecodeStatus::Damaged;
}

DecodeStatus DecodePms16(std::span<const std::uint8_t> data, const PictureInfo& header,
                         int truecolour_bits, Bitmap& out) {
    const std::size_t count =
        static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
    // The coding writes every word (0 from where it stops), so the words start unset.
    const auto words = std::make_unique_for_overwrite<std::uint16_t[]>(count);
    const std::size_t reached = DecodePms16Coding(data.subspan(header.data_offset), header.width,
                                                  header.height, {words.get(), count});

    const bool with_alpha = truecolour_bits == 32;
    std::unique_ptr<std::uint8_t[]> alpha;
    // Starts as fully reached, so a picture without an alpha plane, or a 24-bit result that skips
    // it, is not reported as damaged.
    std::size_t alpha_reached = count;
    if (with_alpha && header.has_alpha) {
        // Likewise every alpha byte is written, 0 from where the alpha plane stops.
        alpha = std::make_unique_for_overwrite<std::uint8_t[]>(count);
        alpha_reached = DecodePms8Coding(data.subspan(header.aux_offset), header.width,
                                         header.height, {alpha.get(), count});
    }

    Bitmap picture;
    picture.reset(header.width, header.height, with_alpha ? 32 : 24);
    // Pixels the colour data did not reach stay 0, alpha included.
    const std::span<const std::uint16_t> colours(words.get(), reached);
    // The alpha span is empty when there is no plane, which gives alpha 255; otherwise it is cut
    // to the length of the colours.
    if (with_alpha)
        Rgb565ToBgra(colours, {alpha.get(), alpha ? reached : 0}, picture.pixels.data());
    else
        Rgb565ToBgr(colours, picture.pixels.data());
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
    // Filled for a damaged picture too, since its header was read in full.
    if (info != nullptr)
        *info = *header;
    return status;
}

} // namespace tessaly
