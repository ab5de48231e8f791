#pragma once

#include "base/Bitmap.h"
#include "base/Error.h"

#include <cstddef>
#include <fmt/format.h>
#include <vector>

namespace tessaly {

// A store of equally sized frames, numbered from 0: the frames of an animation. The frame size
// is set first and every frame added must have it.
class FrameList {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(frames_.size()); }
    bool Empty() const { return frames_.empty(); }

    // Drops every frame and sets the frame size; room for `reserve` frames is made at once.
    void Reset(int width, int height, std::size_t reserve = 0) {
        frames_.clear();
        frames_.reserve(reserve);
        width_ = width;
        height_ = height;
    }
    void Clear() { frames_.clear(); }

    void Add(const Bitmap& frame) {
        if (frame.width != width_ || frame.height != height_ || frame.empty() ||
            frame.pixels.size() < frame.stride() * static_cast<std::size_t>(frame.height))
            throw Error(ErrorKind::FramesDoNotFit,
                        fmt::format("frame of {} x {} pixels does not fit a frame list of {} x {}",
                                    frame.width, frame.height, width_, height_));
        frames_.push_back(frame);
    }

    const Bitmap& Frame(int index) const { return frames_.at(static_cast<std::size_t>(index)); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Bitmap> frames_;
};

} // namespace tessaly
