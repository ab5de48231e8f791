#pragma once

#include <QDialog>

namespace tessaly {

// The base of the program's modal windows (shown with exec()). Every way of closing — the
// close box, Esc, close(), accept() or reject() — passes the same two handlers, so a handler
// that must run "at every closing" runs once per closing, and a window that may not close
// right now (FormCloseQuery false) stays open whichever way the user tried.
class TModalForm : public QDialog {
    Q_OBJECT

public:
    explicit TModalForm(QWidget* parent = nullptr);

    void done(int result) override;

protected:
    // Asked before each closing; false keeps the window open. Errors it raises are shown and
    // keep the window open.
    virtual bool FormCloseQuery() { return true; }
    // Runs at each closing that goes ahead, before the window hides. Errors it raises are
    // shown; the window closes all the same.
    virtual void FormClose() {}
};

} // namespace tessaly
