/*
 * Moves the shown frame through a copied frame list and tells the view and the user through hooks.
 * Every change of frame goes through SetFrameIndex, which clamps the index, copies the pixels and
 * only then fires the hooks.
 */
#include "animation/AnimationModel.h"

#include <algorithm>

namespace tessaly {

void AnimationModel::SetFrames(const FrameList* source) {
    if (source == nullptr)
        return;
    images_ = *source;
    // An empty list leaves SetFrameIndex nothing to copy, so without this the old picture would
    // stay.
    frame_bitmap_ = Bitmap{};
    Fire(view_.clear_view);
    SetFrameIndex(0);
    // The top frame is set without showing it again; frame 0 is already shown.
    top_index_ = ClampIndex(0);
    end_index_ = FrameCount() - 1;
}

void AnimationModel::Start() {
    playing_ = true;
    Fire(view_.timer_changed);
}

void AnimationModel::Stop() {
    playing_ = false;
    Fire(view_.timer_changed);
    Fire(OnStop);
}

void AnimationModel::Step() {
    const int i = frame_index_;
    // The end is tested before the wrap, so a range may run past the last frame: with 10 frames,
    // top 8 and end 2, the order is 8, 9, 0, 1, 2, 8.
    if (i == end_index_) {
        if (reverse_)
            SetFrameIndex(top_index_);
        else
            Stop();
    } else if (i == FrameCount() - 1) {
        SetFrameIndex(0);
    } else {
        SetFrameIndex(i + 1);
    }
}

void AnimationModel::Tick() {
    // A tick queued before the timer was stopped is dropped.
    if (playing_)
        Step();
}

void AnimationModel::SetFrameIndex(int value) {
    const int count = FrameCount();
    frame_index_ = count == 0 ? -1 : std::clamp(value, 0, count - 1);
    if (count > 0) {
        frame_bitmap_ = images_.Frame(frame_index_);
        Fire(view_.draw_frame);
    }
    Fire(OnFrameChange);
}

void AnimationModel::SetTopIndex(int value) {
    top_index_ = ClampIndex(value);
    SetFrameIndex(top_index_);
}

void AnimationModel::SetEndIndex(int value) {
    end_index_ = ClampIndex(value);
    SetFrameIndex(top_index_);
}

// A rate of 7 gives 142 ms, which FrameRate reads back as 7.
void AnimationModel::SetFrameRate(int value) {
    if (value <= 0)
        interval_ = kDefaultInterval;
    else if (value <= 18)
        interval_ = 1000 / value;
    else
        interval_ = kShortestInterval;
    Fire(view_.timer_changed);
}

int AnimationModel::ClampIndex(int value) const {
    return std::min(std::max(value, 0), FrameCount() - 1);
}

} // namespace tessaly
