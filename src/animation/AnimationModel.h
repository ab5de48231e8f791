#pragma once

#include "animation/AnimationFile.h"
#include "animation/FrameList.h"
#include "base/Bitmap.h"
#include "base/OutputFile.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace tessaly {

// The sequencing of the animation box without any drawing: a copy of the frames, the frame
// shown, the playing range and the timer's state. The widget calls `Tick` from its timer and
// draws `FrameBitmap` when told to; tests drive it tick by tick.
class AnimationModel {
public:
    using Notify = std::function<void()>;

    // The timer's interval before any rate is written.
    static constexpr int kDefaultInterval = 1000;
    // The shortest interval: 18 frames per second.
    static constexpr int kShortestInterval = 55;

    // Hooks of the view that shows the model: `draw_frame` after `FrameBitmap` has changed,
    // `clear_view` when the view is to be blanked, `timer_changed` after the play state or the
    // interval has changed.
    struct ViewHooks {
        Notify draw_frame;
        Notify clear_view;
        Notify timer_changed;
    };

    AnimationModel() = default;
    AnimationModel(const AnimationModel&) = delete;
    AnimationModel& operator=(const AnimationModel&) = delete;

    void SetViewHooks(ViewHooks hooks) { view_ = std::move(hooks); }

    // Events of the box's user.
    Notify OnFrameChange;
    Notify OnStop;

    // Replaces the frames with a copy of `source`, shows frame 0 and sets the range to all of
    // them. A missing source changes nothing. The play state stays as it is.
    void SetFrames(const FrameList* source);
    int FrameCount() const { return images_.Count(); }
    const FrameList& Images() const { return images_; }
    // The pixels of the frame shown (empty before any frame was shown).
    const Bitmap& FrameBitmap() const { return frame_bitmap_; }

    void Start();
    void Stop();
    // Advances one frame: at `EndIndex` back to `TopIndex` (or a stop when `Reverse` is false),
    // past the last frame of the store to frame 0.
    void Step();
    // The timer's tick: a step while playing.
    void Tick();
    bool Playing() const { return playing_; }

    int FrameIndex() const { return frame_index_; }
    void SetFrameIndex(int value);
    int TopIndex() const { return top_index_; }
    void SetTopIndex(int value);
    int EndIndex() const { return end_index_; }
    void SetEndIndex(int value);
    bool Reverse() const { return reverse_; }
    void SetReverse(bool value) { reverse_ = value; }

    // The rate lives only as the timer interval: it reads back as 1000 div interval.
    int FrameRate() const { return 1000 / interval_; }
    void SetFrameRate(int value);
    int Interval() const { return interval_; }

    // `value` clamped to 0 … count − 1; -1 with no frames.
    int ClampIndex(int value) const;

    // The frames of the playing range from `TopIndex` to `EndIndex` in playing order, wrapping
    // past the last frame; empty without frames.
    std::vector<int> PlayingOrder() const;
    // The playing range with `FrameRate` and the frames' numbers, as the files below hold it.
    FrameSequence PlayingSequence() const;

    // The playing range as one uncompressed video stream at `FrameRate` frames per second: 8-bit
    // in frame 0's palette when every frame saved is an 8-bit picture with that palette, else
    // 24-bit (B, G, R; alpha dropped), so that every pixel keeps its colour. A box without
    // frames writes no file and raises an error, as does any failure of the write; a failed
    // write leaves no file under `file_name`. `mode` tells whether a file there is replaced;
    // `progress` is told after each frame and may stop the save, which then writes nothing and
    // returns false (true when the file is written). The files below do the same.
    bool SaveToAVI(const std::filesystem::path& file_name, OutputMode mode = OutputMode::Replace,
                   const SaveProgress& progress = {}) const;
    // The playing range as an animated GIF at `FrameRate`, looping forever (see
    // AnimatedGifBytes: a frame of more than 256 colours is refused).
    bool SaveToGIF(const std::filesystem::path& file_name, OutputMode mode = OutputMode::Replace,
                   const SaveProgress& progress = {}) const;
    // The playing range as an animated PNG at `FrameRate`, looping forever, every colour and
    // alpha value kept.
    bool SaveToAPNG(const std::filesystem::path& file_name, OutputMode mode = OutputMode::Replace,
                    const SaveProgress& progress = {}) const;
    // The playing range as one PNG file per frame in its own depth, named by PngSeriesNames
    // (`file_name` itself is not written). With NeverReplace nothing is written when one of
    // the names is taken; a failure, or a stop, removes the files of the series written before.
    bool SaveToPNGSeries(const std::filesystem::path& file_name,
                         OutputMode mode = OutputMode::Replace,
                         const SaveProgress& progress = {}) const;
    // One of the four above by type.
    bool SaveAnimation(const std::filesystem::path& file_name, AnimationFileType type,
                       OutputMode mode = OutputMode::Replace,
                       const SaveProgress& progress = {}) const;
    // The frame shown as a BMP file in its own depth (32 bits stored as 24). A box without
    // frames writes no file and raises an error.
    void SaveFrameToBMP(const std::filesystem::path& file_name) const;

private:
    static void Fire(const Notify& hook) {
        if (hook)
            hook();
    }

    FrameList images_;
    Bitmap frame_bitmap_;
    ViewHooks view_;
    int frame_index_ = -1;
    int top_index_ = 0;
    int end_index_ = 0;
    bool reverse_ = true;
    bool playing_ = false;
    int interval_ = kDefaultInterval;
};

} // namespace tessaly
