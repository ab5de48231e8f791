// The outputs of the animation box: the playing range as an AVI file, an animated GIF or PNG,
// or a numbered series of PNG files; the frame shown as a BMP file.
#include "animation/AnimationModel.h"
#include "animation/ApngWriter.h"
#include "animation/AviWriter.h"
#include "animation/ColourMap.h"
#include "animation/DIBitmap.h"
#include "animation/GifWriter.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "picture/dib/Dib.h"
#include "picture/png/PngFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

constexpr int kAviColours = 256;

void WriteWhole(const std::filesystem::path& file_name, std::span<const std::uint8_t> bytes,
                OutputMode mode) {
    OutputFile file(file_name, {mode});
    file.write(bytes);
    file.commit();
}

bool IsTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Encodes a whole animation in memory, then writes it as one file; false when the encoding was
// stopped, and nothing is written then.
template <class Encode>
bool WriteEncoded(const std::filesystem::path& file_name, OutputMode mode, Encode encode) {
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = encode();
    } catch (const Error& e) {
        throw e.WithFile(file_name);
    }
    if (!bytes)
        return false;
    WriteWhole(file_name, *bytes, mode);
    return true;
}

// What became of one frame of a PNG series: its file in place, or one waiting to replace
// what has its name.
struct SeriesFrame {
    bool placed = false;
    std::unique_ptr<OutputFile> waiting; // removes its temporary unless put in place
};

// The threads a series is written on: its frames each take a file of their own, so a long
// series is written on a few threads side by side; a short one on this thread alone.
constexpr std::size_t kSeriesFramesPerThread = 64;
constexpr std::size_t kSeriesThreads = 4;

// Runs `write(n)` for every frame n of `count` and tells `progress` after each frame,
// in order, on this thread: after frame n once frames 0 ... n are written. False when
// `progress` answered false; no frame is begun after that, and those under way are finished.
// On threads, a frame that fails ends the run once every frame before it is done: its error,
// that of the first failing frame, is raised, as one thread alone would raise it.
template <class Write>
bool WriteSeriesFrames(std::size_t count, const Write& write, const SaveProgress& progress) {
    const std::size_t threads =
        std::min({kSeriesThreads, std::size_t{std::max(1u, std::thread::hardware_concurrency())},
                  count / kSeriesFramesPerThread});
    if (threads <= 1) {
        for (std::size_t n = 0; n < count; ++n) {
            write(n);
            if (progress && !progress(static_cast<int>(n + 1), static_cast<int>(count)))
                return false;
        }
        return true;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> first_failed{count};
    std::atomic<bool> stop{false};
    std::vector<std::atomic<bool>> done(count);
    std::vector<std::exception_ptr> errors(count);
    std::mutex mutex;
    std::condition_variable frame_done;
    const auto work = [&] {
        for (;;) {
            const std::size_t n = next.fetch_add(1);
            if (n >= count || n > first_failed.load() || stop.load())
                return;
            try {
                write(n);
            } catch (...) {
                errors[n] = std::current_exception();
                std::size_t failed = first_failed.load();
                while (n < failed && !first_failed.compare_exchange_weak(failed, n)) {
                }
            }
            {
                const std::lock_guard lock(mutex);
                done[n].store(true);
            }
            frame_done.notify_one();
        }
    };

    std::vector<std::thread> workers;
    const auto finish = [&] {
        stop.store(true);
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    };
    std::exception_ptr error;
    bool stopped = false;
    try {
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back(work);
        // Every frame before the first failing one is begun, and so ends.
        for (std::size_t told = 0; told < count; ++told) {
            {
                std::unique_lock lock(mutex);
                frame_done.wait(lock, [&] { return done[told].load(); });
            }
            if (errors[told]) {
                error = errors[told];
                break;
            }
            if (progress && !progress(static_cast<int>(told + 1), static_cast<int>(count))) {
                stopped = true;
                break;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (error)
        std::rethrow_exception(error);
    return !stopped;
}

} // namespace

std::vector<int> AnimationModel::PlayingOrder() const {
    const int count = FrameCount();
    std::vector<int> order;
    if (count == 0)
        return order;
    const int top = ClampIndex(top_index_);
    const int end = ClampIndex(end_index_);
    const int samples = top <= end ? end - top + 1 : count - top + end + 1;
    order.reserve(static_cast<std::size_t>(samples));
    for (int n = 0, i = top; n < samples; ++n, i = i == count - 1 ? 0 : i + 1)
        order.push_back(i);
    return order;
}

FrameSequence AnimationModel::PlayingSequence() const {
    FrameSequence sequence;
    sequence.rate = FrameRate();
    for (const int i : PlayingOrder()) {
        sequence.frames.push_back(&images_.Frame(i));
        sequence.numbers.push_back(i + 1);
    }
    return sequence;
}

bool AnimationModel::SaveToAVI(const std::filesystem::path& file_name, OutputMode mode,
                               const SaveProgress& progress) const {
    const int count = FrameCount();
    if (count == 0)
        throw Error(ErrorKind::FramesDoNotFit, "there are no frames to save", file_name);
    try {
        CheckAnimationFrames(PlayingSequence());
    } catch (const Error& e) {
        throw e.WithFile(file_name);
    }
    const std::vector<int> order = PlayingOrder();

    // Frames that all share frame 0's palette are stored as its indexes; anything else as
    // 24-bit colours, so that no frame loses a colour to another's palette.
    const Bitmap& first = images_.Frame(0);
    const bool shared_palette =
        first.bits == 8 && std::all_of(order.begin(), order.end(), [&](int i) {
            const Bitmap& frame = images_.Frame(i);
            return frame.bits == 8 && frame.palette == first.palette;
        });
    const int colours = shared_palette ? kAviColours : kDIBTrueColours;
    const DIBSize sizes = DIBSizes(first, colours);
    std::vector<std::uint8_t> header(sizes.header_size, 0);
    std::vector<std::uint8_t> pixels(sizes.pixel_size, 0);
    ColourMap table = DIBColours(first, kAviColours);
    ColourMap* palette = shared_palette ? &table : nullptr;
    if (!ReadDIB(first, palette, header, colours, pixels))
        throw Error(ErrorKind::CannotConvert,
                    shared_palette ? "frame 0 cannot be converted to 256 colours"
                                   : "frame 0 cannot be converted to 24-bit colours",
                    file_name);

    AviStreamInfo info;
    info.rate = static_cast<std::uint32_t>(FrameRate());
    info.scale = 1;
    info.suggested_buffer_size = sizes.pixel_size;
    info.frame_right = first.width;
    info.frame_bottom = first.height;

    AviWriter writer(file_name, info, header, order.size(), mode);
    const int total = static_cast<int>(order.size());
    int done = 0;
    for (const int i : order) {
        if (!ReadDIB(images_.Frame(i), palette, header, colours, pixels))
            throw Error(ErrorKind::CannotConvert,
                        fmt::format("Could not add frame ({}: frame {} cannot be converted)",
                                    file_name.string(), i))
                .WithNumbers(i, 0);
        writer.AddFrame(pixels);
        // A writer left unfinished leaves no file.
        if (progress && !progress(++done, total))
            return false;
    }
    writer.Finish();
    return true;
}

bool AnimationModel::SaveToGIF(const std::filesystem::path& file_name, OutputMode mode,
                               const SaveProgress& progress) const {
    if (FrameCount() == 0)
        throw Error(ErrorKind::FramesDoNotFit, "there are no frames to save", file_name);
    return WriteEncoded(file_name, mode,
                        [&] { return AnimatedGifBytes(PlayingSequence(), progress); });
}

bool AnimationModel::SaveToAPNG(const std::filesystem::path& file_name, OutputMode mode,
                                const SaveProgress& progress) const {
    if (FrameCount() == 0)
        throw Error(ErrorKind::FramesDoNotFit, "there are no frames to save", file_name);
    return WriteEncoded(file_name, mode,
                        [&] { return AnimatedPngBytes(PlayingSequence(), progress); });
}

bool AnimationModel::SaveToPNGSeries(const std::filesystem::path& file_name, OutputMode mode,
                                     const SaveProgress& progress) const {
    if (FrameCount() == 0)
        throw Error(ErrorKind::FramesDoNotFit, "there are no frames to save", file_name);
    const FrameSequence sequence = PlayingSequence();
    const std::vector<std::filesystem::path> names =
        PngSeriesNames(file_name, static_cast<int>(sequence.frames.size()));
    if (mode == OutputMode::NeverReplace)
        for (const std::filesystem::path& name : names)
            if (IsTaken(name))
                throw Error(ErrorKind::OutputExists, "the file already exists; it is not replaced",
                            name)
                    .WithSystemError(EEXIST);
    // The series is saved whole or not at all, and what had its names stays as it was until
    // every frame is written: a frame whose name is free takes it at once (a stop or failure
    // removes it again); one whose name is taken waits, closed under a temporary name, and
    // replaces the old file only when the whole series is written. Nothing stays open per
    // frame, however long the series.
    const std::size_t count = names.size();
    std::vector<SeriesFrame> frames(count);
    const auto write_frame = [&](std::size_t n) {
        std::vector<std::uint8_t> bytes;
        try {
            bytes = PngFromBitmap(*sequence.frames[n]);
        } catch (const Error& e) {
            throw e.WithFile(names[n]);
        }
        // A free name gets its file made there and written in place: no temporary.
        auto file = std::make_unique<OutputFile>(
            names[n],
            OutputOptions{.mode = mode, .named_temporary = true, .in_place_if_free = true});
        file->write(bytes);
        if (file->commit_if_free()) {
            frames[n].placed = true;
        } else if (mode == OutputMode::NeverReplace) {
            throw Error(ErrorKind::OutputExists, "the file already exists; it is not replaced",
                        names[n])
                .WithSystemError(EEXIST);
        } else {
            // A folder in the way would refuse the file only when it is put in place, after
            // older files may have been replaced: it fails the save here, before any is.
            std::error_code ec;
            if (std::filesystem::is_directory(std::filesystem::symlink_status(names[n], ec)))
                throw Error(ErrorKind::CannotWrite,
                            fmt::format("cannot create: {}", std::strerror(EISDIR)), names[n])
                    .WithSystemError(EISDIR);
            frames[n].waiting = std::move(file);
        }
    };
    const auto take_back = [&] {
        for (std::size_t n = 0; n < count; ++n) {
            frames[n].waiting.reset(); // removes its temporary
            if (frames[n].placed) {
                std::error_code ec;
                std::filesystem::remove(names[n], ec);
            }
        }
    };
    try {
        if (!WriteSeriesFrames(count, write_frame, progress)) {
            take_back();
            return false;
        }
        for (SeriesFrame& frame : frames)
            if (frame.waiting)
                frame.waiting->commit();
    } catch (...) {
        take_back();
        throw;
    }
    return true;
}

bool AnimationModel::SaveAnimation(const std::filesystem::path& file_name, AnimationFileType type,
                                   OutputMode mode, const SaveProgress& progress) const {
    switch (type) {
    case AnimationFileType::Avi:
        return SaveToAVI(file_name, mode, progress);
    case AnimationFileType::Gif:
        return SaveToGIF(file_name, mode, progress);
    case AnimationFileType::Apng:
        return SaveToAPNG(file_name, mode, progress);
    case AnimationFileType::PngSeries:
        return SaveToPNGSeries(file_name, mode, progress);
    }
    return false;
}

void AnimationModel::SaveFrameToBMP(const std::filesystem::path& file_name) const {
    if (FrameCount() == 0)
        throw Error(ErrorKind::FramesDoNotFit, "there is no frame to save", file_name);
    const Bitmap& frame = images_.Frame(ClampIndex(frame_index_));
    const DIBSize sizes = DIBSizes(frame, 0);
    const std::uint64_t file_size =
        std::uint64_t{kBmpFileHeaderSize} + sizes.header_size + sizes.pixel_size;
    if (file_size > 0xFFFFFFFFu)
        throw Error(ErrorKind::OutputTooLarge, "the picture is too large for a BMP file", file_name)
            .WithNumbers(frame.width, frame.height);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_size), 0);
    std::span<std::uint8_t> all(bytes);
    StoreBmpFileHeader({static_cast<std::uint32_t>(file_size),
                        static_cast<std::uint32_t>(kBmpFileHeaderSize + sizes.header_size)},
                       all);
    if (!ReadDIB(frame, nullptr, all.subspan(kBmpFileHeaderSize, sizes.header_size), 0,
                 all.subspan(kBmpFileHeaderSize + sizes.header_size)))
        throw Error(ErrorKind::CannotConvert, "the frame cannot be converted", file_name);

    WriteFileAtomically(file_name, bytes);
}

} // namespace tessaly
