/*
 * Builds the version dialog and runs it modally on request. The constructor sets fonts, records
 * the design sizes of two labels and fits them to their text; ShowVersion later refits the version
 * label from its recorded size.
 */
#include "windows/AboutDialog.h"

#include "ui_AboutDialog.h"
#include "widgets/ErrorGuard.h"
#include "widgets/Fonts.h"
#include "widgets/ShellDemo.h"
#include "widgets/WindowGeometry.h"
#include "windows/WindowPictures.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tessaly {

TAboutBox* AboutBox = nullptr;

namespace {

// Labels grow to their text, as the design's labels size themselves; the design's size stays
// the least one.
void FitToText(QLabel& label, const QSize& design) {
    // Each side is taken separately: a 100 by 20 design with a 140 by 16 hint gives 140 by 20.
    const QSize hint = label.sizeHint();
    label.resize(std::max(design.width(), hint.width()), std::max(design.height(), hint.height()));
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : TModalForm(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    SetDesignSize(this, 301, 156, true);
    CenterOnScreen(this);
    setFont(ProportionalFont(12));
    QFont title = ProportionalFont(24);
    title.setBold(true);
    ui_->SoftTitleLbl->setFont(title);
    QFont version = ProportionalFont(13);
    version.setBold(true);
    ui_->VersionLbl->setFont(version);
    // Recorded before the first fit, so a shorter text set later can shrink the label back to its
    // design size.
    copyright_design_ = ui_->CopyrightLbl->size();
    version_design_ = ui_->VersionLbl->size();
    FitToText(*ui_->CopyrightLbl, copyright_design_);
    FitToText(*ui_->VersionLbl, version_design_);
    ui_->ProgramIcon->setPixmap(ProgramIcon().pixmap(64, 64));
    connect(ui_->OKButton, &QPushButton::clicked, this, Guarded(this, [this] { OKButtonClick(); }));
    connect(ui_->ShellDemoBtn, &QPushButton::clicked, this,
            Guarded(this, [this] { ShellDemoBtnClick(); }));
}

// Defined here because unique_ptr needs the complete Ui::TAboutBox to delete it, and the header
// only declares that type.
TAboutBox::~TAboutBox() = default;

void TAboutBox::ShowVersion(const QString& version) {
    ui_->VersionLbl->setText(version);
    FitToText(*ui_->VersionLbl, version_design_);
    CenterOnScreen(this);
    exec();
}

void TAboutBox::ShellDemoBtnClick() {
    TShellDemoDialog demo(this);
    demo.exec();
}

void TAboutBox::OKButtonClick() {
    accept();
}

} // namespace tessaly
