#include "widgets/ErrorGuard.h"

#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <cstdio>

namespace tessaly {
namespace {

QString MessageText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QCoreApplication::translate("tessaly::ErrorGuard", "予期しないエラーが発生しました。");
}

std::atomic<ExceptionTextFunction> exception_text{&MessageText};

} // namespace

void SetExceptionText(ExceptionTextFunction text) {
    exception_text = text != nullptr ? text : &MessageText;
}

void ShowCurrentException(QWidget* parent) noexcept {
    try {
        ShowError(parent, exception_text.load()(std::current_exception()));
    } catch (...) {
        // Showing the box itself failed (out of memory, most likely): the console is all that
        // is left.
        std::fputs("tessaly: an error could not be shown\n", stderr);
    }
}

} // namespace tessaly
