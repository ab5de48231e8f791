#include "picture/qnt/QntDecoder.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "base/ScopeGuard.h"
#include "picture/PictureSizeBound.h"
#include "picture/qnt/QntPlanes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace tessaly {

namespace {

bool SideInRange(std::uint32_t side) {
    return side >= 1 && side <= static_cast<std::uint32_t>(kQntMaxSide);
}

// A block starts with the zlib header: method 8 (deflate), a window of at most 32 KiB, and a
// check that makes the first two bytes a multiple of 31.
void CheckZlibStart(std::span<const std::uint8_t> block, const char* name) {
    if (block.size() < 2 || (block[0] & 0x0F) != 8 || (block[0] >> 4) > 7 ||
        ((block[0] << 8) | block[1]) % 31 != 0)
        throw Error(ErrorKind::PictureDamaged,
                    fmt::format("damaged QNT file: the {} block is not a zlib stream", name));
    if ((block[1] & 0x20) != 0)
        throw Error(
            ErrorKind::PictureUnsupported,
            fmt::format("unsupported QNT file: the {} block needs a preset zlib dictionary", name));
}

// Inflates the zlib stream into the plane until the plane is full or the stream stops, and
// sets the bytes it did not reach to 0. True when the plane was filled and zlib found no fault
// in what it read; inflated bytes past the plane are not looked at.
bool InflatePlane(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plane) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::bad_alloc();
    const ScopeGuard end([&] { inflateEnd(&z); });
    std::size_t in_used = 0, out_used = 0;
    bool sound = true;
    // zlib counts in 32-bit windows; a plane can be larger than one.
    constexpr std::size_t kWindow = UINT_MAX;
    while (out_used < plane.size()) {
        z.next_in = const_cast<Bytef*>(stream.data() + in_used);
        z.avail_in = static_cast<uInt>(std::min(stream.size() - in_used, kWindow));
        z.next_out = plane.data() + out_used;
        z.avail_out = static_cast<uInt>(std::min(plane.size() - out_used, kWindow));
        const uInt in_before = z.avail_in, out_before = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        in_used += in_before - z.avail_in;
        out_used += out_before - z.avail_out;
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result == Z_OK)
            continue;
        // Ended (the plane full or short), cut (Z_BUF_ERROR: no input left) or corrupt.
        sound = result == Z_STREAM_END;
        break;
    }
    std::memset(plane.data() + out_used, 0, plane.size() - out_used);
    return sound && out_used == plane.size();
}

// One channel's stored differences along a row: the value for pixel i is at d[i * step].
struct ChannelRow {
    const std::uint8_t* d = nullptr;
    std::size_t step = 1;
};

// Undoes the filter for one row of `kBpp`-byte pixels into `row`, from the restored row above
// (`up`, unused on the top row). Channels 0 to 2, and 3 unless `kOpaque`, come from `channels`;
// with `kOpaque` channel 3 is 255.
template <int kBpp, bool kOpaque, bool kTopRow>
void RestoreRow(std::uint8_t* row, const std::uint8_t* up, int width,
                const std::array<ChannelRow, 4>& channels) {
    constexpr int kFiltered = kBpp == 4 && !kOpaque ? 4 : 3;
    const auto w = static_cast<std::size_t>(width);
    // Local copies: the stores into the row may alias anything the caller's array holds, and
    // would make the compiler load every pointer again for every value.
    std::array<const std::uint8_t*, kFiltered> d;
    std::array<std::size_t, kFiltered> step;
    for (int c = 0; c < kFiltered; ++c) {
        d[c] = channels[c].d;
        step[c] = channels[c].step;
    }
    // The channels' chains run side by side, each value waiting only on its left neighbour.
    std::array<std::uint8_t, kFiltered> left;
    for (int c = 0; c < kFiltered; ++c)
        left[c] = kTopRow ? d[c][0] : static_cast<std::uint8_t>(up[c] - d[c][0]);
    for (std::size_t x = 0;; ++x) {
        for (int c = 0; c < kFiltered; ++c)
            row[x * kBpp + c] = left[c];
        if constexpr (kOpaque && kBpp == 4)
            row[x * kBpp + 3] = 255;
        if (x + 1 == w)
            break;
        for (int c = 0; c < kFiltered; ++c) {
            const std::uint8_t prediction =
                kTopRow ? left[c] : QntPrediction(left[c], up[(x + 1) * kBpp + c]);
            left[c] = static_cast<std::uint8_t>(prediction - d[c][(x + 1) * step[c]]);
        }
    }
}

template <int kBpp, bool kOpaque, typename ChannelsOfRow>
void RestoreRows(const QntInfo& info, std::uint8_t* top, std::ptrdiff_t stride,
                 ChannelsOfRow channels_of_row) {
    RestoreRow<kBpp, kOpaque, true>(top, nullptr, info.width, channels_of_row(0));
    for (int y = 1; y < info.height; ++y) {
        std::uint8_t* row = top + stride * y;
        RestoreRow<kBpp, kOpaque, false>(row, row - stride, info.width, channels_of_row(y));
    }
}

} // namespace

bool IsQnt(std::span<const std::uint8_t> data) {
    return data.size() >= 4 && std::equal(std::begin(kQntMagic), std::end(kQntMagic), data.begin());
}

QntInfo ReadQntInfo(std::span<const std::uint8_t> data) {
    if (!IsQnt(data))
        throw Error(ErrorKind::NotAPicture, "not a QNT file");
    ByteReader in(data, 4);
    std::uint32_t version = 0;
    if (!in.try_u32(version))
        throw Error(ErrorKind::PictureDamaged, "damaged QNT file: the header is cut short");
    if (version > 1)
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported QNT file: version {} (only 0 and 1)", version));

    QntInfo info;
    info.version = static_cast<int>(version);
    if (version == 0) {
        info.header_length = kQntHeaderV0;
    } else if (!in.try_u32(info.header_length)) {
        throw Error(ErrorKind::PictureDamaged, "damaged QNT file: the header is cut short");
    } else if (info.header_length < kQntHeaderV1) {
        throw Error(ErrorKind::PictureDamaged,
                    fmt::format("damaged QNT file: a header length of {} bytes (at least {})",
                                info.header_length, kQntHeaderV1));
    }
    if (info.header_length > data.size())
        throw Error(ErrorKind::PictureDamaged,
                    fmt::format("damaged QNT file: the header of {} bytes reaches past the end "
                                "of the data ({} bytes)",
                                info.header_length, data.size()));

    // The fields all lie inside the header, whose length is now known to fit the data.
    info.x = static_cast<std::int32_t>(in.u32());
    info.y = static_cast<std::int32_t>(in.u32());
    const std::uint32_t width = in.u32();
    const std::uint32_t height = in.u32();
    const std::uint32_t bits = in.u32();
    in.u32(); // reserved, written as 1
    info.pixel_size = in.u32();
    info.alpha_size = in.u32();

    if (bits != 24)
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported QNT file: {} bits per pixel (only 24)", bits));
    if (!SideInRange(width) || !SideInRange(height))
        throw Error(ErrorKind::PictureUnsupported,
                    fmt::format("unsupported QNT file: a size of {} × {} pixels (each side 1 to "
                                "{})",
                                width, height, kQntMaxSide));
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);

    const std::uint64_t stored = std::uint64_t{info.pixel_size} + info.alpha_size;
    if (stored > data.size() - info.header_length)
        throw Error(ErrorKind::PictureDamaged,
                    fmt::format("damaged QNT file: the pixel and alpha blocks ({} and {} bytes) "
                                "reach past the end of the data ({} bytes after the header)",
                                info.pixel_size, info.alpha_size,
                                data.size() - info.header_length));
    if (stored == 0)
        throw Error(ErrorKind::PictureDamaged,
                    "damaged QNT file: neither a pixel block nor an alpha block");
    // Every pixel takes at least one inflated byte; one row is allowed over for the streams'
    // own few bytes.
    CheckDeclaredSize(width, height, stored, {kMaxInflateRatio, 1});
    if (info.has_colour())
        CheckZlibStart(data.subspan(info.header_length, info.pixel_size), "pixel");
    if (info.has_alpha())
        CheckZlibStart(data.subspan(info.header_length + info.pixel_size, info.alpha_size),
                       "alpha");
    return info;
}

DecodeStatus DecodeQntRows(std::span<const std::uint8_t> data, const QntInfo& info, int bits,
                           std::uint8_t* top, std::ptrdiff_t stride) {
    const std::size_t padded_width = QntPaddedSide(info.width);
    const std::size_t plane_size = padded_width * QntPaddedSide(info.height);
    bool complete = true;

    std::unique_ptr<std::uint8_t[]> colour;
    if (info.has_colour()) {
        colour = std::make_unique_for_overwrite<std::uint8_t[]>(3 * plane_size);
        complete = InflatePlane(data.subspan(info.header_length, info.pixel_size),
                                {colour.get(), 3 * plane_size}) &&
                   complete;
    }
    // At 24 bits a picture with colour leaves its alpha block alone.
    std::unique_ptr<std::uint8_t[]> alpha;
    if (info.has_alpha() && (bits == 32 || !info.has_colour())) {
        // Rows of the padded width; a writer may pad the height or not, so h rows are enough.
        const std::size_t alpha_size = padded_width * static_cast<std::size_t>(info.height);
        alpha = std::make_unique_for_overwrite<std::uint8_t[]>(alpha_size);
        complete = InflatePlane(data.subspan(info.header_length + info.pixel_size, info.alpha_size),
                                {alpha.get(), alpha_size}) &&
                   complete;
    }

    auto colour_row = [&](int y) {
        const std::uint8_t* start = colour.get() + QntPlaneRowStart(padded_width, y);
        return std::array<ChannelRow, 4>{{{start, kQntPlaneStep},
                                          {start + plane_size, kQntPlaneStep},
                                          {start + 2 * plane_size, kQntPlaneStep},
                                          {alpha ? alpha.get() + padded_width * y : nullptr, 1}}};
    };
    // An alpha-only picture: its alpha values as grey levels, the same in all three colours.
    auto grey_row = [&](int y) {
        const ChannelRow grey{alpha.get() + padded_width * y, 1};
        return std::array<ChannelRow, 4>{{grey, grey, grey, {}}};
    };

    if (bits != 32) {
        if (colour)
            RestoreRows<3, false>(info, top, stride, colour_row);
        else
            RestoreRows<3, false>(info, top, stride, grey_row);
    } else if (!colour) {
        RestoreRows<4, true>(info, top, stride, grey_row);
    } else if (alpha) {
        RestoreRows<4, false>(info, top, stride, colour_row);
    } else {
        RestoreRows<4, true>(info, top, stride, colour_row);
    }
    return complete ? DecodeStatus::Complete : DecodeStatus::Damaged;
}

DecodeStatus DecodeQnt(std::span<const std::uint8_t> data, Bitmap& out, QntInfo* info) {
    const QntInfo header = ReadQntInfo(data);
    Bitmap picture;
    picture.reset(header.width, header.height, header.bits());
    const DecodeStatus status = DecodeQntRows(data, header, header.bits(), picture.pixels.data(),
                                              static_cast<std::ptrdiff_t>(picture.stride()));
    out = std::move(picture);
    if (info != nullptr)
        *info = header;
    return status;
}

} // namespace tessaly
