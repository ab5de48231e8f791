#include "widgets/ErrorGuard.h"

#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

namespace tessaly {

void ShowCurrentException(QWidget* parent) noexcept {
    try {
        QString text;
        try {
            throw;
        } catch (const std::exception& error) {
            text = QString::fromUtf8(error.what());
        } catch (...) {
            text = QCoreApplication::translate("tessaly::ErrorGuard",
                                               "予期しないエラーが発生しました。");
        }
        ShowError(parent, text);
    } catch (...) {
        // Showing the box itself failed (out of memory, most likely): the console is all that
        // is left.
        std::fputs("tessaly: an error could not be shown\n", stderr);
    }
}

} // namespace tessaly
