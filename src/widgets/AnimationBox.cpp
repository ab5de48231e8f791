/*
 * Connects an animation model to a Qt widget. The timer drives the model's `Tick`, and the model
 * calls back through three hooks to draw a frame, clear the view or adjust the timer. Drawing only
 * stores an image and asks for a repaint; `paintEvent` puts it on screen later.
 */
#include "widgets/AnimationBox.h"

#include "widgets/BitmapImage.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace tessaly {
namespace {

// `encodeName` gives the bytes that Qt itself uses for local file names.
std::filesystem::path LocalPath(const QString& file_name) {
    return std::filesystem::path(QFile::encodeName(file_name).toStdString());
}

} // namespace

TAnimationBox::TAnimationBox(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    resize(105, 105);
    // Outside the frame the box shows the button face.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    timer_->setInterval(model_.Interval());
    connect(timer_, &QTimer::timeout, this, [this] { model_.Tick(); });
    model_.OnFrameChange = [this] { emit OnFrameChange(); };
    model_.OnStop = [this] { emit OnStop(); };
    model_.SetViewHooks(
        {[this] { DrawFrame(); }, [this] { ClearView(); }, [this] { ApplyTimer(); }});
}

TAnimationBox::~TAnimationBox() {
    // The model's hooks point at this widget; none may run while it goes away.
    model_.SetViewHooks({});
    model_.OnFrameChange = nullptr;
    model_.OnStop = nullptr;
}

void TAnimationBox::SaveToAVI(const QString& file_name) const {
    model_.SaveToAVI(LocalPath(file_name));
}

bool TAnimationBox::SaveAnimation(const QString& file_name, AnimationFileType type, OutputMode mode,
                                  const SaveProgress& progress) const {
    return model_.SaveAnimation(LocalPath(file_name), type, mode, progress);
}

void TAnimationBox::SaveFrameToBMP(const QString& file_name) const {
    model_.SaveFrameToBMP(LocalPath(file_name));
}

void TAnimationBox::paintEvent(QPaintEvent* /*event*/) {
    if (!frame_image_.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), frame_image_);
    }
    // Sent with or without a frame, and after the painter above has gone out of scope, so a
    // receiver can open its own on the widget.
    emit OnPaint();
}

// Only the frame's rectangle is repainted.
void TAnimationBox::DrawFrame() {
    frame_image_ = ToQImage(model_.FrameBitmap());
    update(QRect(QPoint(0, 0), frame_image_.size()));
}

void TAnimationBox::ClearView() {
    frame_image_ = QImage();
    // The whole widget is repainted, as the image just dropped no longer gives a rectangle to
    // erase.
    update();
}

void TAnimationBox::ApplyTimer() {
    // Setting the interval of a running QTimer restarts its wait, so it's done just on a change;
    // for the same reason an active timer isn't started again below.
    if (timer_->interval() != model_.Interval())
        timer_->setInterval(model_.Interval());
    if (!model_.Playing())
        timer_->stop();
    else if (!timer_->isActive())
        timer_->start();
}

} // namespace tessaly
