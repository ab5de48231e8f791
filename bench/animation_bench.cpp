// The animation box's outputs and its tick: AVI files of sprite sheets and of full-screen runs,
// and one step on full-screen frames. Side by side: 1,600 frames of 12 x 24 saved as AVI, GIF,
// APNG and a PNG series against the same frames written as one BMP file each; and a 200-frame
// 640 x 480 GIF against ffmpeg encoding the same frames to GIF from PNG files with its default
// settings (ffmpeg run from here; its time includes reading the PNG files).
#include "animation/AnimationModel.h"
#include "base/AtomicFileWriter.h"
#include "picture/dib/BmpWriter.h"
#include "picture/png/PngFile.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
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

// Frames of a game animation: 8-bit, one palette, a still background (a tiled pattern) and a
// figure that moves across it.
FrameList MovingFigure(int count, int width, int height) {
    FrameList list;
    list.Reset(width, height, static_cast<std::size_t>(count));
    Bitmap b;
    b.reset(width, height, 8);
    for (int i = 0; i < 256; ++i)
        b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(255 - i),
                                                  static_cast<std::uint8_t>(i * 5)};
    const int figure = std::max(4, std::min(width, height) / 4);
    for (int k = 0; k < count; ++k) {
        const int left = (k * 7) % std::max(1, width - figure);
        const int top = (k * 3) % std::max(1, height - figure);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= left && x < left + figure && y >= top && y < top + figure;
                b.row(y)[x] =
                    static_cast<std::uint8_t>(inside ? 200 + (x - left + y - top + k) % 50
                                                     : ((x / 8 + y / 8) % 2) * 16 + y % 16);
            }
        list.Add(b);
    }
    return list;
}

std::filesystem::path ScratchFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         fmt::format("tessaly-bench-{}-{}", name, ::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

constexpr int kSheetFrames = 1600;

// Where a round of the 1,600-frame saves writes: into an empty folder (every name free; the
// folder is emptied between rounds, outside the timing), or over the files of the round before
// (every name taken, so every file replaces one).
enum class Folder { Empty, Over };

template <class Save> void SaveSheetRounds(benchmark::State& state, Folder where, Save save) {
    const std::filesystem::path folder = ScratchFolder("sheet");
    save(folder); // the files that the rounds over them replace
    for (auto _ : state) {
        if (where == Folder::Empty) {
            state.PauseTiming();
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            state.ResumeTiming();
        }
        save(folder);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * kSheetFrames);
}

void SaveSheet(benchmark::State& state, tessaly::AnimationFileType type, const char* name,
               Folder where) {
    const FrameList frames = MovingFigure(kSheetFrames, 12, 24);
    AnimationModel box;
    box.SetFrames(&frames);
    box.SetFrameRate(10);
    SaveSheetRounds(state, where, [&](const std::filesystem::path& folder) {
        box.SaveAnimation(folder / name, type);
    });
}

void BM_Sheet1600x12x24_AVI(benchmark::State& state) {
    SaveSheet(state, tessaly::AnimationFileType::Avi, "sheet.avi", Folder::Empty);
}
void BM_Sheet1600x12x24_GIF(benchmark::State& state) {
    SaveSheet(state, tessaly::AnimationFileType::Gif, "sheet.gif", Folder::Empty);
}
void BM_Sheet1600x12x24_APNG(benchmark::State& state) {
    SaveSheet(state, tessaly::AnimationFileType::Apng, "sheet.apng", Folder::Empty);
}
void BM_Sheet1600x12x24_PNGSeries_New(benchmark::State& state) {
    SaveSheet(state, tessaly::AnimationFileType::PngSeries, "sheet.png", Folder::Empty);
}
void BM_Sheet1600x12x24_PNGSeries_Replacing(benchmark::State& state) {
    SaveSheet(state, tessaly::AnimationFileType::PngSeries, "sheet.png", Folder::Over);
}

// The yardstick: the same frames as one BMP file each, each written as the frame-BMP save
// writes its file.
void SaveSheetAsBmps(benchmark::State& state, Folder where) {
    const FrameList frames = MovingFigure(kSheetFrames, 12, 24);
    AnimationModel box;
    box.SetFrames(&frames);
    SaveSheetRounds(state, where, [&](const std::filesystem::path& folder) {
        for (int k = 0; k < frames.Count(); ++k) {
            box.SetFrameIndex(k);
            box.SaveFrameToBMP(folder / fmt::format("sheet{:04}.bmp", k + 1));
        }
    });
}
void BM_Sheet1600x12x24_BMPEach_New(benchmark::State& state) {
    SaveSheetAsBmps(state, Folder::Empty);
}
void BM_Sheet1600x12x24_BMPEach_Replacing(benchmark::State& state) {
    SaveSheetAsBmps(state, Folder::Over);
}

constexpr int kRunFrames = 200;

void BM_Gif200x640x480_Tessaly(benchmark::State& state) {
    const FrameList frames = MovingFigure(kRunFrames, 640, 480);
    AnimationModel box;
    box.SetFrames(&frames);
    box.SetFrameRate(10);
    const std::filesystem::path folder = ScratchFolder("gif");
    for (auto _ : state)
        box.SaveToGIF(folder / "run.gif");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(folder / "run.gif"));
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * kRunFrames);
}

// ffmpeg, default settings, from the same frames as PNG files (written before the timing).
void BM_Gif200x640x480_Ffmpeg(benchmark::State& state) {
    const FrameList frames = MovingFigure(kRunFrames, 640, 480);
    const std::filesystem::path folder = ScratchFolder("ffmpeg");
    for (int k = 0; k < frames.Count(); ++k)
        tessaly::WriteFileAtomically(folder / fmt::format("f{:04}.png", k + 1),
                                     tessaly::PngFromBitmap(frames.Frame(k)));
    const std::string command =
        fmt::format("ffmpeg -v error -y -framerate 10 -i '{}/f%04d.png' '{}/run.gif'",
                    folder.string(), folder.string());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    std::error_code ec;
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(folder / "run.gif", ec));
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * kRunFrames);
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
// The 1,600-frame saves side by side: rounds enough for a stable figure, reported as the
// median of several repetitions, in wall time and in the CPU time of the whole process (every
// thread a save uses).
#define SHEET_BENCHMARK(name)                                                                      \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(0.5)                                                                             \
        ->Repetitions(7)                                                                           \
        ->ReportAggregatesOnly(true)                                                               \
        ->MeasureProcessCPUTime()                                                                  \
        ->UseRealTime()
SHEET_BENCHMARK(BM_Sheet1600x12x24_BMPEach_New);
SHEET_BENCHMARK(BM_Sheet1600x12x24_PNGSeries_New);
SHEET_BENCHMARK(BM_Sheet1600x12x24_AVI);
SHEET_BENCHMARK(BM_Sheet1600x12x24_GIF);
SHEET_BENCHMARK(BM_Sheet1600x12x24_APNG);
SHEET_BENCHMARK(BM_Sheet1600x12x24_BMPEach_Replacing);
SHEET_BENCHMARK(BM_Sheet1600x12x24_PNGSeries_Replacing);
BENCHMARK(BM_Gif200x640x480_Tessaly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif200x640x480_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
