/*
 * Sizes and centres windows against the available area of their screen, or of the primary screen
 * when they have none; without a valid area, sizes stay uncapped and centring does nothing.
 */
#include "widgets/WindowGeometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tessaly {
namespace {

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

void SetDesignSize(QWidget* window, int width, int height, bool fixed) {
    const QRect area = AvailableArea(window);
    if (area.isValid()) {
        width = std::min(width, area.width());
        height = std::min(height, area.height());
    }
    if (fixed) {
        window->setFixedSize(width, height);
        return;
    }
    // Lifts the limits an earlier fixed size left, which would otherwise clamp the resize.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->resize(width, height);
}

void CenterOnScreen(QWidget* window) {
    const QRect area = AvailableArea(window);
    if (!area.isValid()) {
        return;
    }
    // move() places the frame's corner, so the title bar counts towards the centring.
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace tessaly
