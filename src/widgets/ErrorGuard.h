#pragma once

#include <exception>
#include <type_traits>
#include <utility>

class QWidget;

namespace tessaly {

// Shows the message of the exception in flight in an error box (through the dialog seam).
// Call only from inside a catch block.
void ShowCurrentException(QWidget* parent) noexcept;

// Runs a slot's body; an exception that it raises is shown in an error box and goes no
// further, so no exception ever leaves a slot. True when the body ended normally.
template <typename Body> bool RunGuarded(QWidget* parent, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        ShowCurrentException(parent);
        return false;
    }
}

// Wraps a callable for connect(): the result runs it through RunGuarded, with the signal's
// arguments when it takes them, else without.
//     connect(UnAldBtn, &QPushButton::clicked, this, Guarded(this, [this] { UnAldBtnClick(); }));
template <typename Body> auto Guarded(QWidget* parent, Body body) {
    return [parent, body = std::move(body)](auto&&... args) mutable {
        RunGuarded(parent, [&] {
            if constexpr (std::is_invocable_v<Body&, decltype(args)...>) {
                body(std::forward<decltype(args)>(args)...);
            } else {
                body();
            }
        });
    };
}

} // namespace tessaly
