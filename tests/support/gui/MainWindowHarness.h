#pragma once

#include "support/gui/RecordingDialogs.h"
#include "windows/MainWindow.h"

#include <QString>
#include <filesystem>
#include <memory>

namespace tessaly {
namespace Ui {
class TMainForm;
}
} // namespace tessaly

namespace tessaly::test {

QString ToQString(const std::filesystem::path& path);

// The program's settings file under the test's XDG_CONFIG_HOME.
QString ProgramSettingsFile();
// Rewrites the program's settings file with these folders.
void WriteFolderSettings(const QString& input_folder, const QString& output_folder);
// Sets the Susie viewer's plug-in folder that the settings store reads; empty removes it.
void WriteSusieFolder(const QString& folder);

// A main window on fresh folder settings, every message recorded (and answered) by `dialogs`.
// The open archive goes with it.
struct MainWindowHarness {
    explicit MainWindowHarness(const QString& input_folder = {}, const QString& output_folder = {});
    ~MainWindowHarness();
    Ui::TMainForm& ui();
    // Opens the archive (no count message) and checks that it listed.
    void Open(const std::filesystem::path& archive);
    // Selects exactly these lines of the inner-file list; the last one becomes the focused line.
    void SelectLines(std::initializer_list<int> lines);

    RecordingDialogs dialogs;
    ScopedDialogSeam seam{dialogs};
    std::unique_ptr<TMainForm> form;
};

} // namespace tessaly::test
