#include "picture/vsp/VspDecoder.h"

#include "base/ByteReader.h"
#include "picture/PictureSizeBound.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

namespace {

constexpr int kPlanes = 4;
constexpr std::size_t kPaletteOffset = 0x0A;

// Plane rows are stored in whole blocks of this many, so that the pixel pass can take a block
// of rows at once and every plane starts on a 16-byte boundary.
constexpr std::size_t kRowBlock = 16;
// The fast command path writes whole chunks of this many bytes, up to kChunk - 1 past the rows
// a command covers; a column group keeps that much room after its last plane.
constexpr std::size_t kChunk = 16;
// The fast command path runs while this many input bytes remain: the longest command is 4
// bytes, and the literal scan looks at 16 at once and may copy 16 from its last stretch.
constexpr std::size_t kFastInput = 32;

// Columns are decoded in groups of this many, and a group is turned into pixels while the next
// is decoded: the planes stay in the first-level cache, and each output row gets 64 bytes at a
// time.
constexpr std::size_t kGroup = 8;

// The planes of one group of columns and of the column before it, each plane `plane_rows`
// bytes (the height rounded up to whole blocks of rows), column after column. Slot 0 holds the
// column before the group, all zeros before column 0, so that the previous column is always
// the slot before.
class ColumnGroup {
public:
    explicit ColumnGroup(std::size_t height)
        : plane_rows_((height + kRowBlock - 1) / kRowBlock * kRowBlock),
          column_bytes_(kPlanes * plane_rows_),
          bytes_(std::make_unique<std::uint8_t[]>((kGroup + 1) * column_bytes_ + kChunk)) {}

    std::size_t plane_rows() const { return plane_rows_; }
    std::size_t column_bytes() const { return column_bytes_; }
    // Column `i` of the group; column -1 is the one before the group.
    std::uint8_t* column(std::ptrdiff_t i) {
        return bytes_.get() + static_cast<std::size_t>(i + 1) * column_bytes_;
    }
    // Starts a group that follows `group` (a full one): its last column is the one before.
    void follow(ColumnGroup& group) {
        std::memcpy(column(-1), group.column(kGroup - 1), column_bytes_);
    }

private:
    std::size_t plane_rows_;
    std::size_t column_bytes_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// Spreads the 8 bits of a plane byte over 8 pixel bytes, the most significant bit first
// (leftmost), each pixel byte holding 0 or 1.
constexpr std::array<std::uint64_t, 256> MakeSpreadTable() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        std::uint64_t spread = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((v >> (7 - i)) & 1)
                spread |= std::uint64_t{1} << (8 * i);
        table[v] = spread;
    }
    return table;
}
constexpr auto kSpread = MakeSpreadTable();

// Rows [y, y + count) of one column's four planes (plane k gives bit k) as 8 pixels a row.
void EmitRows(const std::uint8_t* column, std::size_t plane_rows, std::size_t y, std::size_t count,
              std::uint8_t* out, std::size_t stride) {
    const std::uint8_t* p0 = column;
    const std::uint8_t* p1 = column + plane_rows;
    const std::uint8_t* p2 = column + 2 * plane_rows;
    const std::uint8_t* p3 = column + 3 * plane_rows;
    for (std::size_t r = y; r < y + count; ++r, out += stride) {
        const std::uint64_t eight =
            kSpread[p0[r]] | (kSpread[p1[r]] << 1) | (kSpread[p2[r]] << 2) | (kSpread[p3[r]] << 3);
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(eight >> (8 * i));
        std::memcpy(out, bytes, 8);
    }
}

#if defined(__SSE2__)
// Exchanges the bits of `x` at the positions of `m` shifted up by S with the bits of `y` at
// the positions of `m`.
template <int S> void SwapBits(__m128i& x, __m128i& y, __m128i m) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(x, S), y), m);
    y = _mm_xor_si128(y, t);
    x = _mm_xor_si128(x, _mm_slli_epi16(t, S));
}

void StoreTwoRows(std::uint8_t* out, std::size_t stride, __m128i rows) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), rows);
    _mm_storeh_pd(reinterpret_cast<double*>(out + stride), _mm_castsi128_pd(rows));
}

// Four rows of one column from their nibble pairs: byte j of a row's four holds pixel j in its
// high nibble and pixel j + 4 in its low one.
void EmitFourRows(__m128i pairs, std::uint8_t* out, std::size_t stride) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i left = _mm_and_si128(_mm_srli_epi16(pairs, 4), low);
    const __m128i right = _mm_and_si128(pairs, low);
    StoreTwoRows(out, stride, _mm_unpacklo_epi32(left, right));
    StoreTwoRows(out + 2 * stride, stride, _mm_unpackhi_epi32(left, right));
}

// Rows [y, y + 16) of one column. The bits are regrouped so that each byte lane holds two
// whole pixels as nibbles (pixels i and i + 4), then the lanes are interleaved into rows.
void EmitBlock(const std::uint8_t* column, std::size_t plane_rows, std::size_t y, std::uint8_t* out,
               std::size_t stride) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + plane_rows + y));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 2 * plane_rows + y));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 3 * plane_rows + y));
    // Bit 2m+1 of a plane byte is the left pixel of pair m, bit 2m the right one. After these,
    // b and d hold the left pixels' two-bit halves (planes 1-0 and 3-2), a and c the right's.
    SwapBits<1>(a, b, _mm_set1_epi8(0x55));
    SwapBits<1>(c, d, _mm_set1_epi8(0x55));
    // Now nibble q of a holds pixel 7 - 4q, of b 6 - 4q, of c 5 - 4q, of d 4 - 4q.
    SwapBits<2>(a, c, _mm_set1_epi8(0x33));
    SwapBits<2>(b, d, _mm_set1_epi8(0x33));
    const __m128i dc_lo = _mm_unpacklo_epi8(d, c);
    const __m128i dc_hi = _mm_unpackhi_epi8(d, c);
    const __m128i ba_lo = _mm_unpacklo_epi8(b, a);
    const __m128i ba_hi = _mm_unpackhi_epi8(b, a);
    EmitFourRows(_mm_unpacklo_epi16(dc_lo, ba_lo), out, stride);
    EmitFourRows(_mm_unpackhi_epi16(dc_lo, ba_lo), out + 4 * stride, stride);
    EmitFourRows(_mm_unpacklo_epi16(dc_hi, ba_hi), out + 8 * stride, stride);
    EmitFourRows(_mm_unpackhi_epi16(dc_hi, ba_hi), out + 12 * stride, stride);
}
#endif

// The pixel rows of a decoded group still to be made. The command decoding of the next group
// leaves the vector units idle, mostly while it waits on its jumps; so the rows are made a
// block at a time from there (see DecodePlane), and what is left when that group is done.
class PendingRows {
public:
    void start(ColumnGroup& group, std::size_t count, std::size_t first, std::size_t height,
               std::size_t stride, std::uint8_t* pixels) {
        group_ = &group;
        count_ = count;
        first_ = first;
        height_ = height;
        stride_ = stride;
        pixels_ = pixels;
        i_ = 0;
        y_ = 0;
#if defined(__SSE2__)
        whole_ = height / kRowBlock * kRowBlock;
#else
        whole_ = 0;
#endif
    }

    // Makes one block of rows of one column, if any are left.
    void step() {
#if defined(__SSE2__)
        if (y_ == whole_)
            return;
        EmitBlock(group_->column(static_cast<std::ptrdiff_t>(i_)), group_->plane_rows(), y_,
                  pixels_ + y_ * stride_ + (first_ + i_) * 8, stride_);
        if (++i_ == count_) {
            i_ = 0;
            y_ += kRowBlock;
        }
#endif
    }

    // Makes all the rows left.
    void finish() {
        if (group_ == nullptr)
            return;
        while (y_ < whole_)
            step();
        for (std::size_t i = 0; i < count_; ++i)
            EmitRows(group_->column(static_cast<std::ptrdiff_t>(i)), group_->plane_rows(), whole_,
                     height_ - whole_, pixels_ + whole_ * stride_ + (first_ + i) * 8, stride_);
        group_ = nullptr;
    }

private:
    ColumnGroup* group_ = nullptr;
    std::size_t count_ = 0, first_ = 0, height_ = 0, stride_ = 0;
    std::uint8_t* pixels_ = nullptr;
    std::size_t i_ = 0, y_ = 0, whole_ = 0;
};

// The command stream and the state that lives across planes and columns.
struct Stream {
    const std::uint8_t* next;
    const std::uint8_t* end;
    // The mask lives across planes and columns; only the plane copies clear it.
    std::uint8_t mask = 0;

    std::size_t remaining() const { return static_cast<std::size_t>(end - next); }
};

// Bytes each command takes, the command byte included.
constexpr std::array<std::uint8_t, 256> MakeCommandLengths() {
    std::array<std::uint8_t, 256> lengths{};
    for (auto& l : lengths)
        l = 1;
    lengths[0x00] = 2;
    lengths[0x01] = 3;
    lengths[0x02] = 4;
    lengths[0x03] = lengths[0x04] = lengths[0x05] = 2;
    lengths[0x07] = 2;
    return lengths;
}
constexpr auto kCommandLength = MakeCommandLengths();

// Whole-chunk fills and copies for the fast path: they cover `count` bytes and may write up to
// kChunk - 1 bytes more, onto rows not decoded yet (later rows of the plane, the planes and
// column after it, or the group's spare room). The source of a copy is always another plane, a
// plane's rows or more before, so no chunk reads what an earlier one wrote.
#if defined(__SSE2__)
void FillChunks(std::uint8_t* dst, __m128i pattern, std::size_t count) {
    for (std::size_t i = 0; i < count; i += kChunk)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), pattern);
}
void FillChunks(std::uint8_t* dst, std::uint8_t v, std::size_t count) {
    FillChunks(dst, _mm_set1_epi8(static_cast<char>(v)), count);
}
void FillPairChunks(std::uint8_t* dst, std::uint8_t a, std::uint8_t b, std::size_t count) {
    FillChunks(dst, _mm_set1_epi16(static_cast<short>(a | (b << 8))), count);
}
void XorCopyChunks(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t mask,
                   std::size_t count) {
    const __m128i m = _mm_set1_epi8(static_cast<char>(mask));
    for (std::size_t i = 0; i < count; i += kChunk) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(v, m));
    }
}
#else
void FillChunks(std::uint8_t* dst, std::uint8_t v, std::size_t count) {
    std::uint8_t chunk[kChunk];
    std::memset(chunk, v, kChunk);
    for (std::size_t i = 0; i < count; i += kChunk)
        std::memcpy(dst + i, chunk, kChunk);
}
void FillPairChunks(std::uint8_t* dst, std::uint8_t a, std::uint8_t b, std::size_t count) {
    std::uint8_t chunk[kChunk];
    for (std::size_t i = 0; i < kChunk; i += 2) {
        chunk[i] = a;
        chunk[i + 1] = b;
    }
    for (std::size_t i = 0; i < count; i += kChunk)
        std::memcpy(dst + i, chunk, kChunk);
}
void XorCopyChunks(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t mask,
                   std::size_t count) {
    for (std::size_t i = 0; i < count; i += kChunk) {
        std::uint8_t chunk[kChunk];
        std::memcpy(chunk, src + i, kChunk);
        for (auto& b : chunk)
            b = static_cast<std::uint8_t>(b ^ mask);
        std::memcpy(dst + i, chunk, kChunk);
    }
}
#endif

// Which of the 16 bytes at `next` are command bytes (0x00-0x07), one bit each, lowest first.
unsigned CommandBytes(const std::uint8_t* next) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
    // Command bytes are those that saturate to 0 when 7 is taken off.
    const __m128i command =
        _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(7)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(command));
#else
    unsigned commands = 0;
    for (unsigned i = 0; i < 16; ++i)
        commands |= (next[i] < 0x08 ? 1u : 0u) << i;
    return commands;
#endif
}

// (fast path) Literal rows, escaped or not, into `plane` from row `y` on, until a command of
// another kind, the plane's end or the end of the fast path's input; gives the row reached.
// The stream is looked at 16 bytes at a time; each stretch of plain literals goes in as one
// 16-byte chunk, the rows advancing over the literals only.
std::size_t LiteralRows(Stream& in, std::uint8_t* plane, std::size_t y, std::size_t height) {
    while (y < height && in.remaining() >= kFastInput) {
        const std::uint8_t* at = in.next;
        // Bit 16 stands for the next window.
        const unsigned commands = CommandBytes(at) | 0x10000u;
        unsigned i = 0; // the start of the stretch of literals in this window
        bool other_command = false;
        for (;;) {
            const auto stop = static_cast<unsigned>(std::countr_zero(commands >> i << i));
            const std::size_t rows = std::min<std::size_t>(stop - i, height - y);
            std::memcpy(plane + y, at + i, kChunk);
            y += rows;
            if (y == height) {
                i += static_cast<unsigned>(rows);
                break;
            }
            if (stop == 16 || at[stop] != 0x07) {
                other_command = stop < 16;
                i = stop;
                break;
            }
            plane[y++] = at[stop + 1];
            i = stop + 2;
            if (y == height || i >= 16)
                break;
        }
        in.next = at + i;
        if (other_command)
            break;
    }
    return y;
}

enum class PlaneEnd {
    Complete,  // every row of the plane decoded
    Broken,    // the data ended early or a command ran past the column; nothing of it written
    SlowInput, // (fast path) fewer than kFastInput bytes remain; carry on with the exact path
};

// Decodes rows `y` onwards of plane `p` of the column at `cur`; `prev` is the column before.
// The fast form runs while kFastInput bytes of input remain and writes whole chunks; the exact
// form checks every command against the input left and writes only the rows it covers.
template <bool kFast>
PlaneEnd DecodePlane(Stream& stream, std::uint8_t* cur, const std::uint8_t* prev, int p,
                     std::size_t plane_rows, std::size_t height, std::size_t& y,
                     PendingRows& pending) {
    // A copy that the plane writes cannot be taken to change, so that it stays in registers.
    Stream in = stream;
    const auto finish = [&](PlaneEnd end) {
        stream = in;
        return end;
    };
    std::uint8_t* plane = cur + static_cast<std::size_t>(p) * plane_rows;
    const std::uint8_t* prev_plane = prev + static_cast<std::size_t>(p) * plane_rows;
    while (y < height) {
        if constexpr (kFast) {
            if (in.remaining() < kFastInput)
                return finish(PlaneEnd::SlowInput);
        } else if (in.remaining() == 0 || in.remaining() < kCommandLength[*in.next]) {
            return finish(PlaneEnd::Broken);
        }
        const std::uint8_t* at = in.next;
        const std::uint8_t c = at[0];
        if constexpr (kFast) {
            if (c >= 0x07) {
                y = LiteralRows(in, plane, y, height);
                continue;
            }
        }
        if constexpr (kFast)
            pending.step();
        const std::size_t left = height - y;
        switch (c) {
        case 0x00: {
            const std::size_t count = std::size_t{at[1]} + 1;
            if (count > left)
                return finish(PlaneEnd::Broken);
            if constexpr (kFast)
                XorCopyChunks(plane + y, prev_plane + y, 0, count);
            else
                std::memcpy(plane + y, prev_plane + y, count);
            y += count;
            break;
        }
        case 0x01: {
            const std::size_t count = std::size_t{at[1]} + 1;
            if (count > left)
                return finish(PlaneEnd::Broken);
            if constexpr (kFast)
                FillChunks(plane + y, at[2], count);
            else
                std::memset(plane + y, at[2], count);
            y += count;
            break;
        }
        case 0x02: {
            const std::size_t pairs = std::size_t{at[1]} + 1;
            if (pairs * 2 > left)
                return finish(PlaneEnd::Broken);
            if constexpr (kFast) {
                FillPairChunks(plane + y, at[2], at[3], pairs * 2);
                y += pairs * 2;
            } else {
                for (std::size_t i = 0; i < pairs; ++i) {
                    plane[y++] = at[2];
                    plane[y++] = at[3];
                }
            }
            break;
        }
        case 0x03:
        case 0x04:
        case 0x05: {
            const int source = c - 0x03;
            const std::size_t count = std::size_t{at[1]} + 1;
            if (count > left)
                return finish(PlaneEnd::Broken);
            // A plane not yet decoded in this column is taken from the previous one.
            const std::uint8_t* from =
                (source < p ? cur : prev) + static_cast<std::size_t>(source) * plane_rows + y;
            if constexpr (kFast) {
                XorCopyChunks(plane + y, from, in.mask, count);
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    plane[y + i] = static_cast<std::uint8_t>(from[i] ^ in.mask);
            }
            y += count;
            in.mask = 0;
            break;
        }
        case 0x06:
            in.mask = 0xFF;
            break;
        case 0x07:
            plane[y++] = at[1];
            break;
        default:
            plane[y++] = c;
            break;
        }
        in.next += kCommandLength[c];
    }
    return finish(PlaneEnd::Complete);
}

} // namespace

std::size_t DecodeVspPlanes(std::span<const std::uint8_t> stream, int cols, int height,
                            std::span<std::uint8_t> pixels) {
    if (cols <= 0 || height <= 0)
        return 0;
    const auto h = static_cast<std::size_t>(height);
    const auto columns = static_cast<std::size_t>(cols);
    const std::size_t stride = columns * 8;
    if (pixels.size() / stride < h)
        return 0;

    // Two groups in turn: one being decoded, the one before it being made into rows.
    ColumnGroup groups[2] = {ColumnGroup(h), ColumnGroup(h)};
    PendingRows pending;
    const std::size_t plane_rows = groups[0].plane_rows();
    Stream in{stream.data(), stream.data() + stream.size()};
    bool fast = true;
    for (std::size_t first = 0; first < columns; first += kGroup) {
        ColumnGroup& group = groups[first / kGroup % 2];
        if (first > 0)
            group.follow(groups[(first / kGroup + 1) % 2]);
        const std::size_t count = std::min(kGroup, columns - first);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* cur = group.column(static_cast<std::ptrdiff_t>(i));
            const std::uint8_t* prev = cur - group.column_bytes();
            for (int p = 0; p < kPlanes; ++p) {
                std::size_t y = 0;
                PlaneEnd end = PlaneEnd::SlowInput;
                if (fast)
                    end = DecodePlane<true>(in, cur, prev, p, plane_rows, h, y, pending);
                if (end == PlaneEnd::SlowInput) {
                    fast = false;
                    end = DecodePlane<false>(in, cur, prev, p, plane_rows, h, y, pending);
                }
                if (end == PlaneEnd::Broken) {
                    // The rows not reached are 0, whatever the chunked writes left there.
                    std::uint8_t* from = cur + static_cast<std::size_t>(p) * plane_rows + y;
                    std::memset(from, 0,
                                static_cast<std::size_t>(cur + group.column_bytes() - from));
                    pending.finish();
                    pending.start(group, i + 1, first, h, stride, pixels.data());
                    pending.finish();
                    return first + i;
                }
            }
        }
        pending.finish();
        pending.start(group, count, first, h, stride, pixels.data());
    }
    pending.finish();
    return columns;
}

DecodeStatus DecodeVsp(std::span<const std::uint8_t> data, Bitmap& out, PictureInfo* info) {
    const auto header = ReadVspHeader(data);
    if (!header || PictureSizeProblem(data, *header))
        return DecodeStatus::Refused;
    Bitmap picture;
    picture.reset(header->width, header->height, 8);
    ByteReader in(data, kPaletteOffset);
    for (int i = 0; i < 16; ++i) {
        // Stored blue, red, green; 4-bit values, a stray high nibble masked off.
        const auto b = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        const auto r = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        const auto g = static_cast<std::uint8_t>((in.u8() & 0x0F) * 17);
        picture.palette[static_cast<std::size_t>(i)] = {r, g, b};
    }
    const int cols = header->width / 8;
    const std::size_t decoded =
        DecodeVspPlanes(data.subspan(header->data_offset), cols, header->height, picture.pixels);
    out = std::move(picture);
    if (info != nullptr)
        *info = *header;
    return decoded == static_cast<std::size_t>(cols) ? DecodeStatus::Complete
                                                     : DecodeStatus::Damaged;
}

} // namespace tessaly
