/*
 * Filters events through the application object while a guard exists: true from eventFilter stops
 * an event before its receiver, false lets it pass.
 */
#include "widgets/InputGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace tessaly {

InputGuard::InputGuard(CloseRequests close) : close_(close) {
    QCoreApplication::instance()->installEventFilter(this);
}

InputGuard::~InputGuard() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputGuard::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // Esc only sets the flag; the running task has to ask StopRequested itself.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            stop_ = true;
        }
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        return close_ == CloseRequests::Swallow;
    default:
        // Painting, timers and the like go on, so windows still redraw during the task's event
        // loop.
        return false;
    }
}

} // namespace tessaly
