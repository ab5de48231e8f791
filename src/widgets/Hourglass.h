#pragma once

class QWidget;

namespace tessaly {

// Shows the hourglass (wait) cursor for as long as it lives; restored on every way out.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// Disables a widget for as long as it lives and enables it again on every way out.
class DisabledWidget {
public:
    explicit DisabledWidget(QWidget* widget);
    ~DisabledWidget();
    DisabledWidget(const DisabledWidget&) = delete;
    DisabledWidget& operator=(const DisabledWidget&) = delete;

private:
    QWidget* widget_;
};

} // namespace tessaly
