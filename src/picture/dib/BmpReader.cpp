/*
 * Turns an uncompressed BMP file of 8, 24 or 32 bits per pixel into a Bitmap with its top row
 * first. The headers are checked first, then the colour masks, the colour table and the room for
 * the pixel rows; the bitmap is allocated only after all of these pass. Refusals are thrown, with
 * separate error kinds for data that is no BMP, variants that are not read, damaged files and
 * sizes far beyond the data.
 */
#include "picture/dib/BmpReader.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/PictureSizeBound.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fmt/format.h>

namespace tessaly {

namespace {

// At this limit a 32-bit picture takes 16384 × 16384 × 4 = 2^30 bytes, so the size products and
// the casts to int below cannot overflow.
constexpr std::int64_t kMaxSide = 16384;

} // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> data) {
    if (!IsBmp(data))
        throw Error(ErrorKind::NotAPicture, "not a BMP file");
    const std::optional<BmpFileHeader> file = ReadBmpFileHeader(data);
    // The info header's own size comes first; the rest of the header must fit the data.
    const std::span<const std::uint8_t> dib =
        file ? data.subspan(kBmpFileHeaderSize) : std::span<const std::uint8_t>{};
    const std::optional<std::uint32_t> header_size = DibHeaderSize(dib);
    if (!header_size)
        throw Error(ErrorKind::PictureDamaged, "damaged BMP file: the headers are cut short");
    const std::optional<BitmapInfoHeader> info = BitmapInfoHeader::Read(dib);
    // The declared header size is handed to the colour table reader below, so it must lie within
    // the data.
    if (!info || *header_size < BitmapInfoHeader::kSize || *header_size > dib.size())
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported BMP file: an info header of {} bytes", *header_size));

    const std::int64_t width = info->biWidth;
    const bool top_down = info->biHeight < 0;
    // Widened before the sign is dropped, because -2147483648 has no positive counterpart in 32
    // bits.
    const std::int64_t height = std::llabs(std::int64_t{info->biHeight});
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported BMP file: a size of {} x {} pixels", width, height));
    if (info->biPlanes != 1)
        throw Error(ErrorKind::PictureDamaged, "damaged BMP file: the plane count is not 1");
    const int bits = info->biBitCount;
    if (bits != 8 && bits != 24 && bits != 32)
        throw Error(
            ErrorKind::PictureUnsupported,
            fmt::format("unsupported BMP file: {} bits per pixel (8, 24 and 32 are read)", bits));

    // Masks follow a 40-byte header for BI_BITFIELDS, or sit inside the longer headers.
    bool alpha_masked = false;
    if (info->biCompression == kBiBitfields || info->biCompression == kBiAlphaBitfields) {
        if (bits != 32)
            throw Error(ErrorKind::PictureUnsupported,
                        "unsupported BMP file: bit-field masks on a picture that is not 32-bit");
        // 40 bytes of header and three 4-byte masks make 52, so a header has room for the alpha
        // mask from 56 bytes on.
        const bool has_alpha_mask = info->biCompression == kBiAlphaBitfields || *header_size >= 56;
        const DibMasks masks = ReadDibMasks(dib, has_alpha_mask);
        if (!masks.complete)
            throw Error(ErrorKind::PictureDamaged,
                        "damaged BMP file: the colour masks are cut short");
        // The rows are copied without reordering channels, so only the bitmap's own byte order can
        // be taken. An alpha mask of 0 is accepted and means that no alpha is declared.
        if (masks.red != kBgraMasks.red || masks.green != kBgraMasks.green ||
            masks.blue != kBgraMasks.blue || (masks.alpha != 0 && masks.alpha != kBgraMasks.alpha))
            throw Error(ErrorKind::PictureUnsupported,
                        "unsupported BMP file: colour masks other than 8-bit B, G, R, A");
        alpha_masked = masks.alpha == kBgraMasks.alpha;
    } else if (info->biCompression != kBiRgb) {
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported BMP file: compression {} (only uncompressed rows "
                                "are read)",
                                info->biCompression));
    }

    std::array<PaletteEntry, 256> palette{};
    if (bits == 8) {
        // A count of 0 stands for the full table. With a shorter one, say 16, entries 16 to 255
        // keep their initial value.
        const std::uint32_t entries = info->biClrUsed == 0 ? 256 : info->biClrUsed;
        if (entries > 256)
            throw Error(ErrorKind::PictureDamaged,
                        fmt::format("damaged BMP file: a colour table of {} entries", entries));
        if (!ReadDibColourTable(dib, *header_size, std::span(palette).first(entries)))
            throw Error(ErrorKind::PictureDamaged,
                        "damaged BMP file: the colour table is cut short");
    }

    // The declared rows must fit the file before anything is allocated for them: more than a
    // row missing is a size the data cannot hold, less is a file cut short.
    const std::size_t stored_bytes =
        file->pixel_offset < data.size() ? data.size() - file->pixel_offset : 0;
    // Each `bits` bytes hold 8 pixels. For 100 × 100 at 24 bits, 240000 must not exceed 8 × bytes
    // + 2400, so under 29700 bytes is too large for the data, while 29700 to 29999 passes here and
    // is refused below as cut short.
    CheckDeclaredSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                      stored_bytes, {8, static_cast<std::uint64_t>(bits)});
    // Stored rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes, stored as
    // 12.
    const std::size_t row_size = DibRowSize(static_cast<std::size_t>(width), bits);
    ByteReader in(data);
    std::span<const std::uint8_t> rows;
    // All rows are claimed at once, padding included, so the copy loop needs no bounds checks.
    if (!in.seek(file->pixel_offset) ||
        !in.try_bytes(row_size * static_cast<std::size_t>(height), rows))
        throw Error(ErrorKind::PictureDamaged, "damaged BMP file: the pixel rows are cut short");

    Bitmap bitmap;
    bitmap.reset(static_cast<int>(width), static_cast<int>(height), bits);
    bitmap.palette = palette;
    const std::size_t stride = bitmap.stride();
    for (int y = 0; y < bitmap.height; ++y) {
        // Bottom-up files store the last row first: with a height of 3, row 0 comes from stored
        // row 2.
        const std::size_t stored = top_down ? static_cast<std::size_t>(y)
                                            : static_cast<std::size_t>(bitmap.height - 1 - y);
        // The source advances by the file's row size but the copy is as long as the bitmap's
        // stride, which therefore must not exceed it.
        std::copy_n(rows.data() + stored * row_size, stride, bitmap.row(y));
    }

    // Without an alpha mask the file does not say whether the fourth byte is alpha, so that is
    // settled from the pixels. A declared alpha stays as stored.
    if (bits == 32 && !alpha_masked)
        OpaqueWhenAlphaUnused(bitmap);
    return bitmap;
}

} // namespace tessaly
