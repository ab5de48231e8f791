/*
 * Checks the animation box from the outside: what it paints, which frame is current and how its
 * timer runs. Test frames are gradients whose colours tell the frame and the position, and a grab
 * of the box is compared with them pixel by pixel. Most tests call Step or set the index directly,
 * so they do not depend on time; one lets the real timer play a range to its end. The last one
 * saves a frame and the whole animation to files.
 */
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "widgets/AnimationBox.h"
#include "widgets/BitmapImage.h"

#include <QSignalSpy>
#include <QTimer>
#include <filesystem>

namespace tessaly {
namespace {

// `count` frames of 20 × 10, 24 bits: a gradient that differs from frame to frame, so the
// grabbed picture shows which frame is drawn, and where.
FrameList GradientFrames(int count) {
    FrameList list;
    // The list gets the same 20 × 10 size as the bitmaps added below.
    list.Reset(20, 10);
    for (int k = 0; k < count; ++k) {
        Bitmap b;
        b.reset(20, 10, 24);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                std::uint8_t* p = b.row(y) + 3 * x;
                // The bytes are blue, green and red. Blue grows with x up to 190 and green with y
                // up to 180, so a shifted or scaled picture differs. Red is 5, 45, 85 and so on
                // per frame; it stays distinct up to seven frames, since 40 * 7 + 5 no longer fits
                // in a byte.
                p[0] = static_cast<std::uint8_t>(10 * x);
                p[1] = static_cast<std::uint8_t>(20 * y);
                p[2] = static_cast<std::uint8_t>(40 * k + 5);
            }
        list.Add(b);
    }
    return list;
}

// True when the box's top-left 20 × 10 pixels are the frame, unscaled, and the rest of the box
// is the button face.
bool ShowsFrame(TAnimationBox& box, const Bitmap& frame) {
    // Both pictures are brought to the same format, so that the raw pixel values, alpha included,
    // can be compared directly.
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage want = ToQImage(frame).convertToFormat(QImage::Format_RGB32);
    const QRgb face = box.palette().color(QPalette::Button).rgb();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // An empty bitmap gives a null image of width 0, so the button face is then expected
            // everywhere. That is how a cleared box is checked.
            const QRgb expected = x < want.width() && y < want.height() ? want.pixel(x, y) : face;
            if (shot.pixel(x, y) != expected) {
                qWarning("pixel %d,%d is %08x, not %08x", x, y, shot.pixel(x, y), expected);
                return false;
            }
        }
    return true;
}

} // namespace

class AniBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Index -1 stands for no current frame, as there are no frames yet.
    void startsAt105By105WithTheTimerStopped() {
        TAnimationBox box;
        QCOMPARE(box.size(), QSize(105, 105));
        QVERIFY(!box.Timer().isActive());
        QCOMPARE(box.Timer().interval(), 1000);
        QCOMPARE(box.FrameRate(), 1);
        QCOMPARE(box.FrameIndex(), -1);
        QVERIFY(box.Reverse());
    }

    void paintsTheCurrentFrameAtItsTopLeft() {
        TAnimationBox box;
        const FrameList frames = GradientFrames(4);
        QSignalSpy changes(&box, &TAnimationBox::OnFrameChange);
        QSignalSpy paints(&box, &TAnimationBox::OnPaint);
        box.SetFrames(&frames);
        // Setting the frames selects frame 0 and reports that as a single change.
        QCOMPARE(changes.count(), 1);
        QVERIFY(ShowsFrame(box, frames.Frame(0)));
        QVERIFY(paints.count() >= 1);

        box.SetFrameIndex(3);
        QVERIFY(ShowsFrame(box, frames.Frame(3)));
        // Reverse is on from the start, so a step from the last frame, 3, goes round to 0 instead
        // of stopping.
        box.Step();
        QCOMPARE(box.FrameIndex(), 0);
        QVERIFY(ShowsFrame(box, frames.Frame(0)));

        // A larger box shows the frame at the same place, unscaled.
        box.resize(300, 200);
        box.SetFrameIndex(2);
        QVERIFY(ShowsFrame(box, frames.Frame(2)));
    }

    // An empty list must take away the old picture as well as the index, so the box is filled with
    // frames first.
    void emptyFramesClearTheView() {
        TAnimationBox box;
        const FrameList frames = GradientFrames(2);
        box.SetFrames(&frames);
        const FrameList none;
        box.SetFrames(&none);
        QCOMPARE(box.FrameIndex(), -1);
        QVERIFY(ShowsFrame(box, Bitmap{}));
    }

    void timerIntervalFollowsTheFrameRate() {
        struct Case {
            int rate;
            int want_interval;
        };
        // The interval is 1000 / rate, rounded down: 7 gives 142 and 18 gives 55. A rate of 20
        // also gives 55, not 50, and rates of 0 or less give the same 1000 as rate 1.
        const Case cases[] = {{1, 1000}, {7, 142},  {10, 100}, {18, 55},
                              {20, 55},  {0, 1000}, {-3, 1000}};
        TAnimationBox box;
        box.Start();
        for (const Case& c : cases) {
            box.SetFrameRate(c.rate);
            QCOMPARE(box.Timer().interval(), c.want_interval);
            // A new rate must not stop a running timer; the lines after the loop check that it
            // does not start a stopped one either.
            QVERIFY(box.Timer().isActive());
        }
        box.Stop();
        box.SetFrameRate(5);
        QCOMPARE(box.Timer().interval(), 200);
        QVERIFY(!box.Timer().isActive());
    }

    void startAndStopRunTheTimer() {
        TAnimationBox box;
        const FrameList frames = GradientFrames(3);
        box.SetFrames(&frames);
        QSignalSpy stops(&box, &TAnimationBox::OnStop);
        box.Start();
        QVERIFY(box.Timer().isActive());
        box.Stop();
        QVERIFY(!box.Timer().isActive());
        QCOMPARE(stops.count(), 1);

        // A step at the end of the range without Reverse stops the timer too.
        box.SetReverse(false);
        box.SetEndIndex(1);
        box.SetFrameIndex(1);
        box.Start();
        // The index is already at the end, 1, so this step leaves it there, stops the timer and
        // emits OnStop for the second time.
        box.Step();
        QVERIFY(!box.Timer().isActive());
        QCOMPARE(stops.count(), 2);
        QCOMPARE(box.FrameIndex(), 1);
    }

    // The real timer advances the frames and stops at the end of the range.
    void timerTicksPlayTheRange() {
        TAnimationBox box;
        const FrameList frames = GradientFrames(4);
        box.SetFrames(&frames);
        box.SetFrameRate(18);
        box.SetReverse(false);
        box.SetTopIndex(1);
        box.SetEndIndex(3);
        QSignalSpy stops(&box, &TAnimationBox::OnStop);
        box.Start();
        // The wait runs the event loop, without which the timer could not tick. At 55 ms a tick
        // the range is played in well under a second; five seconds only leave room for a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, 5000);
        QCOMPARE(box.FrameIndex(), 3);
        QVERIFY(!box.Timer().isActive());
        QVERIFY(ShowsFrame(box, frames.Frame(3)));
    }

    void savesThroughTheModel() {
        TAnimationBox box;
        const FrameList frames = GradientFrames(3);
        box.SetFrames(&frames);
        box.SetFrameIndex(2);
        test::TempDir dir;
        // The name is not ASCII, so the check for the file also shows that it survives the way
        // through QString.
        const QString name = QString::fromStdString((dir.path() / "フレーム.bmp").string());
        box.SaveFrameToBMP(name);
        QVERIFY(std::filesystem::exists(dir.path() / "フレーム.bmp"));
        box.SaveToAVI(QString::fromStdString((dir.path() / "a.avi").string()));
        // Three frames of 20 × 10 pixels at 3 bytes are 1800 bytes, so a file above 1920 is larger
        // than their raw pixels.
        QVERIFY(std::filesystem::file_size(dir.path() / "a.avi") > 3 * 640);
    }
};

} // namespace tessaly

// The class uses Q_OBJECT in a .cpp file, so the output of moc has to be included here, after the
// class.
TESSALY_GUI_TEST_MAIN(tessaly::AniBoxTest)
#include "AnimationBox_test.moc"
