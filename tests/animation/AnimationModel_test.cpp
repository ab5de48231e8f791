/*
 * Checks the animation model without a window: its frames, the playing range, the timer interval
 * and the events it fires. NumberedFrames makes frames whose pixels tell their index, so a test
 * can compare the picture shown with the index reported. Observed wraps a model and counts its
 * events and view hooks; a test sets the model up, clears the counts and then looks at what a
 * single action caused. Time never passes here: the tests call Tick or Step themselves in place of
 * a timer.
 */
#include "animation/AnimationModel.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

// `count` frames of 4 × 3 pixels; every pixel of frame k is k, so a frame shows its number.
FrameList NumberedFrames(int count) {
    FrameList list;
    // The size must be set first, as Add refuses a frame of any other size.
    list.Reset(4, 3);
    for (int k = 0; k < count; ++k) {
        Bitmap frame;
        frame.reset(4, 3, 8);
        frame.palette[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k), 0, 0};
        // A pixel is one byte, so the numbering holds for counts up to 256.
        std::fill(frame.pixels.begin(), frame.pixels.end(), static_cast<std::uint8_t>(k));
        list.Add(frame);
    }
    return list;
}

// A model with counters on its events and its view hooks.
struct Observed {
    AnimationModel box;
    int frame_changes = 0;
    int stops = 0;
    int draws = 0;
    int clears = 0;
    int timer_changes = 0;

    // The callbacks capture `this`, so an Observed must stay where it was made; a copy would go on
    // counting in the first one. The three hooks are given in the order draw, clear, timer change.
    Observed() {
        box.OnFrameChange = [this] { ++frame_changes; };
        box.OnStop = [this] { ++stops; };
        box.SetViewHooks({[this] { ++draws; }, [this] { ++clears; }, [this] { ++timer_changes; }});
    }
    // Called after the set-up, because setting frames, range or index fires events too.
    void ResetCounts() { frame_changes = stops = draws = clears = timer_changes = 0; }
};

// A new model has range 0 to 0 but frame -1. That differs from a model given an empty list, whose
// range is -1 to -1.
TEST(AnimationModel, StartsEmptyAndStopped) {
    AnimationModel box;
    EXPECT_EQ(box.FrameIndex(), -1);
    EXPECT_EQ(box.TopIndex(), 0);
    EXPECT_EQ(box.EndIndex(), 0);
    EXPECT_TRUE(box.Reverse());
    EXPECT_FALSE(box.Playing());
    EXPECT_EQ(box.FrameCount(), 0);
    EXPECT_EQ(box.Interval(), 1000);
    EXPECT_EQ(box.FrameRate(), 1);
    EXPECT_TRUE(box.FrameBitmap().empty());
}

// The rate is not stored: the interval is 1000 / rate in whole milliseconds, at least 55, and the
// rate is read back as 1000 / interval. Rate 7 gives 142 and reads back as 7; rate 19 would give
// 52, is raised to 55 and reads back as 18. Rates below 1 count as 1.
TEST(AnimationModel, FrameRateLivesAsTheTimerInterval) {
    struct Case {
        int rate;
        int want_interval;
        int want_rate;
    };
    const Case cases[] = {
        {1, 1000, 1}, {2, 500, 2},  {3, 333, 3},    {4, 250, 4},   {5, 200, 5},   {6, 166, 6},
        {7, 142, 7},  {8, 125, 8},  {9, 111, 9},    {10, 100, 10}, {11, 90, 11},  {12, 83, 12},
        {13, 76, 13}, {14, 71, 14}, {15, 66, 15},   {16, 62, 16},  {17, 58, 17},  {18, 55, 18},
        {19, 55, 18}, {20, 55, 18}, {1000, 55, 18}, {0, 1000, 1},  {-3, 1000, 1},
    };
    for (const Case& c : cases) {
        Observed o;
        o.box.SetFrameRate(c.rate);
        EXPECT_EQ(o.box.Interval(), c.want_interval) << "rate " << c.rate;
        EXPECT_EQ(o.box.FrameRate(), c.want_rate) << "rate " << c.rate;
        // Rate 1 leaves the interval at its starting 1000, and the timer hook is still called
        // once.
        EXPECT_EQ(o.timer_changes, 1) << "rate " << c.rate;
        EXPECT_FALSE(o.box.Playing()) << "rate " << c.rate;
    }
}

TEST(AnimationModel, RateWrittenWhilePlayingKeepsPlaying) {
    Observed o;
    o.box.Start();
    o.box.SetFrameRate(5);
    EXPECT_TRUE(o.box.Playing());
    EXPECT_EQ(o.box.Interval(), 200);
    // One call comes from Start and one from the new rate, so a running timer learns of its new
    // interval.
    EXPECT_EQ(o.timer_changes, 2);
}

// An empty model clamps every value to -1, its mark for no frame; otherwise the result lies in 0
// ... count - 1.
TEST(AnimationModel, ClampIndex) {
    struct Case {
        int count;
        int value;
        int want;
    };
    const Case cases[] = {
        {10, -4, 0}, {10, 0, 0}, {10, 5, 5}, {10, 9, 9}, {10, 10, 9},
        {10, 50, 9}, {1, 3, 0},  {0, 0, -1}, {0, 5, -1}, {0, -2, -1},
    };
    for (const Case& c : cases) {
        AnimationModel box;
        FrameList frames = NumberedFrames(c.count);
        box.SetFrames(&frames);
        EXPECT_EQ(box.ClampIndex(c.value), c.want) << c.count << " frames, value " << c.value;
    }
}

// A step compares the current frame with the end of the range before moving. At the end it goes to
// the top, or stops when reverse is off; anywhere else it goes one forward, and from the last
// frame to 0. With range 7 to 2 on ten frames, 9 is followed by 0 and 2 by 7. From frame 6 outside
// the range 2 to 4 it runs 7, 8, 9, 0, 1 and on to 4 before it returns to 2.
TEST(AnimationModel, StepFollowsTheRangeAndWraps) {
    struct Case {
        std::string name;
        int top;
        int end;
        bool reverse;
        int from;
        std::vector<int> want_frames; // the frame after each step
        int want_stops;
    };
    const Case cases[] = {
        {"wrapped range returns to the top", 7, 2, true, 7, {8, 9, 0, 1, 2, 7, 8}, 0},
        {"end of range stops without reverse", 2, 9, false, 8, {9, 9}, 1},
        {"stop at the end keeps the frame", 2, 5, false, 5, {5}, 1},
        {"one-frame range shows it again", 4, 4, true, 4, {4, 4, 4}, 0},
        {"outside the range runs forward to its end",
         2,
         4,
         true,
         6,
         {7, 8, 9, 0, 1, 2, 3, 4, 2},
         0},
        {"plain range", 0, 3, true, 0, {1, 2, 3, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        Observed o;
        FrameList frames = NumberedFrames(10);
        // The order matters: SetFrames resets the range, and each range write shows the top frame,
        // so the starting frame has to be written last.
        o.box.SetFrames(&frames);
        o.box.SetTopIndex(c.top);
        o.box.SetEndIndex(c.end);
        o.box.SetReverse(c.reverse);
        o.box.SetFrameIndex(c.from);
        o.box.Start();
        o.ResetCounts();

        std::vector<int> got;
        for (std::size_t n = 0; n < c.want_frames.size(); ++n) {
            o.box.Tick();
            got.push_back(o.box.FrameIndex());
            // The shown pixels follow the index.
            EXPECT_EQ(o.box.FrameBitmap().pixels[0], o.box.FrameIndex()) << c.name;
        }
        EXPECT_EQ(got, c.want_frames) << c.name;
        EXPECT_EQ(o.stops, c.want_stops) << c.name;
        EXPECT_EQ(o.box.Playing(), c.want_stops == 0) << c.name;
        // Every step writes the frame once, except a step that stops.
        const int steps = static_cast<int>(c.want_frames.size());
        // The step that stops keeps its frame and fires no change. From 8 to 9 and then the stop
        // makes one change in two steps; starting at the end makes none in one.
        if (c.want_stops == 0)
            EXPECT_EQ(o.frame_changes, steps) << c.name;
        else
            EXPECT_LT(o.frame_changes, steps) << c.name;
    }
}

// Step, unlike Tick, does not ask whether the model is playing, so at the end without reverse each
// call reports a stop again.
TEST(AnimationModel, StepWhileStoppedAtTheEndFiresOnStopAgain) {
    Observed o;
    FrameList frames = NumberedFrames(10);
    o.box.SetFrames(&frames);
    o.box.SetReverse(false);
    o.box.SetEndIndex(3);
    o.box.SetFrameIndex(3);
    o.ResetCounts();
    o.box.Step();
    o.box.Step();
    EXPECT_EQ(o.stops, 2);
    EXPECT_EQ(o.box.FrameIndex(), 3);
    EXPECT_EQ(o.frame_changes, 0);
    EXPECT_FALSE(o.box.Playing());
}

TEST(AnimationModel, TickDoesNothingWhileStopped) {
    Observed o;
    FrameList frames = NumberedFrames(10);
    o.box.SetFrames(&frames);
    o.ResetCounts();
    o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), 0);
    EXPECT_EQ(o.frame_changes, 0);
    o.box.Start();
    o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), 1);
    o.box.Stop();
    o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), 1);
    // The one stop comes from the call to Stop; the tick after it adds none.
    EXPECT_EQ(o.stops, 1);
}

// Start does not jump to the top of the range: the top is 2, yet playing goes on from 6.
TEST(AnimationModel, StartContinuesFromTheCurrentFrame) {
    Observed o;
    FrameList frames = NumberedFrames(10);
    o.box.SetFrames(&frames);
    o.box.SetTopIndex(2);
    o.box.SetFrameIndex(6);
    o.box.Start();
    EXPECT_EQ(o.box.FrameIndex(), 6);
    o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), 7);
}

// The end may come to lie before the top, as in 3 to 0, which is a wrapped range and not an error.
// A write to either end shows the top frame.
TEST(AnimationModel, RangeWritesAreClampedAndShowTheTopFrame) {
    struct Case {
        std::string name;
        bool write_top; // else the end
        int value;
        int want_top;
        int want_end;
        int want_frame;
    };
    // On 10 frames after setting the range to 3 … 6.
    const Case cases[] = {
        {"top too large", true, 50, 9, 6, 9},  {"top negative", true, -4, 0, 6, 0},
        {"top in range", true, 5, 5, 6, 5},    {"end shows the top frame", false, 8, 3, 8, 3},
        {"end too large", false, 12, 3, 9, 3}, {"end negative", false, -1, 3, 0, 3},
    };
    for (const Case& c : cases) {
        Observed o;
        FrameList frames = NumberedFrames(10);
        o.box.SetFrames(&frames);
        o.box.SetTopIndex(3);
        o.box.SetEndIndex(6);
        // Frame 4 is not the wanted frame of any case, so the index has to move for the checks
        // below to pass.
        o.box.SetFrameIndex(4);
        o.ResetCounts();
        if (c.write_top)
            o.box.SetTopIndex(c.value);
        else
            o.box.SetEndIndex(c.value);
        EXPECT_EQ(o.box.TopIndex(), c.want_top) << c.name;
        EXPECT_EQ(o.box.EndIndex(), c.want_end) << c.name;
        EXPECT_EQ(o.box.FrameIndex(), c.want_frame) << c.name;
        EXPECT_EQ(o.box.FrameBitmap().pixels[0], c.want_frame) << c.name;
        EXPECT_EQ(o.frame_changes, 1) << c.name;
        EXPECT_EQ(o.draws, 1) << c.name;
    }
}

TEST(AnimationModel, FrameIndexWriteClampsAndAlwaysFires) {
    struct Case {
        int value;
        int want;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {3, 3}, {9, 9}, {10, 9}, {99, 9}};
    for (const Case& c : cases) {
        Observed o;
        FrameList frames = NumberedFrames(10);
        o.box.SetFrames(&frames);
        // Puts the model on the wanted frame beforehand, so that the counted write changes nothing
        // and must fire all the same.
        o.box.SetFrameIndex(c.want);
        o.ResetCounts();
        // Writing the same value again still fires.
        o.box.SetFrameIndex(c.value);
        EXPECT_EQ(o.box.FrameIndex(), c.want) << c.value;
        EXPECT_EQ(o.box.FrameBitmap(), frames.Frame(c.want)) << c.value;
        EXPECT_EQ(o.frame_changes, 1) << c.value;
        EXPECT_EQ(o.draws, 1) << c.value;
    }
}

TEST(AnimationModel, SetFramesShowsFrameZeroAndKeepsPlaying) {
    Observed o;
    FrameList ten = NumberedFrames(10);
    o.box.SetFrames(&ten);
    // Range 6 to 8 does not fit the five frames that follow, so keeping any of it would show in
    // the checks for 0 and 4.
    o.box.SetTopIndex(6);
    o.box.SetEndIndex(8);
    o.box.SetReverse(false);
    o.box.Start();
    o.ResetCounts();

    FrameList five = NumberedFrames(5);
    o.box.SetFrames(&five);
    EXPECT_EQ(o.box.FrameCount(), 5);
    EXPECT_EQ(o.box.FrameIndex(), 0);
    EXPECT_EQ(o.box.TopIndex(), 0);
    EXPECT_EQ(o.box.EndIndex(), 4);
    EXPECT_EQ(o.frame_changes, 1);
    EXPECT_EQ(o.clears, 1);
    EXPECT_EQ(o.draws, 1);
    EXPECT_TRUE(o.box.Playing());
    // Playing and reverse belong to the model, not to the list, and outlast the change of frames.
    EXPECT_FALSE(o.box.Reverse());
    EXPECT_EQ(o.box.FrameBitmap(), five.Frame(0));

    // The box keeps its own copy.
    five.Clear();
    EXPECT_EQ(o.box.FrameCount(), 5);
    o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), 1);
}

// A null list is ignored: it neither empties the model nor fires an event.
TEST(AnimationModel, SetFramesWithoutAListChangesNothing) {
    Observed o;
    FrameList frames = NumberedFrames(10);
    o.box.SetFrames(&frames);
    o.box.SetTopIndex(2);
    o.box.SetEndIndex(7);
    o.box.SetFrameIndex(5);
    o.ResetCounts();
    o.box.SetFrames(nullptr);
    EXPECT_EQ(o.box.FrameCount(), 10);
    EXPECT_EQ(o.box.FrameIndex(), 5);
    EXPECT_EQ(o.box.TopIndex(), 2);
    EXPECT_EQ(o.box.EndIndex(), 7);
    // The counters only go up, so a sum of 0 means that none of them moved.
    EXPECT_EQ(o.frame_changes + o.draws + o.clears + o.timer_changes, 0);
}

// Starts from three frames so that the empty list has something to take away. The index and both
// ends of the range become -1.
TEST(AnimationModel, EmptyStore) {
    Observed o;
    FrameList frames = NumberedFrames(3);
    o.box.SetFrames(&frames);
    FrameList none = NumberedFrames(0);
    o.ResetCounts();
    o.box.SetFrames(&none);
    EXPECT_EQ(o.box.FrameCount(), 0);
    EXPECT_EQ(o.box.FrameIndex(), -1);
    EXPECT_EQ(o.box.TopIndex(), -1);
    EXPECT_EQ(o.box.EndIndex(), -1);
    EXPECT_TRUE(o.box.FrameBitmap().empty());
    // Losing the last frame still counts as a change of frame, but there is no picture to draw.
    EXPECT_EQ(o.frame_changes, 1);
    EXPECT_EQ(o.draws, 0);

    o.ResetCounts();
    // Clamped to -1 and fired nevertheless, as for a model with frames.
    o.box.SetFrameIndex(4);
    EXPECT_EQ(o.box.FrameIndex(), -1);
    EXPECT_EQ(o.frame_changes, 1);
    o.box.SetTopIndex(3);
    o.box.SetEndIndex(2);
    EXPECT_EQ(o.box.TopIndex(), -1);
    EXPECT_EQ(o.box.EndIndex(), -1);
    EXPECT_EQ(o.draws, 0);

    // Stepping an empty box shows nothing and does not fail.
    o.box.Start();
    for (int n = 0; n < 3; ++n)
        o.box.Tick();
    EXPECT_EQ(o.box.FrameIndex(), -1);
}

// Add compares both the size and the number of pixel bytes with what the list expects, and throws
// before it stores anything.
TEST(AnimationModel, FrameListRefusesFramesOfAnotherSize) {
    FrameList list;
    list.Reset(4, 3);
    Bitmap wrong;
    wrong.reset(4, 4, 8);
    EXPECT_EQ(test::ErrorMessageOf([&] { list.Add(wrong); }),
              "frame of 4 x 4 pixels does not fit a frame list of 4 x 3");
    Bitmap short_pixels;
    short_pixels.reset(4, 3, 24);
    // A 4 x 3 picture of 24 bits needs 36 bytes. The size fits the list here, so only the missing
    // bytes can be the reason for the error.
    short_pixels.pixels.resize(5);
    EXPECT_THROW(list.Add(short_pixels), Error);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace tessaly
