#include "widgets/ModalForm.h"

#include "widgets/ErrorGuard.h"

namespace tessaly {

TModalForm::TModalForm(QWidget* parent) : QDialog(parent) {}

// The close box and Esc both end in reject(), and reject() and accept() in done(): the one
// place every closing passes.
void TModalForm::done(int result) {
    bool may_close = false;
    if (!RunGuarded(this, [&] { may_close = FormCloseQuery(); }) || !may_close) {
        return;
    }
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

} // namespace tessaly
