#include "components/ToolPanel.h"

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
    case QEvent::ChildRemoved:
        updateGeometry();
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

} // namespace tessaly
