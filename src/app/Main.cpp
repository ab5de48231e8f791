/*
 * Builds the main window and pairs its set-up with its tear-down. The constructor lays the window
 * out and then runs FormCreate, which loads the settings; closeEvent runs FormClose, which saves
 * them, and then ends the event loop.
 */
#include "app/Main.h"

#include "app/Settings.h"
#include "archive/UnAld.h"
#include "components/ErrorGuard.h"
#include "components/Fonts.h"
#include "components/WindowGeometry.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace tessaly {

TMainForm* MainForm = nullptr;

namespace {
constexpr int kClientWidth = 691;
constexpr int kClientHeight = 435;
} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    // CustomizeWindowHint turns off the default title-bar buttons, so only those listed appear:
    // there is no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetDesignSize(this, kClientWidth, kClientHeight, true);
    CenterOnScreen(this);
    setFont(FixedPitchFont(12));
    RunGuarded(this, [this] { FormCreate(); });
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    ProgramDir = ProgramFolder();
    setWindowTitle(QStringLiteral("Tessaly Ver.1.50"));
    LoadSetUpInfo(SetUpInfo);
    LoadPluginInfo(PluginInfo);
}

void TMainForm::FormClose() {
    SaveSetUpInfo(SetUpInfo);
    Archive.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    RunGuarded(this, [this] { FormClose(); });
    event->accept();
    // Ends the event loop explicitly instead of relying on Qt's last-window-closed rule.
    QCoreApplication::quit();
}

} // namespace tessaly
