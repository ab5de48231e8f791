#pragma once

#include "base/Bitmap.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The kinds of file an animation is saved as.
enum class AnimationFileType {
    Avi,       // one uncompressed video stream
    Gif,       // an animated GIF, looping forever
    Apng,      // an animated PNG, looping forever
    PngSeries, // one PNG file per frame, numbered
};

// The type that a file name's extension names: .avi, .gif, .apng or .png (the series), in any
// case; none for another extension or none at all.
std::optional<AnimationFileType> AnimationFileTypeOf(const std::filesystem::path& file_name);

// The files of a PNG series saved as NAME.EXT: NAME0001.EXT, NAME0002.EXT, … in the same
// folder, numbered from 1 with at least four digits (more when the count needs them).
std::vector<std::filesystem::path> PngSeriesNames(const std::filesystem::path& file_name,
                                                  int count);

// Told while a save goes on, after each frame: `done` of the `total` frames are written.
// Answering false stops the save, which then leaves nothing written and returns false; files
// that had the names the save writes stay as they were, as they do when the save fails.
using SaveProgress = std::function<bool(int done, int total)>;

// The frames of one saved animation in playing order, each with its number in the animation
// (from 1, as the window shows it) for messages, and the frames per second.
struct FrameSequence {
    std::vector<const Bitmap*> frames;
    std::vector<int> numbers;
    int rate = 1;
};

// Refuses, with an Error that names the reason, a sequence that makes no animation: one without
// frames, or with a frame that is empty, of another size than the first, of another depth than
// 8, 24 or 32 bits, or short of the pixels its size needs.
void CheckAnimationFrames(const FrameSequence& sequence);

} // namespace tessaly
