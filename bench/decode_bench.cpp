// Decoding a 640 x 480 8-bit PMS picture, against a plain copy of the same bytes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON
//     -DTESSALY_GUI=OFF -DTESSALY_TESTS=OFF
//   cmake --build build-bench && build-bench/bin/tessaly_bench_decode

#include "decode/Bitmap.h"
#include "decode/PMStoBMP.h"
#include "support/PmsBuilder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// A scene such as these games show: a dithered sky, a ground of noisy texture, flat-coloured
// buildings with outlines in high palette indexes, and a smoothly shaded figure.
std::vector<std::uint8_t> ScenePixels() {
    std::vector<std::uint8_t> p(kPixels);
    std::mt19937 random(2024);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t v;
            if (y < 200) { // sky: bands of two-colour dither that repeat every other row
                const int band = y / 25;
                v = static_cast<std::uint8_t>(16 + band * 2 + ((x + (y / 2)) & 1));
            } else { // ground: a texture of four near colours
                v = static_cast<std::uint8_t>(96 + random() % 4);
            }
            // Buildings: flat walls with windows, outlined in index 250.
            for (int b = 0; b < 4; ++b) {
                const int left = 30 + b * 150, right = left + 110, top = 120 + b * 15;
                if (x >= left && x < right && y >= top && y < 330) {
                    const bool edge = x == left || x == right - 1 || y == top || y == 329;
                    const bool window = ((x - left) % 22 >= 6 && (x - left) % 22 < 16) &&
                                        ((y - top) % 30 >= 10 && (y - top) % 30 < 22);
                    v = edge ? 250 : window ? static_cast<std::uint8_t>(40 + b) : 60;
                }
            }
            // A figure shaded along a radial gradient.
            const double dx = (x - 320) / 70.0, dy = (y - 330) / 140.0;
            const double r = dx * dx + dy * dy;
            if (r < 1.0)
                v = static_cast<std::uint8_t>(150 + static_cast<int>(std::sqrt(r) * 60));
            p[static_cast<std::size_t>(y) * kWidth + x] = v;
        }
    }
    return p;
}

const std::vector<std::uint8_t>& ScenePms() {
    static const std::vector<std::uint8_t> pms = [] {
        const auto pixels = ScenePixels();
        std::array<tessaly::PaletteEntry, 256> palette{};
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
                          static_cast<std::uint8_t>(255 - i)};
        return tessaly::test::MakePms8(
            kWidth, kHeight, tessaly::test::EncodePms8Stream(kWidth, kHeight, pixels), palette);
    }();
    return pms;
}

void PmsToBitmap(benchmark::State& state) {
    const auto& pms = ScenePms();
    for (auto _ : state) {
        tessaly::Bitmap bitmap;
        benchmark::DoNotOptimize(tessaly::PmsToBitmap(pms, bitmap));
        benchmark::DoNotOptimize(bitmap.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pms.size()));
    state.counters["file_bytes"] = static_cast<double>(pms.size());
}

void PmsToBmpStream(benchmark::State& state) {
    const auto& pms = ScenePms();
    for (auto _ : state) {
        std::vector<std::uint8_t> bmp;
        benchmark::DoNotOptimize(tessaly::PmsToBmpStream(pms, bmp));
        benchmark::DoNotOptimize(bmp.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pms.size()));
}

// The baseline: a plain copy of the PMS file's bytes into a buffer made beforehand.
void CopyFileBytes(benchmark::State& state) {
    const auto& pms = ScenePms();
    std::vector<std::uint8_t> out(pms.size());
    for (auto _ : state) {
        std::memcpy(out.data(), pms.data(), pms.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pms.size()));
}

// A copy of as many bytes as the decoded picture holds.
void CopyPictureBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> in(kPixels, 7);
    std::vector<std::uint8_t> out(kPixels);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kPixels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

BENCHMARK(PmsToBitmap);
BENCHMARK(PmsToBmpStream);
BENCHMARK(CopyFileBytes);
BENCHMARK(CopyPictureBytes);

} // namespace
