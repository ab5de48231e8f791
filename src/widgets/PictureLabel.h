#pragma once

#include <QImage>
#include <QLabel>
#include <QSize>

namespace tessaly {

// The picture scaled to `size`, each direction on its own: enlarged by whole pixels (nearest
// neighbour), so pixel art stays sharp, and shrunk smoothly. A direction kept at its size is not
// touched.
QImage ScaledPicture(const QImage& picture, QSize size);

// A label that shows its pixmap as ScaledPicture scales it: stretched over the label when its
// contents are scaled, else at its own size in the label's alignment, never smoothed on the way
// to the screen's pixels. Everything else is the plain label's.
class TPictureLabel : public QLabel {
    Q_OBJECT

public:
    explicit TPictureLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The last scaled picture and what it was made from, so a repaint does not scale again.
    qint64 scaled_from_ = 0;
    QImage scaled_;
};

} // namespace tessaly
