#pragma once

#include <QObject>

class QEvent;

namespace tessaly {

// While it lives: the user's input to every window of the application is swallowed, so that
// nothing else starts while a long task (a sound playing, a file being saved) runs its own
// event loop, and Esc marks the task to be stopped. With `CloseRequests::Swallow` requests to
// close a window are swallowed too, so that the window the task works for stays open.
class InputGuard : public QObject {
public:
    enum class CloseRequests { Pass, Swallow };

    explicit InputGuard(CloseRequests close = CloseRequests::Pass);
    ~InputGuard() override;
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

    // True once Esc has been pressed while the guard lived.
    bool StopRequested() const { return stop_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CloseRequests close_;
    bool stop_ = false;
};

} // namespace tessaly
