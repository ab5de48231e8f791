#pragma once

#include <QFrame>

namespace tessaly {

// A panel of buttons placed by hand at their design places, like a window's tool bar. Its size
// hint covers every child it shows, with the margin left of and above the children repeated on
// the right and below, so a layout or a window sized from it never cuts a button off. The hint
// follows a child that is added, removed, moved, resized, shown or hidden.
class TToolPanel : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

    QSize sizeHint() const override;
    // The buttons keep their places: the panel shrinks no further than its hint.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessaly
