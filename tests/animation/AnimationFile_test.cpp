// The file types of a saved animation, the names of a PNG series, and the series itself, read
// back by stb_image, the project's PNG reader (libpng) and ffmpeg's image-sequence reader.
#include "animation/AnimationFile.h"
#include "animation/AnimationModel.h"
#include "picture/png/PngFile.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(AnimationFileTypeOf, ByExtensionInAnyCase) {
    struct Case {
        const char* name;
        std::optional<AnimationFileType> want;
    };
    const Case cases[] = {
        {"a.avi", AnimationFileType::Avi},
        {"/x/ANIM3.AVI", AnimationFileType::Avi},
        {"a.gif", AnimationFileType::Gif},
        {"a.Gif", AnimationFileType::Gif},
        {"a.apng", AnimationFileType::Apng},
        {"a.APNG", AnimationFileType::Apng},
        {"a.png", AnimationFileType::PngSeries},
        {"dir.gif/a.PNG", AnimationFileType::PngSeries},
        {"a", std::nullopt},
        {"a.bmp", std::nullopt},
        {"a.avi.txt", std::nullopt},
        {".gif", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimationFileTypeOf(c.name), c.want) << c.name;
}

TEST(PngSeriesNames, NumberedFromOneBesideTheName) {
    struct Case {
        std::string name;
        int count;
        std::vector<std::string> want_first_and_last;
    };
    const Case cases[] = {
        {"/out/run.png", 3, {"/out/run0001.png", "/out/run0003.png"}},
        {"/out/RUN.PNG", 12, {"/out/RUN0001.PNG", "/out/RUN0012.PNG"}},
        {"run.png", 9999, {"run0001.png", "run9999.png"}},
        {"/o/a.b.png", 10000, {"/o/a.b00001.png", "/o/a.b10000.png"}},
        {"/out/run.png", 1, {"/out/run0001.png", "/out/run0001.png"}},
    };
    for (const Case& c : cases) {
        const std::vector<fs::path> names = PngSeriesNames(c.name, c.count);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(c.count)) << c.name;
        EXPECT_EQ(names.front().string(), c.want_first_and_last[0]) << c.name;
        EXPECT_EQ(names.back().string(), c.want_first_and_last[1]) << c.name;
    }
    EXPECT_TRUE(PngSeriesNames("x.png", 0).empty());
}

Bitmap Frame(int bits, int k) {
    Bitmap b;
    b.reset(10, 6, bits);
    for (int i = 0; i < 256; ++i)
        b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * k),
                                                  static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(255 - i)};
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = static_cast<std::uint8_t>(i * 13 + k * 5 + (i % 4 == 3 ? 200 : 0));
    return b;
}

FrameList ListOf(const std::vector<Bitmap>& frames) {
    FrameList list;
    list.Reset(frames.at(0).width, frames.at(0).height, frames.size());
    for (const Bitmap& f : frames)
        list.Add(f);
    return list;
}

// Each frame of the playing range in its own file and depth, in playing order.
TEST(SaveToPNGSeries, OneFilePerFrameInPlayingOrder) {
    const std::vector<Bitmap> frames = {Frame(8, 1), Frame(24, 2), Frame(32, 3), Frame(8, 4)};
    const FrameList list = ListOf(frames);
    AnimationModel box;
    box.SetFrames(&list);
    box.SetTopIndex(2);
    box.SetEndIndex(0);
    TempDir dir;
    box.SaveToPNGSeries(dir.path() / "run.png");

    const int want[] = {2, 3, 0};
    std::vector<fs::path> listed;
    for (const auto& e : fs::directory_iterator(dir.path()))
        listed.push_back(e.path().filename());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<fs::path>{"run0001.png", "run0002.png", "run0003.png"}));
    for (int n = 0; n < 3; ++n) {
        const fs::path file = dir.path() / fmt::format("run{:04}.png", n + 1);
        const Bitmap& source = frames[static_cast<std::size_t>(want[n])];
        EXPECT_EQ(test::LoadImageRgba(file).rgba, test::BitmapRgba(source)) << file;
        const Bitmap read = ReadPng(test::ReadFileBytes(file));
        EXPECT_EQ(read.bits, source.bits) << file;
        EXPECT_EQ(test::BitmapRgba(read), test::BitmapRgba(source)) << file;
    }
    // ffmpeg reads the series as one image sequence.
    const test::VideoProbe probe = test::ProbeVideo(dir.path() / "run%04d.png");
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.frames, 3);
}

TEST(SaveToPNGSeries, NeverReplacingRefusesBeforeWritingAny) {
    const FrameList list = ListOf({Frame(8, 1), Frame(8, 2), Frame(8, 3)});
    AnimationModel box;
    box.SetFrames(&list);
    TempDir dir;
    test::WriteFileBytes(dir.path() / "run0003.png", {7});
    EXPECT_EQ(test::ErrorMessageOf(
                  [&] { box.SaveToPNGSeries(dir.path() / "run.png", OutputMode::NeverReplace); }),
              (dir.path() / "run0003.png").string() +
                  ": the file already exists; it is not replaced");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "run0003.png"), std::vector<std::uint8_t>{7});

    // Asked to replace, it does.
    box.SaveToPNGSeries(dir.path() / "run.png");
    EXPECT_EQ(test::LoadImageRgba(dir.path() / "run0003.png").rgba,
              test::BitmapRgba(list.Frame(2)));
}

// A failure part-way leaves none of the series: what was written before it goes again.
TEST(SaveToPNGSeries, AFailureRemovesTheFilesWrittenBeforeIt) {
    const FrameList list = ListOf({Frame(8, 1), Frame(24, 2), Frame(8, 3)});
    AnimationModel box;
    box.SetFrames(&list);
    TempDir dir;
    fs::create_directory(dir.path() / "run0002.png");
    const std::string message =
        test::ErrorMessageOf([&] { box.SaveToPNGSeries(dir.path() / "run.png"); });
    EXPECT_NE(message.find((dir.path() / "run0002.png").string()), std::string::npos) << message;
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path());
    EXPECT_EQ(left, std::vector<fs::path>{dir.path() / "run0002.png"});

    AnimationModel empty;
    EXPECT_EQ(test::ErrorMessageOf([&] { empty.SaveToPNGSeries(dir.path() / "none.png"); }),
              (dir.path() / "none.png").string() + ": there are no frames to save");
}

// The save by type reaches each writer.
TEST(SaveAnimation, WritesTheTypeAsked) {
    const FrameList list = ListOf({Frame(8, 1), Frame(8, 1)});
    AnimationModel box;
    box.SetFrames(&list);
    box.SetFrameRate(5);
    struct Case {
        AnimationFileType type;
        const char* name;
        const char* want_format; // ffprobe's name of the container
    };
    const Case cases[] = {
        {AnimationFileType::Avi, "a.avi", "avi"},
        {AnimationFileType::Gif, "a.gif", "gif"},
        {AnimationFileType::Apng, "a.apng", "apng"},
        {AnimationFileType::PngSeries, "a.png", "image2"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        box.SaveAnimation(dir.path() / c.name, c.type);
        const fs::path read =
            c.type == AnimationFileType::PngSeries ? dir.path() / "a%04d.png" : dir.path() / c.name;
        const test::VideoProbe probe = test::ProbeVideo(read);
        ASSERT_TRUE(probe.ok) << c.name << ": " << probe.error;
        EXPECT_EQ(probe.format, c.want_format) << c.name;
        EXPECT_EQ(probe.frames, 2) << c.name;
    }
}

} // namespace
} // namespace tessaly
