// The animation box's outputs and its tick: AVI files of sprite sheets and of full-screen runs,
// and one step on full-screen frames.
#include "animation/AnimationModel.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using tessaly::AnimationModel;
using tessaly::Bitmap;
using tessaly::FrameList;

// `count` frames; 8-bit ones share one palette, deeper ones are noise (every pixel another
// colour, the worst case of the colour mapping).
FrameList Frames(int count, int width, int height, int bits, int first_bits) {
    std::mt19937 random(7);
    FrameList list;
    list.Reset(width, height, static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Bitmap b;
        b.reset(width, height, k == 0 ? first_bits : bits);
        for (int i = 0; i < 256; ++i)
            b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                      static_cast<std::uint8_t>(i * 3),
                                                      static_cast<std::uint8_t>(i * 7)};
        for (std::uint8_t& p : b.pixels)
            p = static_cast<std::uint8_t>(random());
        list.Add(b);
    }
    return list;
}

std::filesystem::path OutputPath() {
    return std::filesystem::temp_directory_path() /
           ("tessaly-bench-" + std::to_string(::getpid()) + ".avi");
}

void SaveAvi(benchmark::State& state, int count, int width, int height, int bits, int first_bits) {
    const FrameList frames = Frames(count, width, height, bits, first_bits);
    AnimationModel box;
    box.SetFrames(&frames);
    box.SetFrameRate(10);
    const std::filesystem::path file = OutputPath();
    for (auto _ : state)
        box.SaveToAVI(file);
    std::filesystem::remove(file);
    state.SetBytesProcessed(state.iterations() * std::int64_t{count} * width * height);
}

void BM_SaveToAVI_Sheet25x128x96_8bit(benchmark::State& state) {
    SaveAvi(state, 25, 128, 96, 8, 8);
}
void BM_SaveToAVI_Run9x640x480_8bit(benchmark::State& state) {
    SaveAvi(state, 9, 640, 480, 8, 8);
}
void BM_SaveToAVI_Run9x640x480_24bitFixedTable(benchmark::State& state) {
    SaveAvi(state, 9, 640, 480, 24, 24);
}
void BM_SaveToAVI_Run9x640x480_24bitOntoPalette(benchmark::State& state) {
    SaveAvi(state, 9, 640, 480, 24, 8);
}

void BM_Step_640x480(benchmark::State& state) {
    const FrameList frames = Frames(9, 640, 480, 8, 8);
    AnimationModel box;
    box.SetFrames(&frames);
    for (auto _ : state)
        box.Step();
}

} // namespace

BENCHMARK(BM_SaveToAVI_Sheet25x128x96_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToAVI_Run9x640x480_8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToAVI_Run9x640x480_24bitFixedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToAVI_Run9x640x480_24bitOntoPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_640x480)->Unit(benchmark::kMicrosecond);
