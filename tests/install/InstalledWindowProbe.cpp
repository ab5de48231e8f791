// The window program as installed, with a look inside: main() of tessaly, plus a check once the
// message loop runs. The install test copies it beside the installed tessaly, so it finds its
// plug-ins from the same folder by the same code, and reads what it prints, a line each:
//   vsp_box_enabled=0|1, vsp_box_checked=0|1, vsp_plugin=PATH, pms_plugin=PATH, qnt_plugin=PATH,
//   program_dir=PATH, extract_caption=TEXT (the extract button's caption, in the language chosen)
// while the main window is up, then main_window_seen=0|1 and exit_code=N once it was closed.
#include "app/ProgramEntry.h"
#include "base/PictureMemory.h"
#include "settings/Settings.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <iostream>

int main(int argc, char** argv) {
    tessaly::KeepPictureMemory();
    QApplication app(argc, argv);
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        if (tessaly::MainForm == nullptr) {
            QCoreApplication::exit(1); // no main window: a message box instead, or nothing
            return;
        }
        seen = true;
        const auto* box =
            tessaly::MainForm->findChild<QCheckBox*>(QStringLiteral("VspToBmpCheckBox"));
        std::cout << "vsp_box_enabled=" << (box != nullptr && box->isEnabled()) << '\n'
                  << "vsp_box_checked=" << (box != nullptr && box->isChecked()) << '\n'
                  << "vsp_plugin=" << tessaly::PluginInfo.VspPlugin << '\n'
                  << "pms_plugin=" << tessaly::PluginInfo.PmsPlugin << '\n'
                  << "qnt_plugin=" << tessaly::PluginInfo.QntPlugin << '\n'
                  << "program_dir=" << tessaly::ProgramDir << '\n';
        const auto* extract =
            tessaly::MainForm->findChild<QPushButton*>(QStringLiteral("UnAldBtn"));
        std::cout << "extract_caption=" << (extract != nullptr ? extract->text().toStdString() : "")
                  << '\n';
        tessaly::MainForm->close();
    });
    const int exit_code = tessaly::RunProgram(app);
    std::cout << "main_window_seen=" << seen << '\n' << "exit_code=" << exit_code << '\n';
    return exit_code;
}
