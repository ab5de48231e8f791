// Decoding 640 x 480 pictures of every kind the image plug-ins read (VSP: 640 x 400, its
// largest), against a plain copy of as many bytes as the decoded picture holds.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON
//     -DTESSALY_GUI=OFF -DTESSALY_TESTS=OFF
//   cmake --build build-bench && build-bench/bin/tessaly_bench_pictures

#include "ColdCopies.h"
#include "base/Bitmap.h"
#include "base/PictureMemory.h"
#include "picture/EncodeOptions.h"
#include "picture/pms/LegacyPmsDecoder.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Coding.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsDecoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/vsp/VspDecoder.h"
#include "picture/vsp/VspEncoder.h"
#include "pluginhost/PluginHost.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <vector>

namespace {

// The allocator set as the programs set it.
[[maybe_unused]] const bool kProgramMemory = (tessaly::KeepPictureMemory(), true);

using tessaly::Bitmap;
using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A scene such as these games show: banded sky with a two-colour dither, a noisy ground,
// flat buildings with outlined windows and a shaded disc. `levels` colours at most.
int SceneValue(int x, int y, int levels, std::mt19937& random) {
    int v;
    if (y < 200)
        v = (y / 25) * 2 + ((x + y / 2) & 1);
    else
        v = 8 + static_cast<int>(random() % 3);
    for (int b = 0; b < 4; ++b) {
        const int left = 30 + b * 150, right = left + 110, top = 120 + b * 15;
        if (x >= left && x < right && y >= top && y < 330) {
            const bool edge = x == left || x == right - 1 || y == top || y == 329;
            const bool window = (x - left) % 22 >= 6 && (x - left) % 22 < 16 &&
                                (y - top) % 30 >= 10 && (y - top) % 30 < 22;
            v = edge ? levels - 1 : window ? 11 + b : 5;
        }
    }
    const int dx = x - 320, dy = y - 330;
    if (dx * dx + dy * dy < 70 * 70)
        v = 3 + (dx * dx + dy * dy) * (levels - 4) / (70 * 70);
    return v % levels;
}

Bitmap Scene8(int levels, int height = kHeight) {
    Bitmap b;
    b.reset(kWidth, height, 8);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWidth; ++x)
            b.row(y)[x] = static_cast<std::uint8_t>(SceneValue(x, y, levels, random));
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(levels == 16 ? (i % 16) * 17 : i);
        b.palette[static_cast<std::size_t>(i)] = {
            v, static_cast<std::uint8_t>(255 - v),
            static_cast<std::uint8_t>(levels == 16 ? v : v / 2)};
    }
    return b;
}

// Truecolour from a 256-colour scene, every colour one RGB565 holds exactly.
Bitmap Scene32(bool with_alpha) {
    const Bitmap indexed = Scene8(256);
    Bitmap b;
    b.reset(kWidth, kHeight, 32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t v = indexed.row(y)[x];
            const auto word = static_cast<std::uint16_t>(v * 0x0101 * 37 + y / 8);
            const tessaly::Rgb888 c = tessaly::Rgb565ToRgb888(word);
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = with_alpha ? static_cast<std::uint8_t>(x < 320 ? 255 : (x * 255) / kWidth) : 255;
        }
    }
    return b;
}

const Bytes& Vsp() {
    // A VSP addresses a 640 x 400 screen at most.
    static const Bytes file = tessaly::EncodeVsp(Scene8(16, 400));
    return file;
}
const Bytes& Legacy() {
    static const Bytes file = tessaly::EncodeLegacyPms(Scene8(256));
    return file;
}
const Bytes& Pms8() {
    static const Bytes file = tessaly::EncodePms(Scene8(256));
    return file;
}
const Bytes& Pms16() {
    static const Bytes file = tessaly::EncodePms16(Scene32(false));
    return file;
}
const Bytes& Pms16Alpha() {
    static const Bytes file = [] {
        tessaly::EncodeOptions options;
        options.alpha = tessaly::AlphaPlane::kAlways;
        return tessaly::EncodePms16(Scene32(true), options);
    }();
    return file;
}

// "hot": the same file every round, in the caches after the first; "cold": each round the next
// of many copies spread over more memory than the caches hold (bench/ColdCopies.h), as when
// pictures are decoded one after another out of an archive.
template <typename Decode>
void Run(benchmark::State& state, const Bytes& file, bool cold, Decode decode) {
    tessaly::bench::ColdCopies copies(file, cold ? tessaly::bench::ColdCopies::kDefaultTotal : 0);
    std::size_t out_bytes = 0;
    for (auto _ : state) {
        Bitmap bitmap;
        benchmark::DoNotOptimize(decode(copies.next(), bitmap));
        benchmark::DoNotOptimize(bitmap.pixels.data());
        out_bytes = bitmap.pixels.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out_bytes));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void DecodeVsp(benchmark::State& state, bool cold) {
    Run(state, Vsp(), cold, [](Span f, Bitmap& b) { return tessaly::DecodeVsp(f, b); });
}
void DecodeLegacyPms(benchmark::State& state, bool cold) {
    Run(state, Legacy(), cold, [](Span f, Bitmap& b) { return tessaly::DecodeLegacyPms(f, b); });
}
void DecodePms8(benchmark::State& state, bool cold) {
    Run(state, Pms8(), cold, [](Span f, Bitmap& b) { return tessaly::DecodePms(f, b); });
}
void DecodePms16(benchmark::State& state, bool cold) {
    Run(state, Pms16(), cold, [](Span f, Bitmap& b) { return tessaly::DecodePms(f, b); });
}
void DecodePms16Alpha(benchmark::State& state, bool cold) {
    Run(state, Pms16Alpha(), cold, [](Span f, Bitmap& b) { return tessaly::DecodePms(f, b); });
}

// The whole plug-in road of the program: load ifvsp.spi, decode, hand back the blocks, convert
// them, unload, for every picture.
void PlugInRoadPms16Alpha(benchmark::State& state, bool cold) {
    const std::filesystem::path plugin = std::filesystem::path(TESSALY_BENCH_BIN_DIR) / "ifvsp.spi";
    Run(state, Pms16Alpha(), cold,
        [&](Span f, Bitmap& b) { return tessaly::DecodeWithPlugIn(plugin, f, b); });
}
void PlugInRoadVsp(benchmark::State& state, bool cold) {
    const std::filesystem::path plugin = std::filesystem::path(TESSALY_BENCH_BIN_DIR) / "ifvsp.spi";
    Run(state, Vsp(), cold,
        [&](Span f, Bitmap& b) { return tessaly::DecodeWithPlugIn(plugin, f, b); });
}

// The baselines: a plain copy of as many bytes as an 8-bit and a 32-bit picture hold.
void Copy(benchmark::State& state, bool cold) {
    const Bytes in(static_cast<std::size_t>(state.range(0)), 7);
    tessaly::bench::ColdCopies copies(in, cold ? tessaly::bench::ColdCopies::kDefaultTotal : 0);
    Bytes out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), copies.next().data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

constexpr int kVspBytes = kWidth * 400;
constexpr int kIndexedBytes = kWidth * kHeight;
constexpr int kTruecolourBytes = kWidth * kHeight * 4;

BENCHMARK_CAPTURE(DecodeVsp, hot, false);
BENCHMARK_CAPTURE(DecodeLegacyPms, hot, false);
BENCHMARK_CAPTURE(DecodePms8, hot, false);
BENCHMARK_CAPTURE(DecodePms16, hot, false);
BENCHMARK_CAPTURE(DecodePms16Alpha, hot, false);
BENCHMARK_CAPTURE(PlugInRoadVsp, hot, false);
BENCHMARK_CAPTURE(PlugInRoadPms16Alpha, hot, false);
BENCHMARK_CAPTURE(DecodeVsp, cold, true);
BENCHMARK_CAPTURE(DecodeLegacyPms, cold, true);
BENCHMARK_CAPTURE(DecodePms8, cold, true);
BENCHMARK_CAPTURE(DecodePms16, cold, true);
BENCHMARK_CAPTURE(DecodePms16Alpha, cold, true);
BENCHMARK_CAPTURE(PlugInRoadVsp, cold, true);
BENCHMARK_CAPTURE(PlugInRoadPms16Alpha, cold, true);
BENCHMARK_CAPTURE(Copy, hot, false)->Arg(kVspBytes)->Arg(kIndexedBytes)->Arg(kTruecolourBytes);
BENCHMARK_CAPTURE(Copy, cold, true)->Arg(kVspBytes)->Arg(kIndexedBytes)->Arg(kTruecolourBytes);

} // namespace
