#pragma once

#include <exception>
#include <utility>

namespace tessaly {

// Runs a clean-up when the scope ends, on every way out: the normal end, a return or an
// exception. `Dismiss` turns it off.
//
//     const ScopeGuard restore([&] { bar.setValue(0); });
//
// A clean-up may throw. At the normal end of the scope its exception leaves the scope like any
// other; while an exception is already leaving the scope, the clean-up's own is dropped and the
// first goes on, since two cannot leave at once.
template <class CleanUp> class ScopeGuard {
public:
    explicit ScopeGuard(CleanUp clean_up) : clean_up_(std::move(clean_up)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() noexcept(false) {
        if (!active_)
            return;
        if (std::uncaught_exceptions() == exceptions_on_entry_) {
            clean_up_();
            return;
        }
        try {
            clean_up_();
        } catch (...) {
        }
    }

    void Dismiss() { active_ = false; }

private:
    CleanUp clean_up_;
    // Exceptions already leaving when the guard was made (it may be made during unwinding).
    int exceptions_on_entry_ = std::uncaught_exceptions();
    bool active_ = true;
};

} // namespace tessaly
