#pragma once

#include "animation/AnimationModel.h"
#include "animation/FrameList.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QTimer;

namespace tessaly {

// The animation box: plays a series of equally sized frames at a fixed rate, showing the
// current frame unscaled at its top-left corner on a button-face background. The sequencing
// lives in `AnimationModel`; this widget draws its frames and runs its timer.
class TAnimationBox : public QWidget {
    Q_OBJECT

public:
    explicit TAnimationBox(QWidget* parent = nullptr);
    ~TAnimationBox() override;

    void SetFrames(const FrameList* source) { model_.SetFrames(source); }
    int FrameCount() const { return model_.FrameCount(); }
    void Start() { model_.Start(); }
    void Stop() { model_.Stop(); }
    void Step() { model_.Step(); }

    int FrameIndex() const { return model_.FrameIndex(); }
    void SetFrameIndex(int value) { model_.SetFrameIndex(value); }
    int TopIndex() const { return model_.TopIndex(); }
    void SetTopIndex(int value) { model_.SetTopIndex(value); }
    int EndIndex() const { return model_.EndIndex(); }
    void SetEndIndex(int value) { model_.SetEndIndex(value); }
    int FrameRate() const { return model_.FrameRate(); }
    void SetFrameRate(int value) { model_.SetFrameRate(value); }
    bool Reverse() const { return model_.Reverse(); }
    void SetReverse(bool value) { model_.SetReverse(value); }
    int ClampIndex(int value) const { return model_.ClampIndex(value); }

    // Raise a tessaly::Error when nothing could be written (see AnimationModel).
    void SaveToAVI(const QString& file_name) const;
    void SaveFrameToBMP(const QString& file_name) const;
    // The playing range as a file of the given type (AVI, GIF, APNG or a PNG series); false,
    // and nothing written, when `progress` stopped it.
    bool SaveAnimation(const QString& file_name, AnimationFileType type,
                       OutputMode mode = OutputMode::Replace,
                       const SaveProgress& progress = {}) const;

    const AnimationModel& Model() const { return model_; }
    const QTimer& Timer() const { return *timer_; }
    const Bitmap& FrameBitmap() const { return model_.FrameBitmap(); }

signals:
    // After every write of the current frame.
    void OnFrameChange();
    // Whenever playback is stopped.
    void OnStop();
    // At the end of every repaint.
    void OnPaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFrame();
    void ClearView();
    void ApplyTimer();

    AnimationModel model_;
    QTimer* timer_ = nullptr; // a child of the box
    QImage frame_image_;
};

} // namespace tessaly
