/*
 * Makes QNT files and zlib streams for the decoder tests and takes them apart again. One half puts
 * a header before two given blocks and compresses bytes; the other finds the blocks in a file,
 * inflates them and undoes the filter. Writer and reader each spell out the header's field
 * positions, so a change to one needs the same change in the other. The reading half throws on
 * input that is too short.
 */
#include "support/QntBuilder.h"

#include "base/ByteReader.h"

#include <stdexcept>
#include <zlib.h>

namespace tessaly::test {

std::vector<std::uint8_t> MakeQnt(const QntFields& fields, std::span<const std::uint8_t> pixels,
                                  std::span<const std::uint8_t> alpha) {
    const bool v0 = fields.version == 0;
    // Outside version 0 the length must be at least 44, since the eight fields below start at 12
    // and take 32 bytes.
    std::vector<std::uint8_t> file(v0 ? 48 : fields.header_length, 0);
    file[0] = 'Q';
    file[1] = 'N';
    file[2] = 'T';
    put_u32(&file[4], fields.version);
    std::size_t at = 8;
    if (!v0) {
        put_u32(&file[8], fields.header_length);
        at = 12;
    }
    // Version 0 has no length field, so these fields lie 4 bytes earlier: the pixel size is at 32
    // there and at 36 otherwise. A size set in `fields` wins over the block's real one, so a
    // header can misstate its blocks.
    for (const std::uint32_t v :
         {static_cast<std::uint32_t>(fields.x), static_cast<std::uint32_t>(fields.y), fields.width,
          fields.height, fields.bits, std::uint32_t{1},
          fields.pixel_size.value_or(static_cast<std::uint32_t>(pixels.size())),
          fields.alpha_size.value_or(static_cast<std::uint32_t>(alpha.size()))}) {
        put_u32(&file[at], v);
        at += 4;
    }
    file.insert(file.end(), pixels.begin(), pixels.end());
    file.insert(file.end(), alpha.begin(), alpha.end());
    return file;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes,
                                  std::optional<std::size_t> flush_at, std::size_t* flushed_size) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    // deflateBound reckons with one finishing pass; the 64 more bytes leave room for what the
    // flush adds.
    std::vector<std::uint8_t> out(deflateBound(&z, bytes.size()) + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = const_cast<Bytef*>(bytes.data());
    if (flush_at) {
        z.avail_in = static_cast<uInt>(*flush_at);
        deflate(&z, Z_FULL_FLUSH);
        if (flushed_size != nullptr)
            *flushed_size = out.size() - z.avail_out;
    }
    // zlib has moved next_in past the flushed part, so only the count of what remains is set.
    // `*flush_at` must not exceed the input size, or this subtraction wraps.
    z.avail_in = static_cast<uInt>(bytes.size() - (flush_at ? *flush_at : 0));
    const int result = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    // Freed before the result is tested, so that the throw does not leak the zlib state.
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::vector<std::uint8_t> out;
    int result = Z_OK;
    // A stream cut short leaves the loop with Z_BUF_ERROR once no progress is possible, a damaged
    // one with another error. The output of the last call is added before its result ends the
    // loop.
    while (result == Z_OK) {
        std::uint8_t chunk[4096];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("not a whole zlib stream");
    return out;
}

QntBlocks BlocksOf(std::span<const std::uint8_t> qnt) {
    ByteReader in(qnt, 4);
    const std::uint32_t version = in.u32();
    const std::uint32_t header = version == 0 ? 48 : in.u32();
    in.seek(version == 0 ? 32 : 36);
    const std::uint32_t pixel_size = in.u32();
    const std::uint32_t alpha_size = in.u32();
    // Added up in 64 bits, as the 32-bit sizes could wrap round to a total that fits. The spans
    // returned look into `qnt`, which must outlive them.
    if (in.overrun() || std::uint64_t{header} + pixel_size + alpha_size > qnt.size())
        throw std::runtime_error("the QNT blocks do not fit the file");
    return {qnt.subspan(header, pixel_size), qnt.subspan(header + pixel_size, alpha_size)};
}

namespace {

std::uint8_t At(std::span<const std::uint8_t> bytes, std::size_t i) {
    if (i >= bytes.size())
        throw std::out_of_range("a QNT plane read past its end");
    return bytes[i];
}

} // namespace

Bitmap ReferenceDecodeQnt(std::span<const std::uint8_t> planes, std::span<const std::uint8_t> alpha,
                          int width, int height) {
    const std::size_t padded_width = (static_cast<std::size_t>(width) + 1) / 2 * 2;
    const std::size_t padded_height = (static_cast<std::size_t>(height) + 1) / 2 * 2;
    const std::size_t plane_size = padded_width * padded_height;
    const bool grey = planes.empty();
    const bool with_alpha = !alpha.empty();
    Bitmap out;
    out.reset(width, height, with_alpha ? 32 : 24);
    const int bpp = out.bytes_per_pixel();
    // The stored difference of channel c (0 to 2: B, G, R; 3: alpha) at (x, y).
    auto stored = [&](int c, int x, int y) -> std::uint8_t {
        if (c == 3 || grey)
            return At(alpha, static_cast<std::size_t>(y) * padded_width + x);
        // A cell holds its left column, then its right. In a plane padded to 4 x 4, pixel (2, 1)
        // is in cell 1, at 1 * 4 + 0 * 2 + 1 = 5.
        const std::size_t cell =
            static_cast<std::size_t>(y / 2) * (padded_width / 2) + static_cast<std::size_t>(x / 2);
        return At(planes, c * plane_size + cell * 4 + (x % 2) * 2 + (y % 2));
    };
    auto value = [&](int c, int x, int y) -> std::uint8_t& {
        return out.row(y)[static_cast<std::size_t>(x) * bpp + c];
    };
    // Pixels must be restored in this order, because each prediction reads finished values to the
    // left and above.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (with_alpha ? 4 : 3); ++c) {
                int prediction = 0;
                if (y == 0 && x == 0)
                    prediction = 0;
                else if (y == 0)
                    prediction = value(c, x - 1, y);
                else if (x == 0)
                    prediction = value(c, x, y - 1);
                else
                    prediction = (value(c, x - 1, y) + value(c, x, y - 1)) / 2;
                // With 10 to the left and 13 above, the prediction is 11; a stored 20 then gives
                // -9, kept as 247.
                const int d = stored(c, x, y);
                value(c, x, y) =
                    static_cast<std::uint8_t>(x == 0 && y == 0 ? d : (prediction - d) & 0xFF);
            }
    // The loop has filled channel 3 from the same rows as the greys, so it is made opaque only
    // afterwards.
    if (grey && with_alpha)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                value(3, x, y) = 255;
    return out;
}

} // namespace tessaly::test
