// The PNG writer's choices measured on real pictures: size and time of zlib's levels, of
// libdeflate's levels on the same filtered rows, and of each row filter at the default level,
// summed per kind of picture. Not a Google Benchmark: one table per question, for a person.
//   tessaly_bench_png_deflate [--rounds N] FILE.PNG|FOLDER...
// The pictures are PNG files as the program writes them (extract --image-format png): a
// palette picture at the fewest bits that hold it, 24-bit RGB, 32-bit RGBA.
#include "base/Bitmap.h"
#include "picture/png/PngFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <libdeflate.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::string kind;
    Bitmap bitmap;
    Bytes filtered; // the rows, each after its filter byte, as the writer deflates them
    bool palette = false;
};

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The IDAT chunks' data, joined.
Bytes IdatOf(const Bytes& png) {
    Bytes idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian32(png.data() + at);
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return idat;
}

Bytes Inflate(const Bytes& deflated) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit");
    Bytes out(deflated.size() * 4 + 4096);
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    for (;;) {
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw std::runtime_error("inflate");
        out.resize(out.size() * 2);
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// What the writer's libpng/zlib pair does with the filtered rows: window 15, memory level 8,
// Z_FILTERED where rows are filtered.
std::size_t ZlibSize(const Bytes& in, int level, bool filtered, Bytes& out) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const std::size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

std::size_t LibdeflateSize(const Bytes& in, libdeflate_compressor* compressor, Bytes& out) {
    out.resize(libdeflate_zlib_compress_bound(compressor, in.size()));
    return libdeflate_zlib_compress(compressor, in.data(), in.size(), out.data(), out.size());
}

struct Sum {
    std::size_t bytes = 0;
    double seconds = 0;
};

// The fastest of `rounds` runs of `work`, which gives a size.
Sum Time(int rounds, const std::function<std::size_t()>& work) {
    Sum best{0, 1e30};
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t bytes = work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = {bytes, std::min(best.seconds, seconds)};
    }
    return best;
}

std::vector<Picture> Load(const std::vector<std::filesystem::path>& inputs) {
    std::vector<Picture> pictures;
    std::vector<std::filesystem::path> files;
    for (const auto& input : inputs) {
        if (std::filesystem::is_directory(input)) {
            for (const auto& item : std::filesystem::recursive_directory_iterator(input))
                if (item.is_regular_file())
                    files.push_back(item.path());
        } else {
            files.push_back(input);
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const Bytes png = ReadFile(file);
        if (!IsPng(png) || png.size() < 26)
            continue;
        Picture picture;
        picture.bitmap = ReadPng(png);
        const int depth = png[24], colour_type = png[25];
        picture.palette = colour_type == 3;
        picture.kind = picture.palette    ? (depth <= 4 ? "palette 1-4 bit" : "palette 8-bit")
                       : colour_type == 2 ? "24-bit RGB"
                                          : "32-bit RGBA";
        // Level 0 stores the rows as libpng filtered them.
        picture.filtered = Inflate(IdatOf(PngFromBitmap(picture.bitmap, {}, 0)));
        // A large colour picture is also measured as a sprite: the same colours under an
        // alpha plane of a round shape with a soft edge.
        if (picture.bitmap.bits == 24 && picture.bitmap.width >= 256) {
            Picture sprite;
            sprite.kind = "32-bit RGBA";
            sprite.bitmap.reset(picture.bitmap.width, picture.bitmap.height, 32);
            const int w = picture.bitmap.width, h = picture.bitmap.height;
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* in = picture.bitmap.row(y);
                std::uint8_t* out = sprite.bitmap.row(y);
                for (int x = 0; x < w; ++x) {
                    const double dx = (x - w / 2) / (w * 0.4), dy = (y - h / 2) / (h * 0.4);
                    const double edge = std::clamp((1.0 - (dx * dx + dy * dy)) * 8.0, 0.0, 1.0);
                    std::memcpy(out + 4 * x, in + 3 * x, 3);
                    out[4 * x + 3] = static_cast<std::uint8_t>(edge * 255.0);
                }
            }
            sprite.filtered = Inflate(IdatOf(PngFromBitmap(sprite.bitmap, {}, 0)));
            pictures.push_back(std::move(picture));
            pictures.push_back(std::move(sprite));
            continue;
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

void PrintRow(const std::string& label, const std::map<std::string, Sum>& sums,
              const std::map<std::string, Sum>& base) {
    std::string line = fmt::format("{:<22}", label);
    for (const auto& [kind, sum] : sums)
        line +=
            fmt::format(" | {:>9} {:>6.3f} {:>7.1f}", sum.bytes,
                        static_cast<double>(sum.bytes) / static_cast<double>(base.at(kind).bytes),
                        sum.seconds * 1000);
    std::puts(line.c_str());
}

void PrintHeader(const std::string& title, const std::map<std::string, Sum>& sums) {
    std::printf("\n%s\n", title.c_str());
    std::string line = fmt::format("{:<22}", "");
    for (const auto& [kind, sum] : sums)
        line += fmt::format(" | {:<25}", kind);
    std::puts(line.c_str());
    line = fmt::format("{:<22}", "");
    for (std::size_t i = 0; i < sums.size(); ++i)
        line += fmt::format(" | {:>9} {:>6} {:>7}", "bytes", "size", "ms");
    std::puts(line.c_str());
}

int Main(int argc, char** argv) {
    int rounds = 5;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::stoi(argv[++i]);
        else
            inputs.emplace_back(argv[i]);
    }
    const std::vector<Picture> pictures = Load(inputs);
    std::map<std::string, int> counts;
    for (const Picture& p : pictures)
        ++counts[p.kind];
    for (const auto& [kind, count] : counts)
        std::printf("%s: %d pictures\n", kind.c_str(), count);

    // Each measurement summed per kind over all pictures; sizes relative to the first row.
    const auto per_kind = [&](const std::function<Sum(const Picture&)>& measure) {
        std::map<std::string, Sum> sums;
        for (const Picture& p : pictures) {
            const Sum one = measure(p);
            sums[p.kind].bytes += one.bytes;
            sums[p.kind].seconds += one.seconds;
        }
        return sums;
    };

    // The whole writer (filters, deflate, chunks) at each zlib level.
    std::map<std::string, Sum> writer_base;
    std::vector<std::pair<std::string, std::map<std::string, Sum>>> rows;
    for (const int level : {1, 3, 6, 9}) {
        rows.emplace_back(
            fmt::format("writer level {}", level), per_kind([&](const Picture& p) {
                return Time(rounds, [&] { return PngFromBitmap(p.bitmap, {}, level).size(); });
            }));
    }
    writer_base = rows[1].second; // the default level
    PrintHeader("PNG writer, whole files; size relative to level 3", writer_base);
    for (const auto& [label, sums] : rows)
        PrintRow(label, sums, writer_base);

    // The deflaters alone on the same filtered rows.
    Bytes out;
    rows.clear();
    for (const int level : {1, 3, 6, 9})
        rows.emplace_back(
            fmt::format("zlib {}", level), per_kind([&](const Picture& p) {
                return Time(rounds, [&] { return ZlibSize(p.filtered, level, !p.palette, out); });
            }));
    for (const int level : {1, 2, 3, 4, 6, 9, 12}) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        rows.emplace_back(
            fmt::format("libdeflate {}", level), per_kind([&](const Picture& p) {
                return Time(rounds, [&] { return LibdeflateSize(p.filtered, compressor, out); });
            }));
        libdeflate_free_compressor(compressor);
    }
    PrintHeader("IDAT deflate alone (same filtered rows); size relative to zlib 3", rows[1].second);
    const auto deflate_base = rows[1].second;
    for (const auto& [label, sums] : rows)
        PrintRow(label, sums, deflate_base);

    // The row filters at the default level, through the writer.
    rows.clear();
    const std::pair<const char*, PngFilters> filters[] = {
        {"chosen (today)", PngFilters::Chosen},
        {"none", PngFilters::None},
        {"sub", PngFilters::Sub},
        {"up", PngFilters::Up},
        {"average", PngFilters::Average},
        {"paeth", PngFilters::Paeth},
        {"adaptive (per row)", PngFilters::Adaptive},
    };
    for (const auto& [label, filter] : filters)
        rows.emplace_back(
            label, per_kind([&](const Picture& p) {
                return Time(rounds, [&] {
                    return PngFromBitmap(p.bitmap, {}, kDefaultPngLevel, filter).size();
                });
            }));
    PrintHeader(fmt::format("Row filters at level {}, whole files; size relative to the first row",
                            kDefaultPngLevel),
                rows[0].second);
    for (const auto& [label, sums] : rows)
        PrintRow(label, sums, rows[0].second);
    return 0;
}

} // namespace
} // namespace tessaly

int main(int argc, char** argv) {
    try {
        return tessaly::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
