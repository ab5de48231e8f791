// Decoding a 640 x 480 8-bit PMS picture, against a plain copy of the same bytes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON
//     -DTESSALY_GUI=OFF -DTESSALY_TESTS=OFF
//   cmake --build build-bench && build-bench/bin/tessaly_bench_decode

#include "ColdCopies.h"
#include "base/Bitmap.h"
#include "base/PictureMemory.h"
#include "picture/pms/Pms8ToBmp.h"
#include "support/PmsBuilder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace {

// The allocator set as the programs set it.
[[maybe_unused]] const bool kProgramMemory = (tessaly::KeepPictureMemory(), true);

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

// Every figure comes twice. "Hot": the same bytes every time, so after the first round they sit
// in the processor's caches and a copy runs at cache speed. "Cold": each round takes the next of
// many copies of the file spread over more memory than the caches hold (bench/ColdCopies.h), as
// when pictures are decoded one after another out of an archive. The output buffer is reused in
// both, as the allocator hands the same block back.

template <typename Decode> void Decoding(benchmark::State& state, bool cold, Decode decode) {
    const auto& pms = ScenePms();
    tessaly::bench::ColdCopies copies(pms, cold ? tessaly::bench::ColdCopies::kDefaultTotal : 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(copies.next()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pms.size()));
    state.counters["file_bytes"] = static_cast<double>(pms.size());
}

bool ToBitmap(std::span<const std::uint8_t> pms) {
    tessaly::Bitmap bitmap;
    const bool decoded = tessaly::PmsToBitmap(pms, bitmap);
    benchmark::DoNotOptimize(bitmap.pixels.data());
    return decoded;
}

bool ToBmpStream(std::span<const std::uint8_t> pms) {
    std::vector<std::uint8_t> bmp;
    const bool decoded = tessaly::PmsToBmpStream(pms, bmp);
    benchmark::DoNotOptimize(bmp.data());
    return decoded;
}

void PmsToBitmap(benchmark::State& state, bool cold) {
    Decoding(state, cold, ToBitmap);
}
void PmsToBmpStream(benchmark::State& state, bool cold) {
    Decoding(state, cold, ToBmpStream);
}

// The baselines: a plain copy into a buffer made beforehand, of the PMS file's bytes and of as
// many bytes as the decoded picture holds.
void Copying(benchmark::State& state, std::span<const std::uint8_t> bytes, bool cold) {
    tessaly::bench::ColdCopies copies(bytes, cold ? tessaly::bench::ColdCopies::kDefaultTotal : 0);
    std::vector<std::uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), copies.next().data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const std::vector<std::uint8_t>& PictureBytes() {
    static const std::vector<std::uint8_t> bytes = ScenePixels();
    return bytes;
}

void CopyFileBytes(benchmark::State& state, bool cold) {
    Copying(state, ScenePms(), cold);
}
void CopyPictureBytes(benchmark::State& state, bool cold) {
    Copying(state, PictureBytes(), cold);
}

BENCHMARK_CAPTURE(PmsToBitmap, hot, false);
BENCHMARK_CAPTURE(PmsToBmpStream, hot, false);
BENCHMARK_CAPTURE(CopyFileBytes, hot, false);
BENCHMARK_CAPTURE(CopyPictureBytes, hot, false);
BENCHMARK_CAPTURE(PmsToBitmap, cold, true);
BENCHMARK_CAPTURE(PmsToBmpStream, cold, true);
BENCHMARK_CAPTURE(CopyFileBytes, cold, true);
BENCHMARK_CAPTURE(CopyPictureBytes, cold, true);

} // namespace
