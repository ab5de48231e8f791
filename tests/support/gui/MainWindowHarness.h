#pragma once

#include "support/TestData.h"
#include "support/gui/RecordingDialogs.h"
#include "windows/MainWindow.h"

#include <QString>
#include <filesystem>
#include <initializer_list>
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

// A folder with copies of some of the project's plug-ins from the build, made the Susie folder
// while this lives: a machine that has only those.
class SusieFolderWith {
public:
    explicit SusieFolderWith(std::initializer_list<const char*> plugins);
    ~SusieFolderWith();
    SusieFolderWith(const SusieFolderWith&) = delete;
    SusieFolderWith& operator=(const SusieFolderWith&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TempDir folder_;
};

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
