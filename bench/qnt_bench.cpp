// Decoding a 640 x 480 QNT picture (colour and alpha streams), against inflating its two
// streams alone with zlib into buffers made beforehand: what the decoder adds to zlib is the
// one pass that undoes the filter and the picture it fills. Converting it to PNG (decode and
// encode, as extraction does it, in-process and through ifqnt.spi loaded for the picture),
// against that inflation followed by encoding the PNG of a picture decoded beforehand.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON
//     -DTESSALY_GUI=OFF -DTESSALY_TESTS=OFF
//   cmake --build build-bench && build-bench/bin/tessaly_bench_qnt

#include "ColdCopies.h"
#include "base/Bitmap.h"
#include "base/PictureMemory.h"
#include "picture/png/PngFile.h"
#include "picture/qnt/QntDecoder.h"
#include "picture/qnt/QntEncoder.h"
#include "pluginhost/InProcessPlugIn.h"
#include "pluginhost/PluginHost.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

// The allocator set as the programs set it.
[[maybe_unused]] const bool kProgramMemory = (tessaly::KeepPictureMemory(), true);

using tessaly::Bitmap;
using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A scene such as these games show: a shaded sky with a little grain, a noisy ground, flat
// buildings with windows and a shaded disc; with alpha, a figure cut out of it with soft edges
// (0 outside, 255 inside).
Bitmap Scene(bool with_alpha) {
    Bitmap b;
    b.reset(kWidth, kHeight, with_alpha ? 32 : 24);
    std::mt19937 random(11);
    const int bpp = b.bytes_per_pixel();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int r, g, bl;
            if (y < 200) {
                const int grain = static_cast<int>(random() % 3);
                r = 60 + y / 4 + grain;
                g = 110 + y / 3 + grain;
                bl = 230 - y / 5 + grain;
            } else {
                const int n = static_cast<int>(random() % 24);
                r = 90 + n;
                g = 70 + n / 2;
                bl = 40 + n / 3;
            }
            for (int k = 0; k < 4; ++k) {
                const int left = 30 + k * 150, right = left + 110, top = 120 + k * 15;
                if (x >= left && x < right && y >= top && y < 330) {
                    const bool window = (x - left) % 22 >= 6 && (x - left) % 22 < 16 &&
                                        (y - top) % 30 >= 10 && (y - top) % 30 < 22;
                    r = window ? 250 : 120 + k * 20;
                    g = window ? 230 : 120;
                    bl = window ? 140 : 130 - k * 10;
                }
            }
            const double dx = (x - 320) / 90.0, dy = (y - 300) / 160.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 1.0) {
                r = 200 - static_cast<int>(d * 120);
                g = 150 - static_cast<int>(d * 90);
                bl = 140 - static_cast<int>(d * 60);
            }
            std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * bpp;
            p[0] = static_cast<std::uint8_t>(bl);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
            if (with_alpha)
                p[3] = static_cast<std::uint8_t>(d < 0.9 ? 255 : d < 1.1 ? (1.1 - d) * 1275 : 0);
        }
    }
    return b;
}

const Bytes& QntFile(bool with_alpha) {
    static const Bytes opaque = tessaly::EncodeQnt(Scene(false));
    static const Bytes alpha = tessaly::EncodeQnt(Scene(true));
    return with_alpha ? alpha : opaque;
}

// "hot": the same file every round, in the caches after the first; "cold": each round the next
// of many copies spread over more memory than the caches hold (bench/ColdCopies.h), as when
// pictures are decoded one after another out of an archive.
template <typename Work> void Run(benchmark::State& state, bool with_alpha, bool cold, Work work) {
    const Bytes& file = QntFile(with_alpha);
    tessaly::bench::ColdCopies copies(file, cold ? tessaly::bench::ColdCopies::kDefaultTotal : 0);
    for (auto _ : state)
        work(copies.next());
    const tessaly::QntInfo info = tessaly::ReadQntInfo(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * info.width *
                            info.height * (info.bits() / 8));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

// The whole decoder: header, streams, filter, a new bitmap each round.
void DecodeQnt(benchmark::State& state, bool with_alpha, bool cold) {
    Run(state, with_alpha, cold, [](Span f) {
        Bitmap bitmap;
        benchmark::DoNotOptimize(tessaly::DecodeQnt(f, bitmap));
        benchmark::DoNotOptimize(bitmap.pixels.data());
    });
}

// The decoder into rows made beforehand, as the plug-ins use it.
void DecodeQntRows(benchmark::State& state, bool with_alpha, bool cold) {
    const tessaly::QntInfo info = tessaly::ReadQntInfo(QntFile(with_alpha));
    const auto stride = static_cast<std::size_t>(info.width) * (info.bits() / 8);
    Bytes rows(stride * static_cast<std::size_t>(info.height));
    Run(state, with_alpha, cold, [&](Span f) {
        benchmark::DoNotOptimize(tessaly::DecodeQntRows(f, tessaly::ReadQntInfo(f), info.bits(),
                                                        rows.data(),
                                                        static_cast<std::ptrdiff_t>(stride)));
        benchmark::ClobberMemory();
    });
}

// zlib alone inflating a file's streams into planes made beforehand.
class Inflater {
public:
    explicit Inflater(const tessaly::QntInfo& info)
        : info_(info), plane_(static_cast<std::size_t>((info.width + 1) / 2 * 2) *
                              static_cast<std::size_t>((info.height + 1) / 2 * 2)),
          colour_(3 * plane_), alpha_(plane_) {}
    void operator()(Span f) {
        Into(f.subspan(info_.header_length, info_.pixel_size), colour_);
        if (info_.has_alpha())
            Into(f.subspan(info_.header_length + info_.pixel_size, info_.alpha_size), alpha_);
        benchmark::DoNotOptimize(colour_.data());
        benchmark::DoNotOptimize(alpha_.data());
        benchmark::ClobberMemory();
    }

private:
    static void Into(Span stream, Bytes& out) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (result != Z_STREAM_END)
            throw std::runtime_error("the bench picture does not inflate");
    }
    tessaly::QntInfo info_;
    std::size_t plane_;
    Bytes colour_, alpha_;
};

// QNT to PNG as extraction converts it: the decoder, then the PNG writer with the position.
void ConvertQntToPng(benchmark::State& state, bool with_alpha, bool cold) {
    Run(state, with_alpha, cold, [](Span f) {
        Bitmap bitmap;
        benchmark::DoNotOptimize(tessaly::DecodeAsOwnPlugIn(tessaly::kOwnQntPlugIn, f, bitmap));
        const tessaly::QntInfo info = tessaly::ReadQntInfo(f);
        benchmark::DoNotOptimize(tessaly::PngFromBitmap(bitmap, {info.x, info.y}).data());
    });
}

// The same through ifqnt.spi, loaded and unloaded for the picture, as the window does it.
void ConvertQntToPngThroughPlugIn(benchmark::State& state, bool with_alpha, bool cold) {
    const std::filesystem::path plugin = std::filesystem::path(TESSALY_BENCH_BIN_DIR) / "ifqnt.spi";
    Run(state, with_alpha, cold, [&](Span f) {
        Bitmap bitmap;
        if (!tessaly::Decoded(tessaly::DecodePictureWithPlugIn(plugin, f, bitmap)))
            throw std::runtime_error("ifqnt.spi does not decode the bench picture");
        const tessaly::QntInfo info = tessaly::ReadQntInfo(f);
        benchmark::DoNotOptimize(tessaly::PngFromBitmap(bitmap, {info.x, info.y}).data());
    });
}

// The floor of a conversion: zlib inflating the streams, then the PNG writer on the picture
// decoded beforehand.
void InflateThenEncodePng(benchmark::State& state, bool with_alpha, bool cold) {
    Inflater inflate(tessaly::ReadQntInfo(QntFile(with_alpha)));
    Bitmap decoded;
    tessaly::DecodeQnt(QntFile(with_alpha), decoded);
    Run(state, with_alpha, cold, [&](Span f) {
        inflate(f);
        benchmark::DoNotOptimize(tessaly::PngFromBitmap(decoded).data());
    });
}

// The PNG writer alone on that picture.
void EncodePng(benchmark::State& state, bool with_alpha, bool cold) {
    Bitmap decoded;
    tessaly::DecodeQnt(QntFile(with_alpha), decoded);
    Run(state, with_alpha, cold,
        [&](Span) { benchmark::DoNotOptimize(tessaly::PngFromBitmap(decoded).data()); });
}

// The floor: zlib alone inflating the file's streams into planes made beforehand.
void InflateStreams(benchmark::State& state, bool with_alpha, bool cold) {
    Inflater inflate(tessaly::ReadQntInfo(QntFile(with_alpha)));
    Run(state, with_alpha, cold, [&](Span f) { inflate(f); });
}

BENCHMARK_CAPTURE(DecodeQnt, alpha_hot, true, false);
BENCHMARK_CAPTURE(DecodeQntRows, alpha_hot, true, false);
BENCHMARK_CAPTURE(InflateStreams, alpha_hot, true, false);
BENCHMARK_CAPTURE(DecodeQnt, opaque_hot, false, false);
BENCHMARK_CAPTURE(DecodeQntRows, opaque_hot, false, false);
BENCHMARK_CAPTURE(InflateStreams, opaque_hot, false, false);
BENCHMARK_CAPTURE(DecodeQnt, alpha_cold, true, true);
BENCHMARK_CAPTURE(DecodeQntRows, alpha_cold, true, true);
BENCHMARK_CAPTURE(InflateStreams, alpha_cold, true, true);
BENCHMARK_CAPTURE(DecodeQnt, opaque_cold, false, true);
BENCHMARK_CAPTURE(DecodeQntRows, opaque_cold, false, true);
BENCHMARK_CAPTURE(InflateStreams, opaque_cold, false, true);

BENCHMARK_CAPTURE(ConvertQntToPng, alpha_cold, true, true);
BENCHMARK_CAPTURE(ConvertQntToPngThroughPlugIn, alpha_cold, true, true);
BENCHMARK_CAPTURE(InflateThenEncodePng, alpha_cold, true, true);
BENCHMARK_CAPTURE(EncodePng, alpha_cold, true, true);
BENCHMARK_CAPTURE(ConvertQntToPng, opaque_cold, false, true);
BENCHMARK_CAPTURE(ConvertQntToPngThroughPlugIn, opaque_cold, false, true);
BENCHMARK_CAPTURE(InflateThenEncodePng, opaque_cold, false, true);
BENCHMARK_CAPTURE(EncodePng, opaque_cold, false, true);

} // namespace
