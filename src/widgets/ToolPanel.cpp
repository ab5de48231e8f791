#include "widgets/ToolPanel.h"

#include <QChildEvent>
#include <QEvent>
#include <algorithm>

namespace tessaly {

QSize TToolPanel::sizeHint() const {
    // Children hidden on purpose take no room; children of a panel not yet shown do.
    const QRect used = childrenRect();
    if (used.isEmpty()) {
        return QFrame::sizeHint();
    }
    return {used.right() + 1 + std::max(used.left(), 0),
            used.bottom() + 1 + std::max(used.top(), 0)};
}

QSize TToolPanel::minimumSizeHint() const {
    return sizeHint();
}

bool TToolPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The children's own moves and resizes are not told to their parent.
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        updateGeometry();
        break;
    case QEvent::ChildRemoved:
        static_cast<QChildEvent*>(event)->child()->removeEventFilter(this);
        updateGeometry();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

bool TToolPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched->parent() == this) {
            updateGeometry();
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace tessaly
