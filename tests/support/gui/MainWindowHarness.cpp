/*
 * Sets up a main window for tests: settings files are written first, then the window is created,
 * with the dialog seam already in place. Helpers then open archives and select lines in it.
 */
#include "support/gui/MainWindowHarness.h"

#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"

#include <QSettings>
#include <QtTest>

namespace tessaly::test {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString ProgramSettingsFile() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Ondrik/Tessaly.ini";
}

void WriteFolderSettings(const QString& input_folder, const QString& output_folder) {
    QSettings settings(ProgramSettingsFile(), QSettings::IniFormat);
    // Drops every other key as well, so nothing carries over from an earlier test.
    settings.clear();
    settings.setValue("Setup/InputFolder", input_folder);
    settings.setValue("Setup/OutputFolder", output_folder);
    // Writes the file now, so that a settings object opened later reads these values.
    settings.sync();
}

void WriteSusieFolder(const QString& folder) {
    QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brannock/Susie.ini",
                       QSettings::IniFormat);
    settings.clear();
    if (!folder.isEmpty()) {
        settings.setValue("Plug-in/Path", folder);
    }
    settings.sync();
}

SusieFolderWith::SusieFolderWith(std::initializer_list<const char*> plugins) {
    // copy_file throws when a plug-in is missing; the setting is then still untouched.
    for (const char* name : plugins)
        std::filesystem::copy_file(BinDir() / name, folder_.path() / name);
    WriteSusieFolder(ToQString(folder_.path()));
}

SusieFolderWith::~SusieFolderWith() {
    // Removes the setting rather than restoring an earlier one, while the folder still exists.
    WriteSusieFolder({});
}

MainWindowHarness::MainWindowHarness(const QString& input_folder, const QString& output_folder) {
    WriteFolderSettings(input_folder, output_folder);
    form = std::make_unique<TMainForm>();
}

MainWindowHarness::~MainWindowHarness() {
    // The window goes first, so it cannot use the archive once that is released.
    form.reset();
    Archive.reset();
}

Ui::TMainForm& MainWindowHarness::ui() {
    return form->Controls();
}

void MainWindowHarness::Open(const std::filesystem::path& archive) {
    // A failed QVERIFY returns from this helper only, not from the calling test.
    QVERIFY(form->OpenArchive(ToQString(archive)));
    QVERIFY(ui().InnerListBox->count() > 0);
}

void MainWindowHarness::SelectLines(std::initializer_list<int> lines) {
    QListWidget* list = ui().InnerListBox;
    list->clearSelection();
    for (const int line : lines) {
        // The Select flag adds the line; a plain setCurrentRow could replace the lines already
        // selected.
        list->setCurrentRow(line, QItemSelectionModel::Select);
    }
}

} // namespace tessaly::test
