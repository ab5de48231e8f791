#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QDragEnterEvent;
class QDropEvent;

namespace tessaly {

class TBrowseDialog;

namespace Ui {
class TMainForm;
}

// The program's main window: the folder tree, the archive files of the selected folder, the
// inner files of the archive opened last, the extraction options and the preview pane.
// Creating it reads the folder settings and finds the plug-ins; closing it saves the folders,
// destroys the open archive and ends the program.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The controls of the design, by their names.
    Ui::TMainForm& Controls() { return *ui_; }

    void FormCreate();
    void FormClose();

    // Lists the archive files of the folder selected in the tree, as the mask asks.
    void FolderViewChange(QObject* sender, const QModelIndex& node);
    void MaskListBoxChange();
    // Opens the archive selected in the file list and reports the number of inner files.
    void OpenFileBtnClick();
    void FileViewDblClick();
    void CloseBtnClick();

    // Opens the archive at the path and lists its entries; true when it was opened and listed.
    // Raises the reader's errors after the cursor, the bar and the status line are restored.
    // While an opening runs, another one is refused (false) without a word. The path is taken
    // with its very bytes (a name that is no UTF-8 too); the text form is UTF-8.
    bool OpenArchive(const QString& path);
    bool OpenArchive(const std::filesystem::path& path);
    // The path of a dropped file; only an existing regular file is opened.
    void DropFile(const QString& path);
    // A file named on the program's command line: an existing regular file has its folder
    // selected in the tree, then the file goes on as a drop of it.
    void OpenCommandLineFile(const QString& path);
    // True when a drop would be taken now: drops are on, the window is enabled, no archive is
    // being listed, and no modal window or popup menu is open.
    bool TakesDrops() const;

    void SetOutputFolder(const QString& path);
    // The output folder as the prefix of output paths: the label's text without a trailing
    // separator, "/" staying "/".
    QString GetOutputFolder() const;
    // The same with the folder's own bytes (the label shows a name that is no UTF-8 as text).
    std::filesystem::path OutputPath() const;

    // Extracts the selected inner files into the output folder, converted as the option boxes
    // say, asking before a file is replaced. An output folder that does not exist is reported
    // and nothing is written.
    void UnAldBtnClick();
    // Changes the output folder through the folder dialog.
    void ReferToFolderBtnClick();

    // The preview pane. A click (or the keyboard moving the focused line) reports the entry's
    // name and size and decides whether the animation window may open; a double click, the
    // preview button and the stepping buttons show the entry: a picture, a scenario text over
    // the picture, or a sound played to its end.
    void InnerListBoxClick();
    void InnerListBoxDblClick();
    void PreViewBtnClick();
    // Sender PreviewForwardBtn steps to the previous line, PreviewNextBtn to the next; at either
    // end the same entry is shown again.
    void PreviewOperationBtnClick(QObject* sender);
    void PreViewFilePnlClick();
    // Shows the focused entry in the viewer window.
    void OpenViewerBtnClick();
    // The animation window: one selected picture cut into cells, or two to nine selected
    // pictures of equal size as frames. No selection, or ten lines or more, does nothing.
    void AnimationBtnClick();

    // The question asked before an existing output file is replaced. "Yes to all" and "No to
    // all" answer every later question of the same extraction without asking.
    int ConfirmOverwrite(const QString& path);
    // Ends the extraction that runs after the entry being written now; nothing when none runs.
    void StopBtnClick();
    // True while UnAldBtnClick extracts.
    bool Extracting() const { return extracting_; }

    // The output folder dialog.
    TBrowseDialog* BrowseDialog = nullptr;

    // True while OpenArchive lists an archive: input that would select an entry or reopen the
    // archive is ignored then.
    bool Opening() const { return opening_; }

    // Full path of the archive last opened.
    QString ArchivePath;
    // The plain file names of the archives in the file list, at the same positions.
    QStringList FileNames;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectControls();
    // The selected folder's files changed on disk: its archives are listed again.
    void ArchiveFolderChanged();
    void ResetPreviewPane();
    void ListEntries();
    void PreviewPicture(const std::string& plugin);
    void PreviewText();

    std::unique_ptr<Ui::TMainForm> ui_;
    // The output folder's raw path (widgets/RawPaths.h).
    QByteArray output_folder_;
    bool opening_ = false;
    bool close_requested_ = false;
    bool extracting_ = false;
    bool stop_requested_ = false;
    // The answer "Yes to all" or "No to all" gave for the rest of the extraction, if any.
    int answer_for_all_ = 0;
};

// The main window while the program runs (set by the program entry), else null.
extern TMainForm* MainForm;

} // namespace tessaly
