#pragma once

#include "widgets/ModalForm.h"

#include <QString>
#include <memory>

namespace tessaly {

namespace Ui {
class TAboutBox;
}

// The version dialog: the program's icon, its name, the version text and the rights notice.
// Created hidden at start-up and shown modally.
class TAboutBox : public TModalForm {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox& Controls() { return *ui_; }

    // Shows the version text under the title and the dialog modally; returns once it is closed.
    void ShowVersion(const QString& version);
    void OKButtonClick();
    // Opens the window that shows the folder tree, file list, path combo and context menu
    // together.
    void ShellDemoBtnClick();

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
    QSize copyright_design_;
    QSize version_design_;
};

// The version dialog while the program runs (set by the program entry), else null.
extern TAboutBox* AboutBox;

} // namespace tessaly
