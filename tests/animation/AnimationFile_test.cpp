// The file types of a saved animation, the names of a PNG series, and the series itself, read
// back by stb_image, the project's PNG reader (libpng) and ffmpeg's image-sequence reader.
#include "animation/AnimationFile.h"
#include "animation/AnimationModel.h"
#include "animation/ApngWriter.h"
#include "animation/GifWriter.h"
#include "picture/png/PngFile.h"
#include "support/AnimationFrames.h"
#include "support/ErrorMessage.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::FrameListOf;
using test::PalettedFrame;
using test::TempDir;

// Only the last extension of the file name counts, so "a.avi.txt" has no type and the folder in
// "dir.gif/a.PNG" plays no part. A name such as ".gif" is all stem to std::filesystem and has no
// extension either.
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

// The number goes before the last extension, whose spelling is kept. It has at least four digits,
// and the count sets the width for the whole series: 9999 files end at run9999.png, while 10000
// files already start at 00001. One width keeps the names in playing order when they are sorted as
// text.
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
        // Must end the test on a mismatch, since front() and back() below may not be called on an
        // empty list.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(c.count)) << c.name;
        EXPECT_EQ(names.front().string(), c.want_first_and_last[0]) << c.name;
        EXPECT_EQ(names.back().string(), c.want_first_and_last[1]) << c.name;
    }
    EXPECT_TRUE(PngSeriesNames("x.png", 0).empty());
}

// A 10 x 6 test picture whose bytes depend on k, so that frames put in the wrong order or file
// show up as different pixels. The palette matters only at 8 bits; its red runs with i * k.
Bitmap Frame(int bits, int k) {
    Bitmap b;
    b.reset(10, 6, bits);
    for (int i = 0; i < 256; ++i)
        b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * k),
                                                  static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(255 - i)};
    // Values wrap at 256: with k = 2, byte 3 is 39 + 10 + 200 = 249 and byte 7 is 91 + 10 + 200 =
    // 301, stored as 45. The extra 200 falls on each fourth byte, which at 32 bits is the last
    // byte of a pixel.
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = static_cast<std::uint8_t>(i * 13 + k * 5 + (i % 4 == 3 ? 200 : 0));
    return b;
}

// Each frame of the playing range in its own file and depth, in playing order.
TEST(SaveToPNGSeries, OneFilePerFrameInPlayingOrder) {
    // Depths are mixed on purpose: each file of a series must keep the depth of its own frame.
    const std::vector<Bitmap> frames = {Frame(8, 1), Frame(24, 2), Frame(32, 3), Frame(8, 4)};
    const FrameList list = FrameListOf(frames);
    struct Case {
        std::string name;
        int top, end;
        std::vector<int> want; // the frames of the files, in their order
    };
    // Top 2 and end 0 on four frames play 2, 3, 0, so run0001.png holds frame 2 and run0003.png
    // holds frame 0. File numbers count the frames played, not their places in the list.
    const Case cases[] = {
        {"a range wrapped past the last frame", 2, 0, {2, 3, 0}},
        {"one frame", 1, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationModel box;
        // The frames go in before the range, because setting frames resets the range and range
        // writes are clamped to the frame count.
        box.SetFrames(&list);
        box.SetTopIndex(c.top);
        box.SetEndIndex(c.end);
        TempDir dir;
        box.SaveToPNGSeries(dir.path() / "run.png");

        std::vector<fs::path> listed, want_listed;
        for (const auto& e : fs::directory_iterator(dir.path()))
            listed.push_back(e.path().filename());
        // A directory iterator gives its entries in no fixed order. Sorted, the zero-padded names
        // match the list built below.
        std::sort(listed.begin(), listed.end());
        for (std::size_t n = 0; n < c.want.size(); ++n)
            want_listed.push_back(fmt::format("run{:04}.png", n + 1));
        EXPECT_EQ(listed, want_listed);
        for (std::size_t n = 0; n < c.want.size(); ++n) {
            const fs::path file = dir.path() / want_listed[n];
            const Bitmap& source = frames[static_cast<std::size_t>(c.want[n])];
            // Two readers look at each file: stb_image shows that the colours survive outside the
            // project's own code, and ReadPng also gives the depth, which the RGBA form no longer
            // shows.
            EXPECT_EQ(test::LoadImageRgba(file).rgba, test::BitmapRgba(source)) << file;
            const Bitmap read = ReadPng(test::ReadFileBytes(file));
            EXPECT_EQ(read.bits, source.bits) << file;
            EXPECT_EQ(test::BitmapRgba(read), test::BitmapRgba(source)) << file;
        }
        // ffmpeg reads the series as one image sequence.
        const test::VideoProbe probe = test::ProbeVideo(dir.path() / "run%04d.png");
        ASSERT_TRUE(probe.ok) << probe.error;
        // A gap in the numbering or a file of another size would be likely to cut the sequence
        // short here.
        EXPECT_EQ(probe.frames, static_cast<int>(c.want.size()));
    }
}

// The name in the way is the last of the three, so a save that checked each name only when
// reaching it would already have written two files. All the names have to be checked before the
// first write.
TEST(SaveToPNGSeries, NeverReplacingRefusesBeforeWritingAny) {
    const FrameList list = FrameListOf({Frame(8, 1), Frame(8, 2), Frame(8, 3)});
    AnimationModel box;
    box.SetFrames(&list);
    TempDir dir;
    test::WriteFileBytes(dir.path() / "run0003.png", {7});
    EXPECT_EQ(test::ErrorMessageOf(
                  [&] { box.SaveToPNGSeries(dir.path() / "run.png", OutputMode::NeverReplace); }),
              (dir.path() / "run0003.png").string() +
                  ": the file already exists; it is not replaced");
    // One entry in the folder means that neither run0001.png nor run0002.png was started or left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "run0003.png"), std::vector<std::uint8_t>{7});

    // Asked to replace, it does.
    box.SaveToPNGSeries(dir.path() / "run.png");
    // File numbers start at 1 and list indexes at 0, so run0003.png holds Frame(2).
    EXPECT_EQ(test::LoadImageRgba(dir.path() / "run0003.png").rgba,
              test::BitmapRgba(list.Frame(2)));
}

// A failure part-way leaves none of the series: what was written before it goes again.
TEST(SaveToPNGSeries, AFailureRemovesTheFilesWrittenBeforeIt) {
    const FrameList list = FrameListOf({Frame(8, 1), Frame(24, 2), Frame(8, 3)});
    AnimationModel box;
    box.SetFrames(&list);
    TempDir dir;
    // A folder that has the second file's name makes that file fail after the first frame has been
    // handled, which brings the clean-up into play.
    fs::create_directory(dir.path() / "run0002.png");
    const std::string message =
        test::ErrorMessageOf([&] { box.SaveToPNGSeries(dir.path() / "run.png"); });
    // Only the path is looked for, as the rest of the text is not what this test is about.
    EXPECT_NE(message.find((dir.path() / "run0002.png").string()), std::string::npos) << message;
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path());
    // The folder in the way stays and run0001.png is gone: the clean-up takes away what the save
    // wrote, not what it found.
    EXPECT_EQ(left, std::vector<fs::path>{dir.path() / "run0002.png"});

    // With no frames there is no numbered file to blame, so the error carries the name as it was
    // asked for.
    AnimationModel empty;
    EXPECT_EQ(test::ErrorMessageOf([&] { empty.SaveToPNGSeries(dir.path() / "none.png"); }),
              (dir.path() / "none.png").string() + ": there are no frames to save");
}

// The save by type reaches each writer.
TEST(SaveAnimation, WritesTheTypeAsked) {
    // The two frames are identical, so the count of 2 below also shows that a repeated frame is
    // not dropped.
    const FrameList list = FrameListOf({Frame(8, 1), Frame(8, 1)});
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
        // A series has no file called a.png; it is read through the pattern that stands for
        // a0001.png and a0002.png.
        const fs::path read =
            c.type == AnimationFileType::PngSeries ? dir.path() / "a%04d.png" : dir.path() / c.name;
        const test::VideoProbe probe = test::ProbeVideo(read);
        ASSERT_TRUE(probe.ok) << c.name << ": " << probe.error;
        EXPECT_EQ(probe.format, c.want_format) << c.name;
        EXPECT_EQ(probe.frames, 2) << c.name;
    }
}

// Every save tells its progress after each frame, in order, and stops when told to: stopped
// after any frame, the last one too, it answers false and leaves the folder as it was (a file
// that had the name included); let run, it answers true and writes every frame.
TEST(SaveAnimation, TellsItsProgressAndStopsWhenTold) {
    const FrameList list = FrameListOf({Frame(8, 1), Frame(24, 2), Frame(32, 3), Frame(8, 4)});
    AnimationModel box;
    box.SetFrames(&list);
    box.SetTopIndex(1);
    box.SetEndIndex(0); // frames 2, 3, 4, 1
    struct Type {
        AnimationFileType type;
        const char* name;
        const char* read; // what ffprobe reads
    };
    const Type types[] = {
        {AnimationFileType::Avi, "a.avi", "a.avi"},
        {AnimationFileType::Gif, "a.gif", "a.gif"},
        {AnimationFileType::Apng, "a.apng", "a.apng"},
        {AnimationFileType::PngSeries, "a.png", "a%04d.png"},
    };
    const int total = 4;
    for (const Type& t : types) {
        // Stopping after the last frame is a case of its own: every frame has been handled by
        // then, yet a false from the callback must still undo the save.
        for (const int stop_after : {0, 1, 3, total}) { // 0: never
            SCOPED_TRACE(std::string(t.name) + " stopped after " + std::to_string(stop_after));
            TempDir dir;
            // A file that has the name stays as it was; so does a file of the series that the
            // save did not reach.
            const bool series = t.type == AnimationFileType::PngSeries;
            // For the series the old file is the second one. A stop after the first frame comes
            // before that file's turn, so it has to survive untouched.
            const fs::path kept = dir.path() / (series ? "a0002.png" : t.name);
            // The old file is there for a one-file type at any stop, but for the series only at a
            // stop after frame 1. In the other stopped cases the folder starts empty and must end
            // empty.
            const bool has_kept = stop_after != 0 && (!series || stop_after == 1);
            const std::vector<std::uint8_t> old_bytes = {1, 2, 3};
            if (has_kept)
                test::WriteFileBytes(kept, old_bytes);
            std::vector<std::pair<int, int>> told;
            const bool saved = box.SaveAnimation(dir.path() / t.name, t.type, OutputMode::Replace,
                                                 [&](int done, int of) {
                                                     told.emplace_back(done, of);
                                                     // True means go on. With stop_after 3 the answers
                                                     // are true, true, false, and no fourth call may
                                                     // follow.
                                                     return stop_after == 0 || done < stop_after;
                                                 });
            std::vector<std::pair<int, int>> want;
            // A stop after 3 wants (1, 4), (2, 4), (3, 4): the total stays the full frame count
            // even when the save ends early.
            for (int done = 1; done <= (stop_after == 0 ? total : stop_after); ++done)
                want.emplace_back(done, total);
            EXPECT_EQ(told, want);
            EXPECT_EQ(saved, stop_after == 0);
            if (stop_after == 0) {
                const test::VideoProbe probe = test::ProbeVideo(dir.path() / t.read);
                ASSERT_TRUE(probe.ok) << probe.error;
                EXPECT_EQ(probe.frames, total);
            } else if (has_kept) {
                EXPECT_EQ(test::ReadFileBytes(kept), old_bytes);
                // The old file has to be the only entry, so a leftover temporary file would fail
                // here.
                EXPECT_EQ(
                    std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
            } else {
                EXPECT_TRUE(fs::is_empty(dir.path()));
            }
        }
    }
}

// A save over files that have its names (the one file, or every file of the series) leaves
// each of them with its old bytes when it is stopped or fails part-way, and no temporary file
// behind; let run, it replaces them all.
TEST(SaveAnimation, StoppedOrFailedLeavesTheFilesItWouldReplace) {
    // Keeps the bytes of a 24-bit frame and only claims another depth. It stands third, so two
    // frames that can be saved come before it.
    Bitmap sixteen = Frame(24, 3);
    sixteen.bits = 16; // no writer takes it: the save fails at the third frame
    const FrameList good = FrameListOf({Frame(8, 1), Frame(24, 2), Frame(32, 3), Frame(8, 4)});
    const FrameList bad = FrameListOf({Frame(24, 1), Frame(24, 2), sixteen, Frame(24, 4)});
    struct Type {
        AnimationFileType type;
        const char* name;
        const char* read; // what ffprobe reads
    };
    const Type types[] = {
        {AnimationFileType::Avi, "a.avi", "a.avi"},
        {AnimationFileType::Gif, "a.gif", "a.gif"},
        {AnimationFileType::Apng, "a.apng", "a.apng"},
        {AnimationFileType::PngSeries, "a.png", "a%04d.png"},
    };
    // The ways a save can end; the checks at the bottom of the loop differ by this value.
    enum class End { Completed, Stopped, BadFrame, FolderInTheWay };
    struct Case {
        const char* name;
        End end;
        bool series_only;
    };
    const Case cases[] = {
        {"completed", End::Completed, false},
        {"stopped after the second frame", End::Stopped, false},
        {"failed at a frame that cannot be saved", End::BadFrame, false},
        {"failed at a folder in the way of the third file", End::FolderInTheWay, true},
    };
    for (const Type& t : types) {
        for (const Case& c : cases) {
            const bool series = t.type == AnimationFileType::PngSeries;
            // The folder takes the place of the third file, which exists only in a series.
            if (c.series_only && !series)
                continue;
            SCOPED_TRACE(std::string(t.name) + ": " + c.name);
            TempDir dir;
            std::map<fs::path, std::vector<std::uint8_t>> old_files;
            // The files the save is going to write: four numbered names for the series, else the
            // one name. The old files and the expected listing are both built from this list.
            const std::vector<fs::path> names = series ? PngSeriesNames(dir.path() / t.name, 4)
                                                       : std::vector<fs::path>{dir.path() / t.name};
            for (std::size_t n = 0; n < names.size(); ++n) {
                // Index 2 is a0003.png. It becomes a folder and gets no entry in old_files, since
                // there are no bytes to compare.
                if (c.end == End::FolderInTheWay && n == 2) {
                    fs::create_directory(names[n]);
                    continue;
                }
                // The first byte differs from file to file (1, 2, 3, 4), so old contents put back
                // under the wrong name would be noticed.
                old_files[names[n]] = {static_cast<std::uint8_t>(n + 1), 0xEE, 0x42};
                test::WriteFileBytes(names[n], old_files[names[n]]);
            }

            AnimationModel box;
            box.SetFrames(c.end == End::BadFrame ? &bad : &good);
            box.SetFrameRate(5);
            bool saved = false;
            std::string message; // the error's, when the save raises one
            try {
                // The callback answers false at frame 2 in the stopped case; in the others it lets
                // the save run to its own end or error. When the save throws, `saved` keeps its
                // false.
                saved = box.SaveAnimation(
                    dir.path() / t.name, t.type, OutputMode::Replace,
                    [&](int done, int) { return c.end != End::Stopped || done < 2; });
            } catch (const Error& e) {
                message = e.what();
            }

            std::set<fs::path> listed;
            for (const auto& e : fs::directory_iterator(dir.path()))
                listed.insert(e.path());
            // Holds in every case, the completed one too: the save only replaces names that were
            // already there, and the folder in the way is one of the names.
            std::set<fs::path> want_listed(names.begin(), names.end());
            EXPECT_EQ(listed, want_listed) << "no temporary file, nothing else";
            if (c.end == End::Completed) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(message, "");
                // Different bytes prove that every old file was replaced; the probe below then
                // shows that the new ones can be read as four frames.
                for (const auto& [name, bytes] : old_files)
                    EXPECT_NE(test::ReadFileBytes(name), bytes) << name;
                const test::VideoProbe probe = test::ProbeVideo(dir.path() / t.read);
                ASSERT_TRUE(probe.ok) << probe.error;
                EXPECT_EQ(probe.frames, 4);
                continue;
            }
            EXPECT_FALSE(saved);
            if (c.end == End::Stopped) {
                // A stop is no error: the save returns false and throws nothing.
                EXPECT_EQ(message, "");
            } else if (c.end == End::FolderInTheWay) {
                // The message names the numbered file that failed, not the name the save was
                // given; its last part is the system's own text for opening a folder as a file.
                EXPECT_EQ(message, names[2].string() + ": cannot create: Is a directory");
            } else {
                // The wording depends on the type: the animated files report the frame check's
                // message, the PNG series that of its own writer.
                EXPECT_NE(message, "");
            }
            // Reached by the stopped and failed saves only. In a series this covers the files
            // before the failure as well as those after it.
            for (const auto& [name, bytes] : old_files)
                EXPECT_EQ(test::ReadFileBytes(name), bytes) << name;
        }
    }
}

// The frame check and the animated-file writers that rely on it take only frames of one size
// and of 8, 24 or 32 bits, whole.
TEST(AnimatedFileWriters, RefuseFramesThatDoNotMakeOneAnimation) {
    // Wraps the three functions in one signature so that each case runs through all of them. They
    // work on a sequence in memory and know no file name, so the messages expected here have no
    // path in front.
    struct Writer {
        const char* name;
        std::function<void(const FrameSequence&)> write;
    };
    const Writer writers[] = {
        {"frame check", [](const FrameSequence& s) { CheckAnimationFrames(s); }},
        {"GIF", [](const FrameSequence& s) { AnimatedGifBytes(s); }},
        {"APNG", [](const FrameSequence& s) { AnimatedPngBytes(s); }},
    };
    const Bitmap first = Frame(8, 1);
    Bitmap wider;
    // Differs from the first frame by one column only, 11 x 6 against 10 x 6.
    wider.reset(11, 6, 8);
    Bitmap empty;
    Bitmap sixteen = Frame(24, 2);
    sixteen.bits = 16;
    // One byte short is enough to be refused. Without this check a writer would read past the end
    // of the pixels.
    Bitmap short_pixels = Frame(24, 2);
    short_pixels.pixels.resize(short_pixels.pixels.size() - 1);
    // The cases point at the bitmaps above and do not own them, so those must stay alive and
    // unmoved until the loops end.
    struct Case {
        const char* name;
        std::vector<const Bitmap*> frames;
        std::string want;
    };
    // One text covers wrong size, wrong depth, an empty picture and missing pixels alike; only an
    // empty sequence has a message of its own.
    const std::string mixed = "the frames are no pictures of one size and of 8, 24 or 32 bits";
    const Case cases[] = {
        {"no frames", {}, "there are no frames to save"},
        {"a frame of another size", {&first, &wider}, mixed},
        {"an empty frame", {&first, &empty}, mixed},
        {"a frame of 16 bits", {&sixteen}, mixed},
        {"a frame short of its pixels", {&first, &short_pixels}, mixed},
    };
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            FrameSequence sequence;
            sequence.frames = c.frames;
            // One number for each frame, counted from 1, so that `numbers` is as long as `frames`.
            for (std::size_t n = 0; n < c.frames.size(); ++n)
                sequence.numbers.push_back(static_cast<int>(n + 1));
            sequence.rate = 5;
            EXPECT_EQ(test::ErrorMessageOf([&] { w.write(sequence); }), c.want);
        }
    }
}

// The check passes what makes one animation: frames of one size, whatever their depths.
TEST(CheckAnimationFrames, TakesFramesOfOneSizeAndAnyOfTheDepths) {
    // The sequence holds pointers, so the frames need names that outlive it; `eight` is used twice
    // because the same picture may come back in an animation.
    const Bitmap eight = Frame(8, 1), twenty_four = Frame(24, 2), thirty_two = Frame(32, 3);
    FrameSequence sequence;
    sequence.frames = {&eight, &twenty_four, &thirty_two, &eight};
    // Only the frames are filled in: the check has to pass without numbers or a rate.
    EXPECT_NO_THROW(CheckAnimationFrames(sequence));
}

// Every save of the box checks its frames the same way, naming the file; nothing is written.
TEST(AnimatedFileWriters, BoxRefusesAFrameOfAnotherDepthInEveryFileType) {
    // Made to match its neighbour in everything but depth: 8 x 4 x 1 byte and 4 x 4 x 2 bytes are
    // both 32 bytes, and the size becomes 4 x 4. Neither the size nor the byte count can then be
    // the reason for the refusal.
    Bitmap sixteen = PalettedFrame(8, 4, 1, 3);
    sixteen.bits = 16; // 4 x 4 pixels of 2 bytes: the bytes of the 8 x 4 frame
    sixteen.width = 4;
    const FrameList frames = FrameListOf({PalettedFrame(4, 4, 0, 3), sixteen});
    AnimationModel box;
    box.SetFrames(&frames);
    const struct {
        AnimationFileType type;
        const char* name;
    } types[] = {
        {AnimationFileType::Avi, "clip.avi"},
        {AnimationFileType::Gif, "clip.gif"},
        {AnimationFileType::Apng, "clip.apng"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        const fs::path file = dir.path() / t.name;
        // The same text as the bare frame check gives, with the path and a colon put in front by
        // the box.
        EXPECT_EQ(test::ErrorMessageOf([&] { box.SaveAnimation(file, t.type); }),
                  file.string() + ": the frames are no pictures of one size and of 8, 24 or 32 "
                                  "bits");
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// A long series is written on several threads: every file is the PNG file of its frame, the
// progress is told frame by frame in order, and a stop or the first failing frame leaves the folder
// as it was, whichever frames the threads had written by then.
TEST(SaveToPNGSeries, ALongSeriesOnThreadsEndsAsOneThreadWould) {
    // Many more frames than a machine is likely to run threads, so that several are still at work
    // when the stop or the failure comes.
    constexpr int kCount = 400;
    Bitmap sixteen = Frame(24, 1);
    sixteen.bits = 16;
    std::vector<Bitmap> pictures;
    // Depths cycle with k: frame 0 has 8 bits, frame 1 has 24, frame 2 has 32, frame 3 has 8
    // again. Neighbouring files thus differ in depth as well as in content.
    for (int k = 0; k < kCount; ++k)
        pictures.push_back(k % 3 == 0 ? Frame(8, k) : Frame(k % 3 == 1 ? 24 : 32, k));
    std::vector<Bitmap> with_bad = pictures;
    // Indexes 150 and 330 are frames 151 and 331. With two bad frames a thread may meet the later
    // one first, yet the error reported must be that of the earlier one.
    with_bad[150] = sixteen;
    with_bad[330] = sixteen;
    const FrameList good = FrameListOf(pictures);
    const FrameList bad = FrameListOf(with_bad);
    enum class End { Completed, Stopped, BadFrame, FolderInTheWay };
    struct Case {
        const char* name;
        End end;
        const FrameList* frames;
    };
    const Case cases[] = {
        {"completed", End::Completed, &good},
        {"stopped after frame 200", End::Stopped, &good},
        {"frames 151 and 331 cannot be saved", End::BadFrame, &bad},
        {"a folder in the way of file 390 and a bad frame 151", End::FolderInTheWay, &bad},
    };
    // The range is left as SetFrames makes it, the whole list, so file n + 1 belongs to picture n
    // throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<fs::path> names = PngSeriesNames(dir.path() / "run.png", kCount);
        // Every fifth name is taken by an old file.
        std::map<fs::path, std::vector<std::uint8_t>> old_files;
        // Takes indexes 0, 5, ... 395, which are 80 files. The rest of the names are free, so each
        // ending is checked both for files to put back and for files to remove.
        for (std::size_t n = 0; n < names.size(); n += 5) {
            // The first byte wraps at 256 but stays different for each file: index 260 gives 4,
            // which no smaller multiple of five gives.
            old_files[names[n]] = {static_cast<std::uint8_t>(n), 0x42};
            test::WriteFileBytes(names[n], old_files[names[n]]);
        }
        // Index 389 is file 390. It is no multiple of five, so no old file has that name already.
        if (c.end == End::FolderInTheWay)
            fs::create_directory(names[389]);
        AnimationModel box;
        box.SetFrames(c.frames);
        std::vector<int> told;
        bool saved = false;
        std::string message;
        try {
            saved = box.SaveToPNGSeries(dir.path() / "run.png", OutputMode::Replace,
                                        [&](int done, int total) {
                                            // The total must be the whole series at each call,
                                            // however the frames are shared out among the threads.
                                            EXPECT_EQ(total, kCount);
                                            told.push_back(done);
                                            return c.end != End::Stopped || done < 200;
                                        });
        } catch (const Error& e) {
            message = e.what();
        }
        // Frame 151 fails, so exactly the 150 frames before it are told. The folder at file 390
        // does not change that, even if its failure happens earlier in time.
        const int want_told = c.end == End::Completed ? kCount : c.end == End::Stopped ? 200 : 150;
        // Has to end the test on a mismatch, since the loop below indexes `told` up to want_told.
        ASSERT_EQ(told.size(), static_cast<std::size_t>(want_told));
        // Progress must read 1, 2, 3 and so on without gaps, although the threads may finish their
        // frames in another order.
        for (int n = 0; n < want_told; ++n)
            ASSERT_EQ(told[static_cast<std::size_t>(n)], n + 1);

        std::set<fs::path> listed;
        for (const auto& e : fs::directory_iterator(dir.path()))
            listed.insert(e.path());
        if (c.end == End::Completed) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(message, "");
            EXPECT_EQ(listed, std::set<fs::path>(names.begin(), names.end()));
            // Compares whole files with a direct encoding of the same picture, so a frame saved
            // under another's number fails, and so does any difference in the bytes written.
            for (int n = 0; n < kCount; ++n)
                ASSERT_EQ(test::ReadFileBytes(names[static_cast<std::size_t>(n)]),
                          PngFromBitmap(pictures[static_cast<std::size_t>(n)]))
                    << n;
            continue;
        }
        EXPECT_FALSE(saved);
        if (c.end == End::Stopped) {
            EXPECT_EQ(message, "");
        } else {
            // The first failing frame's error, whatever failed after it.
            EXPECT_EQ(message, names[150].string() +
                                   ": only 8-, 24- and 32-bit pictures are written as PNG");
        }
        // Only old names are expected: run0002.png, for one, must be gone even if a thread had
        // finished it.
        std::set<fs::path> want_listed;
        for (const auto& [name, bytes] : old_files) {
            want_listed.insert(name);
            EXPECT_EQ(test::ReadFileBytes(name), bytes) << name;
        }
        // The folder was there before the save and stays; it is not in old_files, so it is added
        // by hand.
        if (c.end == End::FolderInTheWay)
            want_listed.insert(names[389]);
        EXPECT_EQ(listed, want_listed) << "the old files, no temporary, nothing else";
    }
}

} // namespace
} // namespace tessaly
