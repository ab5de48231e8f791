#pragma once

#include <exception>
#include <type_traits>
#include <utility>

class QString;
class QWidget;

namespace tessaly {

// Turns an exception into the text of its error box. The default gives an exception's message
// as it stands; the windows put theirs in place, which give the core's errors in the
// interface's language. Null brings the default back.
using ExceptionTextFunction = QString (*)(const std::exception_ptr& error);
void SetExceptionText(ExceptionTextFunction text);

// Shows the exception in flight in an error box (through the dialog seam), as the text set
// above gives it. Call only from inside a catch block.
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
