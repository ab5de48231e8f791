/*
 * Encodes a frame sequence as an APNG in memory. One pixel layout is chosen for the whole file
 * after looking at every frame. Each frame is then converted to that layout, cut to the rectangle
 * that differs from the frame before, filtered, compressed and appended as chunks. The previous
 * frame's converted pixels are kept from one round to the next for that comparison, so frames must
 * be handled in playing order. The caller gets the bytes only when every frame has been encoded.
 */
#include "animation/ApngWriter.h"

#include "animation/FrameDifference.h"
#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <span>
#include <zlib.h>

namespace tessaly {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourPalette = 3;
constexpr std::uint8_t kColourRgb = 2;
constexpr std::uint8_t kColourRgba = 6;
// fcTL: keep the canvas after the frame (APNG_DISPOSE_OP_NONE), and replace the frame's
// rectangle, alpha included, instead of blending over it (APNG_BLEND_OP_SOURCE).
constexpr std::uint8_t kDisposeNone = 0;
constexpr std::uint8_t kBlendSource = 0;
// PNG limits a chunk's length to 2^31 - 1, although the field has 32 bits.
constexpr std::size_t kChunkLimit = 0x7FFFFFFF;

// The frames' pixels as the file stores them: palette indexes, R G B, or R G B A.
struct Layout {
    std::uint8_t colour_type = kColourRgb;
    int channels = 3;
};

// PNG stores integers with the most significant byte first, so 258 becomes 0, 0, 1, 2.
void BigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}
void BigEndian16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Appends a chunk: length, type, data and the CRC of type and data.
void Chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
           std::span<const std::uint8_t> first, std::span<const std::uint8_t> rest = {}) {
    // The data comes in two parts so that an fdAT chunk can put its sequence number before the
    // compressed bytes without joining them in another buffer first.
    const std::size_t length = first.size() + rest.size();
    if (length > kChunkLimit)
        throw Error(ErrorKind::OutputTooLarge, "a frame is too large for a PNG chunk");
    BigEndian32(out, static_cast<std::uint32_t>(length));
    // The CRC covers the type and the data but not the length, so its start is noted after the
    // length is written.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), rest.begin(), rest.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes at most a uInt at a time.
    for (std::size_t at = type_at; at < out.size();) {
        const std::size_t n = std::min<std::size_t>(out.size() - at, 1u << 30);
        crc = crc32(crc, out.data() + at, static_cast<uInt>(n));
        at += n;
    }
    BigEndian32(out, static_cast<std::uint32_t>(crc));
}

// The frame's pixels in the file's layout, width × height × channels bytes.
void StoredPixels(const Bitmap& frame, const Layout& layout, std::vector<std::uint8_t>& out) {
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    out.resize(count * static_cast<std::size_t>(layout.channels));
    // The pixels are indexed straight across row ends, so the rows must follow each other without
    // padding.
    const std::uint8_t* p = frame.pixels.data();
    std::uint8_t* o = out.data();
    if (layout.colour_type == kColourPalette) {
        std::memcpy(o, p, count);
        return;
    }
    const bool rgba = layout.channels == 4;
    for (std::size_t i = 0; i < count; ++i) {
        switch (frame.bits) {
        case 8: {
            const PaletteEntry& e = frame.palette[p[i]];
            o[0] = e.r, o[1] = e.g, o[2] = e.b;
            if (rgba)
                o[3] = 255;
            break;
        }
        case 24:
            // The source holds blue first and PNG wants red first: the bytes 10, 20, 30 are stored
            // as 30, 20, 10.
            o[0] = p[3 * i + 2], o[1] = p[3 * i + 1], o[2] = p[3 * i];
            if (rgba)
                o[3] = 255;
            break;
        default:
            o[0] = p[4 * i + 2], o[1] = p[4 * i + 1], o[2] = p[4 * i];
            // Alpha is left out only when the scan in AnimatedPngBytes found every 32-bit pixel
            // opaque, so nothing is lost by skipping it.
            if (rgba)
                o[3] = p[4 * i + 3];
            break;
        }
        o += layout.channels;
    }
}

// Picks whichever of left, above and upper left is nearest to a + b - c. For 50, 60 and 55 the
// estimate is 55, the distances are 5, 5 and 0, and the result is 55. Ties go to a, then b; a
// decoder breaks them in the same order, so changing it would corrupt pixels.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Appends one filtered row: its filter type, then the filtered bytes. `above` is the row
// before it (zeros for the first); `bpp` the bytes of a pixel.
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t size,
               std::size_t bpp, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(type);
    for (std::size_t i = 0; i < size; ++i) {
        // The left neighbours lie one whole pixel back, so that red is predicted from red. At the
        // left edge of the rectangle they count as 0, even if the canvas has pixels there, because
        // a decoder unfilters the rectangle as a picture of its own.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= bpp ? above[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 0:
            predicted = 0;
            break;
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            // The sum is formed as an int and so does not wrap at 256: 200 and 100 give 150.
            predicted = (a + b) / 2;
            break;
        default:
            predicted = Paeth(a, b, c);
            break;
        }
        // The difference wraps modulo 256, so 3 - 5 is stored as 254, and the decoder's addition
        // wraps back to 3.
        out[1 + i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The rectangle's rows filtered as PNG filters them: none for palette indexes, else per row the
// filter whose bytes, read as signed, sum to the least (libpng's heuristic).
void FilterRect(const std::vector<std::uint8_t>& pixels, int width, const FrameRect& rect,
                const Layout& layout, std::vector<std::uint8_t>& out,
                std::vector<std::uint8_t>& trial) {
    const std::size_t bpp = static_cast<std::size_t>(layout.channels);
    const std::size_t size = static_cast<std::size_t>(rect.width) * bpp;
    const std::size_t stride = static_cast<std::size_t>(width) * bpp;
    out.resize((size + 1) * static_cast<std::size_t>(rect.height));
    // Holds two candidate rows, each with its filter type byte, followed by one row of zeros that
    // stands above the rectangle's first row.
    trial.assign(2 * (size + 1) + size, 0);
    const std::uint8_t* zeros = trial.data() + 2 * (size + 1);
    for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(rect.y + y) +
                                  bpp * static_cast<std::size_t>(rect.x);
        // The first row gets zeros even when the rectangle starts further down the canvas, since
        // the decoder knows no row above it. Later rows look one canvas row up, which is still
        // inside the rectangle.
        const std::uint8_t* above = y == 0 ? zeros : row - stride;
        std::uint8_t* dst = out.data() + (size + 1) * static_cast<std::size_t>(y);
        if (layout.colour_type == kColourPalette) {
            FilterRow(0, row, above, size, bpp, dst);
            continue;
        }
        std::uint64_t best_sum = std::numeric_limits<std::uint64_t>::max();
        for (int type = 0; type <= 4; ++type) {
            // The candidates take turns in the two slots. Overwriting one is harmless, as the best
            // row so far has already been copied to dst.
            std::uint8_t* candidate = trial.data() + (type % 2) * (size + 1);
            FilterRow(type, row, above, size, bpp, candidate);
            std::uint64_t sum = 0;
            // Starts at 1 to leave out the filter type byte. A byte of 255 counts as -1 and adds
            // 1, so small differences either way score low.
            for (std::size_t i = 1; i <= size; ++i)
                sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(candidate[i])));
            // Being strict, this keeps the lower filter type on a tie.
            if (sum < best_sum) {
                best_sum = sum;
                std::memcpy(dst, candidate, size + 1);
            }
        }
    }
}

// One zlib stream reused for every frame.
class Deflater {
public:
    Deflater() {
        if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw Error("cannot compress the frames: zlib cannot start");
    }
    ~Deflater() { deflateEnd(&stream_); }
    // Copying is ruled out because zlib's internal state belongs to this one stream, and a second
    // destructor would end it again.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Compress(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        // Resetting makes each frame a complete zlib stream of its own while keeping the allocated
        // memory. It also sets total_out back to 0, which the final resize relies on.
        deflateReset(&stream_);
        // The bound is the worst case for this input, so a single deflate call with Z_FINISH can
        // complete the stream.
        out.resize(deflateBound(&stream_, static_cast<uLong>(in.size())));
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        // The size tests stand before deflate in the condition, so it does not run with lengths
        // that were cut to fit a uInt.
        if (in.size() > std::numeric_limits<uInt>::max() ||
            out.size() > std::numeric_limits<uInt>::max() ||
            deflate(&stream_, Z_FINISH) != Z_STREAM_END)
            throw Error("cannot compress the frames: a frame is too large for zlib");
        out.resize(stream_.total_out);
    }

private:
    z_stream stream_{};
};

} // namespace

std::optional<std::vector<std::uint8_t>> AnimatedPngBytes(const FrameSequence& sequence,
                                                          const SaveProgress& progress) {
    // Must come first: it ensures that there is a front frame and that StoredPixels can read a
    // full picture from each one.
    CheckAnimationFrames(sequence);
    const Bitmap& first = *sequence.frames.front();
    const int width = first.width;
    const int height = first.height;
    bool one_palette = true;
    bool alpha = false;
    for (const Bitmap* frame : sequence.frames) {
        // Stays true only while every frame so far is 8-bit with the first frame's palette; a
        // single other frame turns the whole file to RGB or RGBA.
        one_palette = one_palette && frame->bits == 8 && frame->palette == first.palette;
        if (frame->bits == 32)
            for (std::size_t i = 3; i < frame->pixels.size() && !alpha; i += 4)
                alpha = frame->pixels[i] != 255;
    }
    const Layout layout = one_palette ? Layout{kColourPalette, 1}
                          : alpha     ? Layout{kColourRgba, 4}
                                      : Layout{kColourRgb, 3};
    // The frame delay's denominator is a 16-bit field, and APNG reads 0 there as 100, so the rate
    // is held to 1 to 65535.
    const std::uint16_t rate = static_cast<std::uint16_t>(std::clamp(sequence.rate, 1, 65535));

    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> fields;
    BigEndian32(fields, static_cast<std::uint32_t>(width));
    BigEndian32(fields, static_cast<std::uint32_t>(height));
    // 8 bits per channel, the colour type, then the standard compression and filter methods and no
    // interlacing.
    fields.insert(fields.end(), {8, layout.colour_type, 0, 0, 0});
    Chunk(out, "IHDR", fields);
    fields.clear();
    BigEndian32(fields, static_cast<std::uint32_t>(sequence.frames.size()));
    BigEndian32(fields, 0); // plays: 0 is forever
    Chunk(out, "acTL", fields);
    if (one_palette) {
        fields.clear();
        for (const PaletteEntry& e : first.palette)
            fields.insert(fields.end(), {e.r, e.g, e.b});
        Chunk(out, "PLTE", fields);
    }

    Deflater deflater;
    std::vector<std::uint8_t> previous, current, filtered, trial, compressed;
    // The fcTL and fdAT chunks share one count without gaps, while IDAT carries no number: frame 0
    // uses 0, frame 1 uses 1 and 2, frame 2 uses 3 and 4.
    std::uint32_t sequence_number = 0;
    for (std::size_t k = 0; k < sequence.frames.size(); ++k) {
        StoredPixels(*sequence.frames[k], layout, current);
        // The first frame must cover the canvas, because its IDAT is also the default picture.
        const FrameRect rect =
            k == 0 ? FrameRect{0, 0, width, height}
                   : ChangedRect(previous.data(), current.data(), width, height, layout.channels);

        fields.clear();
        BigEndian32(fields, sequence_number++);
        BigEndian32(fields, static_cast<std::uint32_t>(rect.width));
        BigEndian32(fields, static_cast<std::uint32_t>(rect.height));
        BigEndian32(fields, static_cast<std::uint32_t>(rect.x));
        BigEndian32(fields, static_cast<std::uint32_t>(rect.y));
        BigEndian16(fields, 1); // shown for 1 / rate seconds
        BigEndian16(fields, rate);
        fields.insert(fields.end(), {kDisposeNone, kBlendSource});
        Chunk(out, "fcTL", fields);

        FilterRect(current, width, rect, layout, filtered, trial);
        deflater.Compress(filtered, compressed);
        if (k == 0) {
            Chunk(out, "IDAT", compressed);
        } else {
            fields.clear();
            BigEndian32(fields, sequence_number++);
            Chunk(out, "fdAT", fields, compressed);
        }
        // Keeps this frame for the next comparison and hands the older buffer back for reuse.
        std::swap(previous, current);
        if (progress &&
            !progress(static_cast<int>(k + 1), static_cast<int>(sequence.frames.size())))
            return std::nullopt;
    }
    Chunk(out, "IEND", {});
    return out;
}

} // namespace tessaly
