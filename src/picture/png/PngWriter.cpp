#include "picture/png/PngWriter.h"

#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <libdeflate.h>
#include <span>

namespace tessaly {
namespace {

// PNG's colour types.
constexpr std::uint8_t kPalette = 3, kRgb = 2, kRgba = 6;

// The libdeflate level for each of the levels 0 ... 9 a user gives (zlib's scale): about the
// size zlib gives at that level, or smaller, in less time; 9 is libdeflate's smallest.
constexpr std::array<int, 10> kDeflateLevels = {0, 1, 2, 3, 5, 6, 7, 8, 10, 12};

// A compressor per level and thread, made on first use and kept: making one costs more than
// compressing a small picture.
libdeflate_compressor* CompressorFor(int level) {
    struct Compressors {
        std::array<libdeflate_compressor*, 13> by_level{};
        ~Compressors() {
            for (libdeflate_compressor* compressor : by_level)
                libdeflate_free_compressor(compressor);
        }
    };
    thread_local Compressors compressors;
    libdeflate_compressor*& compressor = compressors.by_level[static_cast<std::size_t>(level)];
    if (compressor == nullptr)
        compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr)
        throw Error("cannot write the PNG picture: out of memory");
    return compressor;
}

// The fewest bits per pixel that hold the picture's indexes and its palette: an entry past the
// depth's reach must be unused and black (as a reader fills a short palette), so reading the
// file back gives the same bitmap.
int PaletteDepth(const Bitmap& bitmap) {
    const std::span<const std::uint8_t> indexes(
        bitmap.pixels.data(), bitmap.stride() * static_cast<std::size_t>(bitmap.height));
    std::uint8_t highest = 0;
    for (const std::uint8_t index : indexes)
        highest = std::max(highest, index);
    for (int i = 255; i > highest; --i) {
        if (bitmap.palette[static_cast<std::size_t>(i)] != PaletteEntry{}) {
            highest = static_cast<std::uint8_t>(i);
            break;
        }
    }
    return highest < 2 ? 1 : highest < 4 ? 2 : highest < 16 ? 4 : 8;
}

// Palette indexes packed `kDepth` bits to a byte, the leftmost pixel in the highest bits; the
// last byte's unused bits are zero.
template <int kDepth> void PackRow(const std::uint8_t* row, std::size_t width, std::uint8_t* out) {
    constexpr std::size_t kPerByte = 8 / kDepth;
    std::size_t x = 0;
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < kPerByte; ++k)
            byte = byte << kDepth | row[x + k];
        *out++ = static_cast<std::uint8_t>(byte);
    }
    if (x < width) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < kPerByte; ++k)
            byte = byte << kDepth | (x + k < width ? row[x + k] : 0u);
        *out = static_cast<std::uint8_t>(byte);
    }
}

// A row of the bitmap in the file's sample order: palette indexes (packed below 8 bits), or
// RGB / RGBA from the bitmap's BGR / BGRA.
void FileRow(const Bitmap& bitmap, int y, std::uint8_t colour_type, int depth, std::uint8_t* out) {
    const std::uint8_t* row = bitmap.row(y);
    const auto width = static_cast<std::size_t>(bitmap.width);
    if (colour_type == kPalette) {
        switch (depth) {
        case 1:
            PackRow<1>(row, width, out);
            break;
        case 2:
            PackRow<2>(row, width, out);
            break;
        case 4:
            PackRow<4>(row, width, out);
            break;
        default:
            std::memcpy(out, row, width);
            break;
        }
    } else if (colour_type == kRgba) {
        for (std::size_t x = 0; x < width; ++x, row += 4, out += 4) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            out[3] = row[3];
        }
    } else {
        const std::size_t in_step = bitmap.bits == 32 ? 4 : 3;
        for (std::size_t x = 0; x < width; ++x, row += in_step, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
    }
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Writes the filter's type byte and the row filtered by it (against `above`, zeros for the
// first row); `step` is the bytes of a pixel, at least 1.
void FilterRow(PngFilters filter, const std::uint8_t* row, const std::uint8_t* above,
               std::size_t size, std::size_t step, std::uint8_t* out) {
    *out++ = static_cast<std::uint8_t>(filter == PngFilters::Sub       ? 1
                                       : filter == PngFilters::Up      ? 2
                                       : filter == PngFilters::Average ? 3
                                       : filter == PngFilters::Paeth   ? 4
                                                                       : 0);
    switch (filter) {
    case PngFilters::Sub:
        std::memcpy(out, row, std::min(step, size));
        for (std::size_t x = step; x < size; ++x)
            out[x] = static_cast<std::uint8_t>(row[x] - row[x - step]);
        break;
    case PngFilters::Up:
        for (std::size_t x = 0; x < size; ++x)
            out[x] = static_cast<std::uint8_t>(row[x] - above[x]);
        break;
    case PngFilters::Average:
        for (std::size_t x = 0; x < size; ++x) {
            const int left = x >= step ? row[x - step] : 0;
            out[x] = static_cast<std::uint8_t>(row[x] - ((left + above[x]) >> 1));
        }
        break;
    case PngFilters::Paeth:
        for (std::size_t x = 0; x < step && x < size; ++x)
            out[x] = static_cast<std::uint8_t>(row[x] - above[x]);
        for (std::size_t x = step; x < size; ++x)
            out[x] =
                static_cast<std::uint8_t>(row[x] - Paeth(row[x - step], above[x], above[x - step]));
        break;
    default:
        std::memcpy(out, row, size);
        break;
    }
}

// The sum of the filtered bytes read as signed distances from 0: libpng's measure for its
// choice per row, the smallest sum being the likeliest to compress well.
std::uint64_t Spread(const std::uint8_t* filtered, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t x = 0; x < size; ++x)
        sum += filtered[x] < 128 ? filtered[x] : 256 - filtered[x];
    return sum;
}

// The filter for every row of a kind of picture. Measured on game pictures at the default
// level, Sub gives the smallest files of 8-bit palette and colour rows (smaller than the choice
// per row, which costs five trials a row), Up those of packed palette rows, whose bytes hold
// two or more pixels each.
PngFilters ChosenFilter(std::uint8_t colour_type, int depth) {
    return colour_type == kPalette && depth < 8 ? PngFilters::Up : PngFilters::Sub;
}

void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Appends a chunk whose data was written at `out`'s end past room for the length and type,
// which `BeginChunk` made.
std::size_t BeginChunk(std::vector<std::uint8_t>& out, const char* type) {
    const std::size_t start = out.size();
    out.resize(start + 8);
    std::memcpy(out.data() + start + 4, type, 4);
    return start;
}

void EndChunk(std::vector<std::uint8_t>& out, std::size_t start) {
    const std::size_t length = out.size() - start - 8;
    PutBigEndian32(out.data() + start, static_cast<std::uint32_t>(length));
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + start + 4, length + 4);
    out.resize(out.size() + 4);
    PutBigEndian32(out.data() + out.size() - 4, crc);
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    PutBigEndian32(out.data() + out.size() - 4, value);
}

} // namespace

std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap, PngOffset offset, int level) {
    return PngFromBitmap(bitmap, offset, level, PngFilters::Chosen);
}

std::vector<std::uint8_t> PngFromBitmap(const Bitmap& bitmap, PngOffset offset, int level,
                                        PngFilters filters) {
    if (bitmap.empty() || (bitmap.bits != 8 && bitmap.bits != 24 && bitmap.bits != 32))
        throw Error(ErrorKind::CannotConvert,
                    "only 8-, 24- and 32-bit pictures are written as PNG");
    if (bitmap.pixels.size() < bitmap.stride() * static_cast<std::size_t>(bitmap.height))
        throw Error("the picture holds fewer pixels than its size says");
    if (level < 0 || level > 9)
        throw Error(fmt::format("the PNG compression level {} is not one of 0 ... 9", level));
    bool opaque = bitmap.bits == 32;
    for (std::size_t i = 3; opaque && i < bitmap.pixels.size(); i += 4)
        opaque = bitmap.pixels[i] == 255;
    const std::uint8_t colour_type = bitmap.bits == 8              ? kPalette
                                     : bitmap.bits == 24 || opaque ? kRgb
                                                                   : kRgba;
    const int depth = colour_type == kPalette ? PaletteDepth(bitmap) : 8;
    const auto width = static_cast<std::size_t>(bitmap.width);
    const auto height = static_cast<std::size_t>(bitmap.height);
    const std::size_t step = colour_type == kPalette ? 1 : colour_type == kRgb ? 3 : 4;
    const std::size_t row_size =
        colour_type == kPalette ? (width * static_cast<std::size_t>(depth) + 7) / 8 : width * step;
    if (filters == PngFilters::Chosen)
        filters = ChosenFilter(colour_type, depth);

    // The rows filtered, each after its filter's type byte: what IDAT's zlib stream holds.
    // Two rows of the file's samples (this one and the one above), and the trial rows of the
    // choice per row.
    std::vector<std::uint8_t> filtered(height * (row_size + 1));
    std::vector<std::uint8_t> rows(2 * row_size);
    std::uint8_t* row = rows.data();
    std::uint8_t* above = rows.data() + row_size;
    std::vector<std::uint8_t> trial;
    if (filters == PngFilters::Adaptive)
        trial.resize(row_size + 1);
    for (std::size_t y = 0; y < height; ++y) {
        FileRow(bitmap, static_cast<int>(y), colour_type, depth, row);
        std::uint8_t* out = filtered.data() + y * (row_size + 1);
        if (filters != PngFilters::Adaptive) {
            FilterRow(filters, row, above, row_size, step, out);
        } else {
            std::uint64_t best = UINT64_MAX;
            for (const PngFilters each : {PngFilters::None, PngFilters::Sub, PngFilters::Up,
                                          PngFilters::Average, PngFilters::Paeth}) {
                FilterRow(each, row, above, row_size, step, trial.data());
                const std::uint64_t spread = Spread(trial.data() + 1, row_size);
                if (spread < best) {
                    best = spread;
                    std::memcpy(out, trial.data(), row_size + 1);
                }
            }
        }
        std::swap(row, above);
    }

    libdeflate_compressor* compressor =
        CompressorFor(kDeflateLevels[static_cast<std::size_t>(level)]);
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    out.reserve(8 + 25 + 12 + 3 * 256 + 21 + 12 + bound + 12);

    std::size_t chunk = BeginChunk(out, "IHDR");
    Append32(out, static_cast<std::uint32_t>(width));
    Append32(out, static_cast<std::uint32_t>(height));
    // Bit depth, colour type, then deflate, the standard filters, no interlace.
    out.insert(out.end(), {static_cast<std::uint8_t>(depth), colour_type, 0, 0, 0});
    EndChunk(out, chunk);
    if (colour_type == kPalette) {
        chunk = BeginChunk(out, "PLTE");
        for (int i = 0; i < 1 << depth; ++i) {
            const PaletteEntry& entry = bitmap.palette[static_cast<std::size_t>(i)];
            out.insert(out.end(), {entry.r, entry.g, entry.b});
        }
        EndChunk(out, chunk);
    }
    if (offset != PngOffset{}) {
        chunk = BeginChunk(out, "oFFs");
        Append32(out, static_cast<std::uint32_t>(offset.x));
        Append32(out, static_cast<std::uint32_t>(offset.y));
        out.push_back(0); // in pixels
        EndChunk(out, chunk);
    }
    chunk = BeginChunk(out, "IDAT");
    const std::size_t data_at = out.size();
    out.resize(data_at + bound);
    const std::size_t packed = libdeflate_zlib_compress(
        compressor, filtered.data(), filtered.size(), out.data() + data_at, bound);
    if (packed == 0)
        throw Error("cannot write the PNG picture: the compressed data does not fit");
    out.resize(data_at + packed);
    EndChunk(out, chunk);
    chunk = BeginChunk(out, "IEND");
    EndChunk(out, chunk);
    return out;
}

} // namespace tessaly
