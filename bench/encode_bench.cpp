// Encoding a 640 x 480 picture of each kind (400 rows for VSP), and PNG writing and reading,
// against a plain copy of the same number of pixel bytes.
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/png/PngFile.h"
#include "picture/vsp/VspEncoder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>

namespace tessaly {
namespace {

// Shapes over a gradient with some noise: runs, copies and literals all occur, as in a real
// game picture.
Bitmap Picture(int height, int bits, int colours) {
    Bitmap bitmap;
    bitmap.reset(640, height, bits);
    // Low four bits of the index drive the first channel and, inverted, the third; the high four
    // drive the second. Index 42 gives 10 * 17 = 170, 2 * 17 = 34 and 85, so no two entries are
    // alike.
    for (int i = 0; i < 256; ++i)
        bitmap.palette[static_cast<std::size_t>(i)] = {
            static_cast<std::uint8_t>(i % 16 * 17), static_cast<std::uint8_t>(i / 16 * 17),
            static_cast<std::uint8_t>(255 - i % 16 * 17)};
    // A fixed seed and wrapping unsigned arithmetic give the same noise on every run, so output
    // sizes can be compared between runs.
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 640; ++x) {
            seed = seed * 1103515245u + 12345u;
            const double d = std::hypot(x - 320, y - height / 2);
            // The disc yields 0 to 14 and the tiles around it 20 to 23; the noise lifts about one
            // pixel in 50 by 7, so v is at most 30.
            int v = d < 150 ? static_cast<int>(d / 10) : (x / 32 + y / 24) % 4 + 20;
            if ((seed >> 16) % 50 == 0)
                v += 7;
            // Matters only for 16 colours, where tile values 20 to 23 become 4 to 7; with 64 or
            // 256 it changes nothing.
            v %= colours;
            if (bits == 8) {
                bitmap.row(y)[x] = static_cast<std::uint8_t>(v);
            } else {
                std::uint8_t* p = bitmap.row(y) + 4 * static_cast<std::size_t>(x);
                // RGB565-exact channels: red and blue from 5 bits, green from 6.
                const unsigned r5 = v % 32, g6 = (v * 3) % 64, b5 = (31 - v % 32);
                // The top bits are repeated in the low ones, so 31 widens to 255 and 0 stays 0.
                // For v = 23, b5 = 8 gives 66, g6 = 5 gives 20 and r5 = 23 gives 189.
                p[0] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
                p[1] = static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4));
                p[2] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
                // Opaque left half; on the right alpha climbs from 64 to 255, drops to 0 at x =
                // 512 and ends at 127.
                p[3] = static_cast<std::uint8_t>(x < 320 ? 255 : x % 256);
            }
        }
    return bitmap;
}

// The caller builds the picture as an argument, before the timed loop; allocating and freeing each
// result is timed.
template <typename Encode> void Run(benchmark::State& state, const Bitmap& picture, Encode encode) {
    std::size_t out = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = encode(picture);
        out = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    // The rate counts pixel bytes going in, not encoded bytes coming out, which keeps it
    // comparable with the plain copy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(picture.pixels.size()));
    state.counters["output_bytes"] = static_cast<double>(out);
}

void BM_EncodePms8(benchmark::State& state) {
    Run(state, Picture(480, 8, 256), [](const Bitmap& b) { return EncodePms(b); });
}
void BM_EncodeLegacyPms(benchmark::State& state) {
    Run(state, Picture(480, 8, 256), [](const Bitmap& b) { return EncodeLegacyPms(b); });
}
void BM_EncodeVsp(benchmark::State& state) {
    Run(state, Picture(400, 8, 16), [](const Bitmap& b) { return EncodeVsp(b); });
}
void BM_EncodePms16WithAlpha(benchmark::State& state) {
    Run(state, Picture(480, 32, 64), [](const Bitmap& b) { return EncodePms16(b); });
}
void BM_WritePng32(benchmark::State& state) {
    Run(state, Picture(480, 32, 64), [](const Bitmap& b) { return PngFromBitmap(b); });
}
void BM_ReadPng32(benchmark::State& state) {
    // Encoded once ahead of the loop, so only the reading is timed.
    const std::vector<std::uint8_t> png = PngFromBitmap(Picture(480, 32, 64));
    for (auto _ : state) {
        Bitmap bitmap = ReadPng(png);
        benchmark::DoNotOptimize(bitmap.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480 * 4);
}
void BM_CopyPixels(benchmark::State& state) {
    const Bitmap picture = Picture(480, 8, 256);
    // Allocated once, so the rounds time the copy alone.
    std::vector<std::uint8_t> out(picture.pixels.size());
    for (auto _ : state) {
        std::memcpy(out.data(), picture.pixels.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
}

BENCHMARK(BM_EncodePms8);
BENCHMARK(BM_EncodeLegacyPms);
BENCHMARK(BM_EncodeVsp);
BENCHMARK(BM_EncodePms16WithAlpha);
BENCHMARK(BM_WritePng32);
BENCHMARK(BM_ReadPng32);
BENCHMARK(BM_CopyPixels);

} // namespace
} // namespace tessaly
