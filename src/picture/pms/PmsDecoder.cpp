/*
 * Decodes `PM` pictures of both depths into a Bitmap, or 16-bit ones into rows the caller holds.
 * DecodePms reads the header, refuses what the data cannot fill, and branches on the format. The
 * coding functions report how many pixels they reached, and that count decides between Complete
 * and Damaged; a damaged picture is still handed over, with 0 where decoding stopped.
 */
#include "picture/pms/PmsDecoder.h"

#include "picture/PictureSizeBound.h"
#include "picture/pms/Pms16Coding.h"
#include "picture/pms/Pms8Codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tessaly {

namespace {

// Expects a header that has passed the tests in DecodePms; the offsets are used here without
// another look.
DecodeStatus DecodePms8(std::span<const std::uint8_t> data, const PictureInfo& header,
                        Bitmap& out) {
    Bitmap picture;
    picture.reset(header.width, header.height, 8);
    picture.palette = ReadPmsPalette(data, header.aux_offset);
    const std::size_t decoded = DecodePms8Coding(data.subspan(header.data_offset), header.width,
                                                 header.height, picture.pixels);
    out = std::move(picture);
    // Counts against `out`, since `picture` has been moved from. A 100 x 50 picture is Complete
    // only at 5000 pixels.
    return decoded == out.pixels.size() ? DecodeStatus::Complete : DecodeStatus::Damaged;
}

DecodeStatus DecodePms16(std::span<const std::uint8_t> data, const PictureInfo& header,
                         int truecolour_bits, Bitmap& out) {
    Bitmap picture;
    // Any value other than 32 means 24 bits. DecodePms16Rows makes the same choice, and the two
    // must agree or its rows would not fit this bitmap.
    picture.reset(header.width, header.height, truecolour_bits == 32 ? 32 : 24);
    const DecodeStatus status =
        DecodePms16Rows(data, header, truecolour_bits, picture.pixels.data(),
                        static_cast<std::ptrdiff_t>(picture.stride()));
    out = std::move(picture);
    return status;
}

} // namespace

DecodeStatus DecodePms16Rows(std::span<const std::uint8_t> data, const PictureInfo& header,
                             int truecolour_bits, std::uint8_t* top, std::ptrdiff_t stride) {
    // DecodePms has made this test already; here it covers callers that bring their own rows,
    // which stay untouched on refusal.
    if (PictureSizeProblem(data, header))
        return DecodeStatus::Refused;
    const auto w = static_cast<std::size_t>(header.width);
    const std::size_t count = w * static_cast<std::size_t>(header.height);
    // The coding writes every word (0 from where it stops), so the words start unset.
    const auto words = std::make_unique_for_overwrite<std::uint16_t[]>(count);
    const std::size_t reached = DecodePms16Coding(data.subspan(header.data_offset), header.width,
                                                  header.height, {words.get(), count});

    const bool with_alpha = truecolour_bits == 32;
    std::unique_ptr<std::uint8_t[]> alpha;
    // Starts at the full count so that a picture without an alpha plane, or one decoded to 24
    // bits, is not reported as damaged on its account.
    std::size_t alpha_reached = count;
    if (with_alpha && header.has_alpha) {
        // Likewise every alpha byte is written, 0 from where the alpha plane stops.
        alpha = std::make_unique_for_overwrite<std::uint8_t[]>(count);
        alpha_reached = DecodePms8Coding(data.subspan(header.aux_offset), header.width,
                                         header.height, {alpha.get(), count});
    }

    // Pixels the colour data did not reach are 0, alpha included.
    const std::size_t pixel_bytes = with_alpha ? 4 : 3;
    for (int y = 0; y < header.height; ++y) {
        std::uint8_t* row = top + stride * y;
        const std::size_t start = w * static_cast<std::size_t>(y);
        // The comparison guards the unsigned subtraction. With w = 100 and reached = 250, rows 0
        // and 1 get 100 pixels, row 2 gets 50 and later rows 0.
        const std::size_t done = reached > start ? std::min(reached - start, w) : 0;
        const std::span<const std::uint16_t> colours(words.get() + start, done);
        if (with_alpha)
            Rgb565ToBgra(colours, {alpha ? alpha.get() + start : nullptr, alpha ? done : 0}, row);
        else
            Rgb565ToBgr(colours, row);
        std::memset(row + done * pixel_bytes, 0, (w - done) * pixel_bytes);
    }
    return reached == count && alpha_reached == count ? DecodeStatus::Complete
                                                      : DecodeStatus::Damaged;
}

DecodeStatus DecodePms(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info,
                       int truecolour_bits) {
    const auto header = ReadPmsHeader(data);
    // The order matters: the header is dereferenced only once it is known to exist. A refusal here
    // leaves both `out` and `info` unchanged.
    if (!header || PictureSizeProblem(data, *header))
        return DecodeStatus::Refused;
    const DecodeStatus status = header->format == PictureFormat::Pms
                                    ? DecodePms8(data, *header, out)
                                    : DecodePms16(data, *header, truecolour_bits, out);
    if (info != nullptr)
        *info = *header;
    return status;
}

} // namespace tessaly
