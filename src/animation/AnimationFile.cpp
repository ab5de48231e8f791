/*
 * Works out an animation's file type and the names of a series from a path alone, without looking
 * at the disk, and checks a sequence before it is encoded. The functions share no state.
 * AnimatedPngBytes calls CheckAnimationFrames first, because its pixel loops rely on what that
 * check guarantees.
 */
#include "animation/AnimationFile.h"

#include "base/Error.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaly {

std::optional<AnimationFileType> AnimationFileTypeOf(const std::filesystem::path& file_name) {
    std::string extension = file_name.extension().string();
    // Only ASCII letters are lowered, so the result does not depend on the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (extension == ".avi")
        return AnimationFileType::Avi;
    if (extension == ".gif")
        return AnimationFileType::Gif;
    if (extension == ".apng")
        return AnimationFileType::Apng;
    if (extension == ".png")
        return AnimationFileType::PngSeries;
    return std::nullopt;
}

std::vector<std::filesystem::path> PngSeriesNames(const std::filesystem::path& file_name,
                                                  int count) {
    const std::string stem = file_name.stem().string();
    const std::string extension = file_name.extension().string();
    // A count of 3 gives four digits (0001), a count of 12345 gives five. A negative count is
    // taken as 0 and gives no names.
    const std::size_t digits = std::max<std::size_t>(4, std::to_string(std::max(count, 0)).size());
    std::vector<std::filesystem::path> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int n = 1; n <= count; ++n)
        names.push_back(file_name.parent_path() /
                        fmt::format("{}{:0{}}{}", stem, n, digits, extension));
    return names;
}

void CheckAnimationFrames(const FrameSequence& sequence) {
    if (sequence.frames.empty())
        throw Error(ErrorKind::FramesDoNotFit, "there are no frames to save");
    const Bitmap& first = *sequence.frames.front();
    // The first frame is compared with itself too, so that its own depth and pixel count are
    // checked.
    for (const Bitmap* frame : sequence.frames)
        if (frame->width != first.width || frame->height != first.height || frame->empty() ||
            (frame->bits != 8 && frame->bits != 24 && frame->bits != 32) ||
            frame->pixels.size() < frame->stride() * static_cast<std::size_t>(frame->height))
            throw Error(ErrorKind::FramesDoNotFit,
                        "the frames are no pictures of one size and of 8, 24 or 32 bits");
}

} // namespace tessaly
