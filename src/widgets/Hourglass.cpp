/*
 * Scope guards whose constructors change the cursor or a widget and whose destructors undo it.
 */
#include "widgets/Hourglass.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace tessaly {

HourglassCursor::HourglassCursor() {
    // Qt stacks override cursors, so guards may be nested.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

HourglassCursor::~HourglassCursor() {
    QApplication::restoreOverrideCursor();
}

// A widget given here must outlive this object; null does nothing.
DisabledWidget::DisabledWidget(QWidget* widget) : widget_(widget) {
    if (widget_ != nullptr) {
        widget_->setEnabled(false);
    }
}

DisabledWidget::~DisabledWidget() {
    if (widget_ != nullptr) {
        widget_->setEnabled(true);
    }
}

} // namespace tessaly
