/*
 * Filters a bitmap into byte differences between neighbouring pixels and packs them behind a
 * header as one or two zlib streams. Rows are brought to four bytes a pixel, predicted from the
 * left and upper pixels, and spread over cell-ordered colour planes and a plain row-by-row alpha
 * plane. The header is filled in last, because it holds the sizes of the finished streams.
 */
#include "picture/qnt/QntEncoder.h"

#include "base/ByteReader.h"
#include "picture/IndexedPicture.h"
#include "picture/qnt/QntPlanes.h"

#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <zlib.h>

namespace tessaly {

namespace {

// Row y of the picture as B, G, R, A.
void BgraRow(const Bitmap& bitmap, int y, std::uint8_t* out) {
    const std::uint8_t* p = bitmap.row(y);
    const auto w = static_cast<std::size_t>(bitmap.width);
    switch (bitmap.bits) {
    case 8:
        for (std::size_t x = 0; x < w; ++x) {
            const PaletteEntry& e = bitmap.palette[p[x]];
            out[4 * x] = e.b;
            out[4 * x + 1] = e.g;
            out[4 * x + 2] = e.r;
            out[4 * x + 3] = 255;
        }
        break;
    case 24:
        for (std::size_t x = 0; x < w; ++x) {
            std::memcpy(out + 4 * x, p + 3 * x, 3);
            out[4 * x + 3] = 255;
        }
        break;
    default:
        std::memcpy(out, p, 4 * w);
        break;
    }
}

// Appends the zlib stream of the bytes to `out` and gives its size.
std::uint32_t AppendDeflated(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    // Kept as an offset because the resize below may move the buffer. compressBound gives room for
    // the worst case, and compress2 replaces size with the real length, to which the second resize
    // trims.
    const std::size_t start = out.size();
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    out.resize(start + size);
    if (compress2(out.data() + start, &size, bytes.data(), static_cast<uLong>(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc(); // with room for the bound, only memory can run out
    out.resize(start + size);
    return static_cast<std::uint32_t>(size);
}

} // namespace

std::vector<std::uint8_t> EncodeQnt(const Bitmap& bitmap, const EncodeOptions& options) {
    CheckPictureSize(bitmap, kQntMaxSide, "QNT");
    const auto w = static_cast<std::size_t>(bitmap.width);
    const std::size_t padded_width = QntPaddedSide(bitmap.width);
    const std::size_t plane_size = padded_width * QntPaddedSide(bitmap.height);
    // The stored differences, 0 in the padding: blue, green and red planes, and the alpha rows.
    std::vector<std::uint8_t> planes(3 * plane_size, 0);
    std::vector<std::uint8_t> alpha(plane_size, 0);
    // Two rows of unfiltered pixels, the current one and the one above, which trade places after
    // each pass. Predictions use these original values, not the stored differences; up is not read
    // on row 0.
    std::vector<std::uint8_t> rows(2 * 4 * w);
    std::uint8_t* row = rows.data();
    std::uint8_t* up = rows.data() + 4 * w;
    bool translucent = false;

    for (int y = 0; y < bitmap.height; ++y) {
        BgraRow(bitmap, y, row);
        // With a padded width of 6, row 3 starts at 1 * 2 * 6 + 1 = 13, and its pixel x = 2 goes
        // to byte 17.
        std::uint8_t* colour_out = planes.data() + QntPlaneRowStart(padded_width, y);
        std::uint8_t* alpha_out = alpha.data() + padded_width * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                const std::uint8_t value = row[4 * x + c];
                std::uint8_t d;
                // The picture's first pixel is stored as it is, the others as prediction minus
                // value, wrapping modulo 256. With left 100 and up 103 the prediction is 101, so a
                // value of 98 is stored as 3 and 105 as 252.
                if (y == 0)
                    d = x == 0 ? value : static_cast<std::uint8_t>(row[4 * (x - 1) + c] - value);
                else if (x == 0)
                    d = static_cast<std::uint8_t>(up[c] - value);
                else
                    d = static_cast<std::uint8_t>(
                        QntPrediction(row[4 * (x - 1) + c], up[4 * x + c]) - value);
                if (c < 3)
                    colour_out[c * plane_size + kQntPlaneStep * x] = d;
                else
                    alpha_out[x] = d;
            }
            translucent = translucent || row[4 * x + 3] != 255;
        }
        std::swap(row, up);
    }

    std::vector<std::uint8_t> out(kQntHeaderV1, 0);
    const std::uint32_t pixel_size = AppendDeflated(planes, out);
    const std::uint32_t alpha_size = translucent ? AppendDeflated(alpha, out) : 0;
    // Taken after both appends, since these may reallocate out.
    std::uint8_t* header = out.data();
    std::memcpy(header, kQntMagic, sizeof kQntMagic);
    put_u32(header + 4, 1);
    put_u32(header + 8, kQntHeaderV1);
    put_u32(header + 12, static_cast<std::uint32_t>(options.x));
    put_u32(header + 16, static_cast<std::uint32_t>(options.y));
    put_u32(header + 20, static_cast<std::uint32_t>(bitmap.width));
    put_u32(header + 24, static_cast<std::uint32_t>(bitmap.height));
    put_u32(header + 28, 24);
    put_u32(header + 32, 1);
    put_u32(header + 36, pixel_size);
    put_u32(header + 40, alpha_size);
    return out;
}

} // namespace tessaly
