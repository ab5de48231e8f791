#pragma once

#include <utility>

namespace tessaly {

// Runs a clean-up when the scope ends, on every way out: the normal end, a return or an
// exception. `Dismiss` turns it off.
//
//     const ScopeGuard restore([&] { bar.setValue(0); });
template <class CleanUp> class ScopeGuard {
public:
    explicit ScopeGuard(CleanUp clean_up) : clean_up_(std::move(clean_up)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() {
        if (active_)
            clean_up_();
    }

    void Dismiss() { active_ = false; }

private:
    CleanUp clean_up_;
    bool active_ = true;
};

} // namespace tessaly
