/*
 * Scales pictures along each axis separately and paints a label's pixmap at the number of device
 * pixels it covers. paintEvent finds the target in logical units, converts its size to device
 * pixels and draws the image that ScaledPicture makes for it, kept for later repaints.
 */
#include "widgets/PictureLabel.h"

#include <QPainter>
#include <QStyle>

namespace tessaly {

QImage ScaledPicture(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty() || picture.size() == size) {
        return picture;
    }
    const auto mode = [](int from, int to) {
        return to > from ? Qt::FastTransformation : Qt::SmoothTransformation;
    };
    // Across first, then down: each direction with its own mode.
    QImage across = picture;
    // A 16x64 picture wanted at 32x32 is first widened to 32x64 without smoothing, then shrunk to
    // 32x32 with it.
    if (picture.width() != size.width()) {
        across = picture.scaled(size.width(), picture.height(), Qt::IgnoreAspectRatio,
                                mode(picture.width(), size.width()));
    }
    if (across.height() == size.height()) {
        return across;
    }
    return across.scaled(size.width(), size.height(), Qt::IgnoreAspectRatio,
                         mode(picture.height(), size.height()));
}

TPictureLabel::TPictureLabel(QWidget* parent) : QLabel(parent) {}

void TPictureLabel::paintEvent(QPaintEvent* event) {
    const QPixmap shown = pixmap();
    if (shown.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    const qreal ratio = devicePixelRatioF();
    const QSize logical =
        hasScaledContents() ? area.size() : shown.deviceIndependentSize().toSize();
    const QRect target = hasScaledContents()
                             ? area
                             : QStyle::alignedRect(layoutDirection(), alignment(), logical, area);
    const QSize device(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    // Mixes the pixmap's identity with the device size, so a new pixmap, a resize or another
    // screen ratio leads to fresh scaling.
    const qint64 key = shown.cacheKey() ^ (qint64(device.width()) << 32) ^ device.height();
    if (scaled_.isNull() || scaled_from_ != key || scaled_.size() != device) {
        scaled_ = ScaledPicture(shown.toImage(), device);
        // At a ratio of 1.5, 100 logical units are 150 image pixels; the ratio makes drawImage
        // spread them over 100 units again.
        scaled_.setDevicePixelRatio(ratio);
        scaled_from_ = key;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target.topLeft(), scaled_);
}

} // namespace tessaly
