#pragma once

class QWidget;

namespace tessaly {

// Gives a window the size of its design, capped to the screen's available area. A fixed size
// cannot be changed by the user; otherwise the window can be resized freely.
void SetDesignSize(QWidget* window, int width, int height, bool fixed);

// Centres a window on its screen (best effort: a window manager may place it elsewhere).
void CenterOnScreen(QWidget* window);

} // namespace tessaly
