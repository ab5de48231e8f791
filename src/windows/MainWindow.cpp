/*
 * Runs the main window: the folder tree and the mask choose the archive lines, opening one fills
 * the inner list through the shared Archive reader, and that list's lines feed preview, viewer,
 * animation and extraction. An entry's number is its list row plus one. Listing and extraction let
 * events run in their midst, so opening_ and extracting_ hold off a second start, while
 * stop_requested_ and close_requested_ record what the user asked for until the loop can act on
 * it. Slots are guarded, so an exception ends as a message box.
 */
#include "windows/MainWindow.h"

#include "archive/ArchiveReader.h"
#include "archive/ExtractPool.h"
#include "base/Error.h"
#include "base/ScopeGuard.h"
#include "settings/Settings.h"
#include "sound/WavePlayer.h"
#include "text/Cp932.h"
#include "text/SjisString.h"
#include "ui_MainWindow.h"
#include "widgets/BitmapImage.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/FolderEntries.h"
#include "widgets/Fonts.h"
#include "widgets/Hourglass.h"
#include "widgets/RawPaths.h"
#include "widgets/WindowGeometry.h"
#include "windows/AboutDialog.h"
#include "windows/AnimationWindow.h"
#include "windows/CoreMessages.h"
#include "windows/EntryText.h"
#include "windows/ExtractReport.h"
#include "windows/ListLines.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowPictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace tessaly {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kClientWidth = 691;
constexpr int kClientHeight = 435;
// Pending messages run at most once a frame while an archive is listed.
constexpr qint64 kRepaintIntervalMs = 16;

const char kVersionCaption[] = "Tessaly Ver.1.50";
// The window's texts; %1 is a path or a name, %n a count.
const char kDoesNotExist[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "%1\n\rは存在しません");
const char kFilesFound[] =
    QT_TRANSLATE_N_NOOP("tessaly::TMainForm", "%n個のファイルが見つかりました");
const char kNotAnArchive[] =
    QT_TRANSLATE_NOOP("tessaly::TMainForm", "対応形式のファイルではありません。");
const char kReading[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "%1 情報取得中...");
const char kListed[] = QT_TRANSLATE_N_NOOP("tessaly::TMainForm", "%nﾌｧｲﾙ 取得終了");
const char kExtracting[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "%1 展開中...");
const char kExtracted[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "展開終了");
const char kOverwrite[] =
    QT_TRANSLATE_NOOP("tessaly::TMainForm", "%1\n\rはすでに存在します。上書きしますか？");
const char kLoadFailed[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "ロードに失敗しました");
const char kVersion[] = "Ver.1.50";
const char kBrowseCaption[] = QT_TRANSLATE_NOOP("tessaly::TMainForm", "アウトプットフォルダ選択");

// A text of this window in the interface's language; `count` fills a %n.
QString Tr(const char* source_text, int count = -1) {
    // The context must be the one named in the translation marks above, or the lookup falls back
    // to the source text. The default count of -1 leaves the text without a number.
    return QCoreApplication::translate("tessaly::TMainForm", source_text, nullptr, count);
}

// The mask items: which passes of the folder listing run.
constexpr int kAllArchives = 0;
// These values are compared with the combo box's current index, so its items must keep this order.
constexpr int kAldOnly = 1;
constexpr int kDatOnly = 2;
// The raw name of an archive line's file (widgets/RawPaths.h).
constexpr int kRawNameRole = Qt::UserRole;

// Meant for text held in a QString. The archive lines keep their names as raw bytes and become
// paths through FsPathOf instead.
std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::u8path(path.toStdString());
}

// Clears a flag on every way out.
class FlagScope {
public:
    // The destructor sets false and does not restore an earlier value, so two scopes on one flag
    // must not nest: the inner one would clear it too early. The callers test their flag before
    // they make a scope.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// Disables the window's controls but one panel, and enables them again on every way out.
class ControlsDisabled {
public:
    ControlsDisabled(QWidget* window, QWidget* kept) {
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only children that were enabled are recorded, so a control that was already off,
            // such as the animation button, stays off afterwards. The window itself is not
            // disabled and still receives Escape and close events.
            if (child != kept && !child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                disabled_.append(child);
            }
        }
    }
    ~ControlsDisabled() {
        for (QWidget* child : disabled_) {
            child->setEnabled(true);
        }
    }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    QList<QWidget*> disabled_;
};

bool IsEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TMainForm>()) {
    ui_->setupUi(this);
    UseCoreErrorTexts();
    // CustomizeWindowHint drops the default title bar hints, so just the buttons named here
    // appear. The maximise button is left out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetDesignSize(this, kClientWidth, kClientHeight, true);
    CenterOnScreen(this);
    setFont(FixedPitchFont(12));
    ui_->PreviewForwardBtn->setIcon(PreviousPicture());
    ui_->PreviewNextBtn->setIcon(NextPicture());
    BrowseDialog = new TBrowseDialog(this);
    BrowseDialog->SetCaption(Tr(kBrowseCaption));
    // The mask shows no item until the window has been created, so the tree's first change
    // lists nothing.
    {
        const QSignalBlocker quiet(ui_->MaskListBox);
        ui_->MaskListBox->setCurrentIndex(-1);
    }
    // The signals are connected before the tree loads, so its first change already reaches
    // FolderViewChange, which returns early while the mask is -1.
    ConnectControls();
    ui_->FolderView->Loaded();
    // Runs last, as it needs the widgets and the connections. The guard keeps a failure in the
    // settings from leaving the constructor as an exception.
    RunGuarded(this, [this](auto&&...) { FormCreate(); });
}

// Defined here because the unique_ptr needs the complete Ui::TMainForm type to delete it.
TMainForm::~TMainForm() = default;

// Every slot is wrapped in Guarded, because Qt does not support exceptions that travel out of a
// slot into its event loop. The lambdas with "auto&&..." accept a signal's arguments and drop
// them.
void TMainForm::ConnectControls() {
    connect(ui_->FolderView, &TFolderView::OnChange, this,
            Guarded(this, [this](QObject* sender, const QModelIndex& node) {
                FolderViewChange(sender, node);
            }));
    connect(ui_->FolderView, &TFolderView::SelectedFolderContentsChanged, this,
            Guarded(this, [this](auto&&...) { ArchiveFolderChanged(); }));
    connect(ui_->MaskListBox, &QComboBox::currentIndexChanged, this,
            Guarded(this, [this](auto&&...) { MaskListBoxChange(); }));
    connect(ui_->OpenFileBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { OpenFileBtnClick(); }));
    connect(ui_->FileView, &QListWidget::itemDoubleClicked, this,
            Guarded(this, [this](auto&&...) { FileViewDblClick(); }));
    connect(ui_->UnAldBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { UnAldBtnClick(); }));
    connect(ui_->ReferToFolderBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { ReferToFolderBtnClick(); }));
    connect(ui_->InnerListBox, &TTabListBox::OnClick, this,
            Guarded(this, [this](auto&&...) { InnerListBoxClick(); }));
    connect(ui_->InnerListBox, &TTabListBox::OnDblClick, this,
            Guarded(this, [this](auto&&...) { InnerListBoxDblClick(); }));
    connect(ui_->PreViewBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { PreViewBtnClick(); }));
    connect(ui_->PreviewForwardBtn, &QToolButton::clicked, this,
            Guarded(this, [this](auto&&...) { PreviewOperationBtnClick(ui_->PreviewForwardBtn); }));
    connect(ui_->PreviewNextBtn, &QToolButton::clicked, this,
            Guarded(this, [this](auto&&...) { PreviewOperationBtnClick(ui_->PreviewNextBtn); }));
    connect(ui_->OpenViewerBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { OpenViewerBtnClick(); }));
    connect(ui_->AnimationBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { AnimationBtnClick(); }));
    // The panel is no button and has no clicked signal connected here; eventFilter turns a mouse
    // release on it into a click.
    ui_->PreViewFilePnl->installEventFilter(this);
    // Enter opens the archive line, or shows the focused entry as the preview button does.
    ui_->FileView->installEventFilter(this);
    ui_->InnerListBox->installEventFilter(this);
    connect(ui_->StopBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { StopBtnClick(); }));
    connect(ui_->CloseBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { CloseBtnClick(); }));
}

void TMainForm::FormCreate() {
    ProgramDir = ProgramFolder();
    setWindowTitle(QString::fromUtf8(kVersionCaption));
    ui_->PreViewFilePnl->setText(QString::fromUtf8(kVersionCaption));
    LoadSetUpInfo(SetUpInfo);
    {
        // The signal is blocked because the input folder is not set yet; the tree gets it further
        // down.
        const QSignalBlocker quiet(ui_->MaskListBox);
        ui_->MaskListBox->setCurrentIndex(kAllArchives);
    }
    setAcceptDrops(true);
    // The settings hold the folders' bytes, which need not be UTF-8.
    const QByteArray output_folder = QByteArray::fromStdString(SetUpInfo.OutputFolder);
    SetOutputFolder(IsUtf8(output_folder) ? QString::fromUtf8(output_folder)
                                          : PathText(output_folder));
    // SetOutputFolder has just derived output_folder_ from the label's text. Storing the bytes
    // from the settings after it keeps a folder whose name is not UTF-8 reachable, so the two
    // steps must stay in this order.
    output_folder_ = output_folder;
    ui_->FolderView->SetSelectedRawPath(QByteArray::fromStdString(SetUpInfo.InputFolder));
    ui_->PreImage->setPixmap(AboutPicture());
    LoadPluginInfo(PluginInfo);
    // The box converts VSP and QNT pictures, each kind through its own plug-in.
    const bool vsp_plugin = !PluginInfo.VspPlugin.empty() || !PluginInfo.QntPlugin.empty();
    // One of the two plug-ins is enough to offer the box. UnAldBtnClick then tests each plug-in
    // again for its own kind of picture.
    ui_->VspToBmpCheckBox->setChecked(vsp_plugin);
    ui_->VspToBmpCheckBox->setEnabled(vsp_plugin);
}

void TMainForm::FormClose() {
    FileNames.clear();
    // The raw bytes are saved instead of the label's text, so FormCreate gets back exactly the
    // same folder at the next start.
    SetUpInfo.OutputFolder = output_folder_.toStdString();
    SetUpInfo.InputFolder = ui_->FolderView->SelectedRawPath().toStdString();
    SaveSetUpInfo(SetUpInfo);
    Archive.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (opening_ || extracting_) {
        // The listing and extraction loops let messages run; the archive must outlive them.
        // An extraction stops after its current entry, and the window closes then.
        close_requested_ = true;
        stop_requested_ = true;
        event->ignore();
        return;
    }
    // An error while saving the settings is shown by the guard and does not keep the window open,
    // since the event is accepted after it.
    RunGuarded(this, [this](auto&&...) { FormClose(); });
    event->accept();
    // Ends the application even when the viewer or the animation window is still open.
    QCoreApplication::quit();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tree selected its folder before it had a size to scroll in; bring it into view once
    // the window is laid out.
    QTimer::singleShot(0, this, [this] {
        const QModelIndex node = ui_->FolderView->currentIndex();
        if (node.isValid()) {
            ui_->FolderView->scrollTo(node, QAbstractItemView::PositionAtCenter);
        }
    });
}

// Rebuilds the archive list from the tree's folder and the mask. Both are read from the controls
// and the arguments are ignored, which is why MaskListBoxChange can pass an empty index. FileNames
// and the list are cleared and filled together, so a row has the same position in both.
void TMainForm::FolderViewChange(QObject* /*sender*/, const QModelIndex& /*node*/) {
    FileNames.clear();
    ui_->FileView->clear();
    const QByteArray folder = ui_->FolderView->SelectedRawPath();
    const int mask = ui_->MaskListBox->currentIndex();
    if (folder.isEmpty() || mask < 0) {
        return;
    }
    // Mask 0 runs both passes, 1 only the .ald one and 2 only the .dat one. When both run, the
    // .dat files come first.
    const bool dat_pass = mask == kAllArchives || mask == kDatOnly;
    const bool ald_pass = mask == kAllArchives || mask == kAldOnly;
    const auto list_pass = [&](QByteArrayView extension) {
        // Extensions match ignoring case; hidden files are left out, as are folders.
        for (const FolderEntry& file : FilesWithExtension(folder, extension)) {
            auto* line = new QListWidgetItem(FileViewLine(file.text, file.size));
            // The line's text is padded and made for display, so the file's raw name travels with
            // the item; OpenFileBtnClick builds the path from it.
            line->setData(kRawNameRole, file.name);
            ui_->FileView->addItem(line);
            FileNames.append(file.text);
        }
    };
    if (dat_pass) {
        list_pass(".dat");
    }
    if (ald_pass) {
        list_pass(".ald");
    }
}

void TMainForm::ArchiveFolderChanged() {
    const QListWidgetItem* current = ui_->FileView->currentItem();
    // The name is copied before FolderViewChange clears the list, because that deletes the item
    // behind current.
    const QByteArray chosen =
        current != nullptr ? current->data(kRawNameRole).toByteArray() : QByteArray();
    FolderViewChange(ui_->FolderView, ui_->FolderView->currentIndex());
    // The line is found by name, as rows shift when files come and go. If the file is gone, no
    // line is chosen again.
    for (int line = 0; line < ui_->FileView->count() && !chosen.isEmpty(); ++line) {
        if (ui_->FileView->item(line)->data(kRawNameRole).toByteArray() == chosen) {
            ui_->FileView->setCurrentRow(line);
            break;
        }
    }
}

void TMainForm::MaskListBoxChange() {
    FolderViewChange(ui_->MaskListBox, {});
}

void TMainForm::OpenFileBtnClick() {
    if (opening_) {
        return;
    }
    // Keeps the whole window disabled until this method returns, including the time the message
    // boxes are open.
    const DisabledWidget disabled(this);
    const int line = ui_->FileView->currentRow();
    // A list can keep a current row after its selection was cleared, so both are checked.
    if (line < 0 || line >= FileNames.size() || ui_->FileView->selectedItems().isEmpty()) {
        return;
    }
    const QByteArray path =
        JoinRawPath(ui_->FolderView->SelectedRawPath(),
                    ui_->FileView->item(line)->data(kRawNameRole).toByteArray());
    // With the error_code overload a check that fails does not throw; it ends in the same message
    // as a missing file.
    std::error_code error;
    if (!std::filesystem::exists(FsPathOf(path), error)) {
        ShowError(this, Tr(kDoesNotExist).arg(PathText(path)));
        return;
    }
    // A false result means that nothing was opened, so no count is shown. After true the count is
    // the number of lines ListEntries added.
    if (OpenArchive(FsPathOf(path))) {
        ShowInformation(this, Tr(kFilesFound, ui_->InnerListBox->count()));
    }
}

void TMainForm::FileViewDblClick() {
    OpenFileBtnClick();
}

void TMainForm::CloseBtnClick() {
    close();
}

void TMainForm::ResetPreviewPane() {
    ui_->PreImage->setPixmap(AboutPicture());
    ui_->PreViewFilePnl->setText(QString::fromUtf8(kVersionCaption));
    ui_->ScoMemo->hide();
    // Paints at once, because the listing that follows keeps the event loop waiting.
    repaint();
}

bool TMainForm::OpenArchive(const QString& path) {
    return OpenArchive(ToPath(path));
}

// Returns true once all entries are listed and false when the opening was refused. An exception
// from the reader or from ListEntries passes on to the caller's guard, after the scopes here have
// cleared the flag and reset the bar.
bool TMainForm::OpenArchive(const std::filesystem::path& path) {
    if (opening_) {
        return false;
    }
    // Tested before anything changes, so a file of another kind leaves the open archive, its list
    // and the preview as they were.
    if (!AldKindOf(path)) {
        ShowError(this, Tr(kNotAnArchive));
        return false;
    }
    ResetPreviewPane();
    const FlagScope opening(opening_);
    const HourglassCursor hourglass;
    const QString file_name = NameText(RawPathOf(path.filename()));
    {
        // However the opening ends, the bar is cleared and the status line counts the entries.
        const ScopeGuard report([this] {
            ui_->ProgressBar->setValue(0);
            ui_->StatusPnl1->setText(Tr(kListed, Archive ? Archive->Count() : 0));
        });
        ui_->StatusPnl1->setText(Tr(kReading).arg(file_name));
        ArchivePath = PathText(RawPathOf(path));
        ui_->InnerListLbl->setText(file_name);
        // Later openings go through Reopen on the same object, so the overwrite question is
        // attached just once, when the reader is made.
        if (Archive) {
            Archive->Reopen(path);
        } else {
            Archive = std::make_unique<TUnAld>(path);
            Archive->OnConfirmOverwrite = [this](const std::filesystem::path& file) {
                return static_cast<OverwriteAnswer>(ConfirmOverwrite(PathText(RawPathOf(file))));
            };
        }
        ListEntries();
    }
    if (close_requested_) {
        close_requested_ = false;
        // The close is queued because opening_ is still set here: closeEvent would only postpone a
        // direct call again. It runs after this method has returned and the flag is cleared.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return true;
}

void TMainForm::ListEntries() {
    const std::int32_t count = Archive->Count();
    // An empty range would make the bar a busy indicator.
    ui_->ProgressBar->setMaximum(std::max(count, 1));
    ui_->ProgressBar->setValue(0);
    ui_->InnerListBox->clear();
    QElapsedTimer since_repaint;
    since_repaint.start();
    for (const ArchiveEntry& entry : Archive->Entries()) {
        // A header cut short ends the list there, with its message.
        if (entry.error) {
            // The entries listed before this one stay in the list, and the exception leaves
            // through OpenArchive's guards.
            throw *entry.error;
        }
        const std::int32_t i = entry.number;
        // The line is padded as code-page-932 bytes and converted afterwards. In UTF-8 a kanji
        // takes three bytes instead of two, so padding by byte count after the conversion would
        // shift the size column.
        ui_->InnerListBox->addItem(
            QString::fromStdString(Cp932ToUtf8(InnerListLine(entry.name, entry.data_size))));
        if (i == 1) {
            // A filled list box has its focus on the first line, none selected; the focused
            // line is what the preview, the viewer and the stepping buttons start from.
            ui_->InnerListBox->selectionModel()->setCurrentIndex(
                ui_->InnerListBox->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        }
        ui_->ProgressBar->setValue(i);
        if (since_repaint.elapsed() >= kRepaintIntervalMs) {
            // A close or another open can arrive here. Since opening_ is set, closeEvent only
            // notes the request and OpenArchive returns false, so the entries being walked are not
            // replaced.
            QCoreApplication::processEvents();
            since_repaint.restart();
        }
    }
}

// Repeats the checks of OpenCommandLineFile because dropped files come here directly. A folder or
// a missing path is ignored without a message.
void TMainForm::DropFile(const QString& path) {
    if (opening_ || extracting_) {
        return;
    }
    const QFileInfo file(path);
    if (file.exists() && file.isFile()) {
        OpenArchive(path);
    }
}

void TMainForm::OpenCommandLineFile(const QString& path) {
    if (opening_ || extracting_) {
        return;
    }
    const QFileInfo file(path);
    if (file.exists() && file.isFile()) {
        // Moves the tree to the file's folder first, so the archive list belongs to the archive
        // opened next.
        ui_->FolderView->SetSelectedPath(file.absolutePath());
    }
    DropFile(path);
}

bool TMainForm::TakesDrops() const {
    // A modal dialog or an open popup refuses a drop even though the window itself still accepts
    // them.
    return acceptDrops() && isEnabled() && !opening_ && !extracting_ &&
           QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // Only the first URL counts: of three dropped files the first is opened. One that is not local
    // is ignored.
    if (urls.isEmpty() || !urls.front().isLocalFile()) {
        return;
    }
    const QString path = urls.front().toLocalFile();
    RunGuarded(this, [this, &path] { DropFile(path); });
}

// Sets the label and the raw bytes together. A caller that knows the exact bytes assigns
// output_folder_ again afterwards, as FormCreate and ReferToFolderBtnClick do.
void TMainForm::SetOutputFolder(const QString& path) {
    ui_->OutputFolderLbl->setText(path);
    output_folder_ = RawPathOf(path);
}

std::filesystem::path TMainForm::OutputPath() const {
    QByteArray folder = output_folder_;
    // "/data/out//" becomes "/data/out", while the root "/" keeps its only slash.
    while (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    return FsPathOf(folder);
}

// The label's text trimmed in the way OutputPath trims the bytes. UnAldBtnClick uses it for its
// message; the files go to OutputPath.
QString TMainForm::GetOutputFolder() const {
    QString folder = ui_->OutputFolderLbl->text();
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    return folder;
}

int TMainForm::ConfirmOverwrite(const QString& path) {
    // 0 means that no answer for all was given, so the values of Yes and No must differ from 0 for
    // a standing answer to take effect.
    if (answer_for_all_ != 0) {
        return answer_for_all_;
    }
    switch (ShowMessage(this, MessageKind::Information, Tr(kOverwrite).arg(path),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                            QMessageBox::YesToAll | QMessageBox::NoToAll,
                        QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return static_cast<int>(OverwriteAnswer::Yes);
    case QMessageBox::No:
        return static_cast<int>(OverwriteAnswer::No);
    case QMessageBox::YesToAll:
        // Only an extraction asks more than once; a question asked on its own forgets.
        answer_for_all_ = extracting_ ? static_cast<int>(OverwriteAnswer::Yes) : 0;
        return static_cast<int>(OverwriteAnswer::Yes);
    case QMessageBox::NoToAll:
        answer_for_all_ = extracting_ ? static_cast<int>(OverwriteAnswer::No) : 0;
        return static_cast<int>(OverwriteAnswer::No);
    // Cancel and any other way out of the box count as Cancel.
    default:
        return static_cast<int>(OverwriteAnswer::Cancel);
    }
}

// Only leaves a request; the extraction's loop and its result callback read the flag and stop the
// pool. Outside a run nothing is recorded.
void TMainForm::StopBtnClick() {
    if (extracting_) {
        stop_requested_ = true;
    }
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // Escape works as the stop button during a run and keeps its usual handling at other times.
    if (extracting_ && event->key() == Qt::Key_Escape) {
        StopBtnClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Reads the options and checks the target, then runs the pool inside a block whose scopes restore
// the controls, and reports after that block. A click during a listing or another run returns at
// once.
void TMainForm::UnAldBtnClick() {
    if (opening_ || extracting_) {
        return;
    }
    const HourglassCursor hourglass;
    TTabListBox* list = ui_->InnerListBox;
    const int selected = static_cast<int>(list->selectedItems().size());
    ui_->ProgressBar->setMaximum(std::max(selected, 1));
    ui_->ProgressBar->setValue(0);
    ExtractOptions options;
    options.pms_to_bmp = ui_->PmsToBmpCheckBox->isChecked();
    // One check box serves both kinds, but each also needs its own plug-in. With just the QNT one
    // set, qnt_to_bmp is true and vsp_to_bmp stays false.
    options.vsp_to_bmp = ui_->VspToBmpCheckBox->isChecked() && !PluginInfo.VspPlugin.empty();
    options.qnt_to_bmp = ui_->VspToBmpCheckBox->isChecked() && !PluginInfo.QntPlugin.empty();
    options.sco_to_txt = ui_->ScoToTxtCheckBox->isChecked();
    options.vsp_plugin = PluginInfo.VspPlugin;
    options.pms_plugin = PluginInfo.PmsPlugin;
    options.qnt_plugin = PluginInfo.QntPlugin;
    const QString folder = GetOutputFolder();
    const std::filesystem::path output = OutputPath();
    std::error_code no_folder;
    // The target folder is not created: a missing one ends the run with a message. Without a
    // selection or an archive the run ends quietly, with the status line alone.
    if (selected == 0 || !Archive || !std::filesystem::is_directory(output, no_folder)) {
        const DisabledWidget disabled(this);
        // However the run ends, the bar is cleared and the status line reports the end.
        const ScopeGuard finish([this] {
            ui_->ProgressBar->setValue(0);
            ui_->StatusPnl1->setText(Tr(kExtracted));
        });
        if (selected > 0 && Archive) {
            ShowError(this, Tr(kDoesNotExist).arg(folder));
        }
        return;
    }

    ExtractReport report;
    // Tells of a stop by the button, Escape or closing. A run ended by a failure leaves it false,
    // and the failure count speaks for it.
    bool stopped = false;
    {
        // The stop button on the status panel is the one control left to use meanwhile.
        const FlagScope extracting(extracting_);
        // Clears what an earlier run may have left, so neither an old stop nor an old answer for
        // all reaches this one.
        stop_requested_ = false;
        answer_for_all_ = 0;
        // The scopes end in reverse order: the bar and the stop button are restored first, then
        // the controls are enabled, and extracting_ is cleared last.
        const ControlsDisabled disabled(this, ui_->StatusPnl);
        const int bar_width = ui_->ProgressBar->width();
        const ScopeGuard restore([this, bar_width] {
            answer_for_all_ = 0;
            ui_->StopBtn->hide();
            ui_->ProgressBar->resize(bar_width, ui_->ProgressBar->height());
            ui_->ProgressBar->setValue(0);
        });
        // Shortens the bar to end two pixels before the stop button: a bar at x 100 and a button
        // at 300 give a width of 198.
        ui_->ProgressBar->resize(ui_->StopBtn->x() - ui_->ProgressBar->x() - 2,
                                 ui_->ProgressBar->height());
        ui_->StopBtn->show();
        // Space then presses the button, and a key it does not use, such as Escape, goes up to
        // keyPressEvent.
        ui_->StopBtn->setFocus();
        std::vector<std::int32_t> entries;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) {
                // Rows count from 0 and entries from 1, so selected rows 0 and 4 become entries 1
                // and 5, in ascending order.
                entries.push_back(i + 1);
            }
        }
        // An output this click wrote is kept: a later entry of the same name is skipped.
        ExtractRun run;
        std::int32_t last = 0;
        int step = 0;
        QElapsedTimer since_repaint;
        since_repaint.start();
        {
            // Workers read, convert and write; the questions, the results and the files put in
            // place come here, on the window's thread, in list order, while the window repaints
            // and the stop button answers.
            ExtractPool pool(*Archive, entries, output, options, run,
                             ExtractPool::DefaultWorkers());
            pool.OnConfirmOverwrite = [this](std::int32_t, const std::filesystem::path& file) {
                return static_cast<OverwriteAnswer>(ConfirmOverwrite(PathText(RawPathOf(file))));
            };
            // Captures the locals by reference, which holds because they are declared before the
            // pool and outlive it.
            pool.OnResult = [&](std::int32_t entry, const ExtractResult& result,
                                std::exception_ptr error) {
                last = entry;
                // Entry 5 stands at index 4 of Entries().
                const QString name = QString::fromStdString(
                    Cp932ToUtf8(Archive->Entries()[static_cast<std::size_t>(entry - 1)].name));
                ui_->ProgressBar->setValue(++step);
                ui_->StatusPnl1->setText(Tr(kExtracting).arg(name));
                if (error) {
                    // A read or write failure of the system ends the run, as it would the next
                    // entries'; the end names it.
                    report.AddFailure(ExceptionText(error));
                    pool.Stop();
                    return;
                }
                report.Add(result, name);
                // While the workers keep up, results come one after the other within one
                // pump: pending input is let through between them too.
                if (since_repaint.elapsed() >= kRepaintIntervalMs) {
                    QCoreApplication::processEvents();
                    since_repaint.restart();
                }
                // Tested right after the events ran, as a click or a close handled there only sets
                // this flag.
                if (stop_requested_) {
                    // A stop that arrives with the last result left nothing undone, so 5 of 5
                    // counts as finished and 3 of 5 as stopped.
                    stopped = step < static_cast<int>(entries.size());
                    pool.Stop();
                }
            };
            pool.OnReady = [this] {
                // The posted call does nothing itself. Its event ends the wait in processEvents
                // below, so that Pump runs again.
                QMetaObject::invokeMethod(
                    this, [] {}, Qt::QueuedConnection);
            };
            // Wakes the loop also when nothing else does.
            QTimer wake;
            wake.start(kRepaintIntervalMs);
            pool.Start();
            // Pump returns true when the run is over. After a stop the loop goes on pumping until
            // then, and the Cancelled test keeps it from stopping the pool twice.
            while (!pool.Pump()) {
                if (stop_requested_ && !pool.Cancelled()) {
                    stopped = true;
                    pool.Stop();
                    // Pumps again without waiting, since no further event may be on its way.
                    continue;
                }
                // Sleeps until an event arrives instead of spinning while the workers are busy.
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        // The last entry finished is the current one, as after a one-by-one run.
        if (last > 0) {
            Archive->SelectEntry(last);
        }
        stop_requested_ = false;
    }
    // Reported after the block, so the controls are usable again and the bar is restored before
    // the error box opens.
    ui_->StatusPnl1->setText(report.StatusText(stopped));
    if (report.Failed() > 0) {
        ShowError(this, report.FailureText());
    }
    if (close_requested_) {
        close_requested_ = false;
        // A close postponed by closeEvent goes through now that extracting_ is cleared, after the
        // error box has been answered.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TMainForm::ReferToFolderBtnClick() {
    BrowseDialog->SetRawDirectory(output_folder_);
    if (BrowseDialog->Execute()) {
        SetOutputFolder(BrowseDialog->Directory());
        // Replaces the bytes SetOutputFolder derived from the shown text with the chosen folder's
        // own. When the dialog is cancelled, both stay as they were.
        output_folder_ = BrowseDialog->RawDirectory();
    }
}

// Returning true keeps the event from the watched widget, so a list does not also act on the Enter
// key itself.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->PreViewFilePnl && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded(this, [this] { PreViewFilePnlClick(); });
        return true;
    }
    if (watched == ui_->FileView && IsEnterKey(event)) {
        RunGuarded(this, [this] { OpenFileBtnClick(); });
        return true;
    }
    if (watched == ui_->InnerListBox && IsEnterKey(event)) {
        RunGuarded(this, [this] { PreViewBtnClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::InnerListBoxClick() {
    if (opening_ || ui_->InnerListBox->count() == 0 || !Archive) {
        return;
    }
    Archive->SelectEntry(ui_->InnerListBox->currentRow() + 1);
    // FormatSize takes 32-bit values, so a size above 2147483647 is shown as that number.
    ui_->StatusPnl1->setText(
        EntryNameText(*Archive) + QStringLiteral("  ") +
        QString::fromStdString(
            FormatSize(static_cast<std::int32_t>(std::min<std::int64_t>(
                           Archive->DataSize(), std::numeric_limits<std::int32_t>::max())),
                       0)) +
        QStringLiteral(" Byte"));
    const EntryType type = Archive->Current().type;
    // A Pms entry qualifies without a plug-in; the other two kinds need theirs, as in
    // InnerListBoxDblClick.
    ui_->AnimationBtn->setEnabled(type == EntryType::Pms ||
                                  (type == EntryType::Vsp && !PluginInfo.VspPlugin.empty()) ||
                                  (type == EntryType::Qnt && !PluginInfo.QntPlugin.empty()));
}

// Ends in one of three ways: an Error shows its reason, a status that does not count as decoded
// shows the general message, and a decoded picture replaces the old one. The first two leave the
// previous picture and its name in place.
void TMainForm::PreviewPicture(const std::string& plugin) {
    Bitmap bitmap;
    DecodeStatus status = DecodeStatus::Refused;
    try {
        status = Archive->DecodeImage(bitmap, ToPath(QString::fromStdString(plugin)));
    } catch (const Error& error) {
        ui_->ScoMemo->hide();
        ShowError(this, tr("画像を読み込めません: %1").arg(ErrorText(error)));
        return;
    }
    if (Decoded(status)) {
        ui_->PreImage->setPixmap(QPixmap::fromImage(ToQImage(bitmap)));
        ui_->PreViewFilePnl->setText(EntryNameText(*Archive));
        // A picture can be decoded and still be damaged; it is shown then, and the note replaces
        // the status line's text.
        const QString damage = PictureDamageNote(*Archive, status);
        if (!damage.isEmpty()) {
            ui_->StatusPnl1->setText(damage);
        }
    } else {
        ShowError(this, Tr(kLoadFailed));
    }
    ui_->ScoMemo->hide();
}

void TMainForm::PreviewText() {
    ShowScenarioText(*Archive, *ui_->ScoMemo);
    // Reached only when the whole text was read. After an error the memo shows what was decoded,
    // but the panel keeps its former name.
    ui_->PreViewFilePnl->setText(EntryNameText(*Archive));
}

// Serves the double click, the preview button, Enter and the stepping buttons, so it selects the
// archive's entry itself and does not rely on an earlier click.
void TMainForm::InnerListBoxDblClick() {
    if (opening_ || ui_->InnerListBox->count() == 0 || !Archive) {
        return;
    }
    const HourglassCursor hourglass;
    Archive->SelectEntry(ui_->InnerListBox->currentRow() + 1);
    // The tests with a plug-in come before the plain Vsp and Qnt test, which therefore means that
    // the plug-in is missing. A type without a branch changes nothing in the preview.
    const EntryType type = Archive->Current().type;
    if (type == EntryType::Pms) {
        PreviewPicture(PluginInfo.PmsPlugin);
    } else if (type == EntryType::Vsp && !PluginInfo.VspPlugin.empty()) {
        PreviewPicture(PluginInfo.VspPlugin);
    } else if (type == EntryType::Qnt && !PluginInfo.QntPlugin.empty()) {
        PreviewPicture(PluginInfo.QntPlugin);
    } else if (type == EntryType::Vsp || type == EntryType::Qnt) {
        ui_->StatusPnl1->setText(tr("プラグインが見つかりません"));
    } else if (type == EntryType::Wav) {
        ui_->PreViewFilePnl->setText(EntryNameText(*Archive));
        ui_->PreImage->setPixmap(AboutPicture());
        ui_->ScoMemo->hide();
        // Brings the name and the picture onto the screen before PlayWave starts.
        repaint();
        PlayWave(*Archive);
    } else if (type == EntryType::Sco) {
        PreviewText();
    }
}

void TMainForm::PreViewBtnClick() {
    InnerListBoxDblClick();
}

void TMainForm::PreviewOperationBtnClick(QObject* sender) {
    if (opening_) {
        return;
    }
    TTabListBox* list = ui_->InnerListBox;
    const int line = list->currentRow();
    // Moves the focus and the selection by one line. Just the old line is deselected, so other
    // selected lines stay selected.
    const auto step_to = [list, line](int next) {
        list->item(line)->setSelected(false);
        list->selectionModel()->setCurrentIndex(list->model()->index(next, 0),
                                                QItemSelectionModel::Select);
    };
    // At either end the line does not move, and the same entry is previewed again: with 5 lines,
    // row 3 steps to 4, but row 4 stays.
    if (sender == ui_->PreviewForwardBtn && list->count() > 0 && line > 0) {
        step_to(line - 1);
    } else if (sender == ui_->PreviewNextBtn && line >= 0 && line < list->count() - 1) {
        step_to(line + 1);
    }
    repaint();
    InnerListBoxDblClick();
}

void TMainForm::PreViewFilePnlClick() {
    if (AboutBox != nullptr) {
        AboutBox->ShowVersion(QString::fromUtf8(kVersion));
        return;
    }
    // Without a shared about box a temporary one is made, which lives until ShowVersion returns.
    TAboutBox about(this);
    about.ShowVersion(QString::fromUtf8(kVersion));
}

void TMainForm::OpenViewerBtnClick() {
    if (opening_ || ui_->InnerListBox->count() == 0 || ViewerForm == nullptr) {
        return;
    }
    ViewerForm->ViewEntry(ui_->InnerListBox->currentRow() + 1);
}

void TMainForm::AnimationBtnClick() {
    static const char kInappropriate[] = QT_TRANSLATE_NOOP(
        "tessaly::TMainForm",
        "不適切なＣＧが含まれています。\n\r\n\r複数枚数のＣＧでアニメーションをさせるときはすべての"
        "\n\rＣＧの大きさが正しくなければなりません。確認して下さい。");
    constexpr int kMostFrames = 9;
    if (opening_ || AnimationForm == nullptr || !Archive) {
        return;
    }
    QListWidget* list = ui_->InnerListBox;
    QStringList positions;
    // Collecting stops at ten lines. The tenth tells "too many" from exactly nine without walking
    // the rest of a long list.
    for (int line = 0; line < list->count() && positions.size() <= kMostFrames; ++line) {
        if (list->item(line)->isSelected()) {
            // These are rows counted from 0, whereas ShowForImage below gets an entry number
            // counted from 1.
            positions << QString::number(line);
        }
    }
    // One line opens the window for a single image, and two to nine open it for several. With none
    // selected nothing happens.
    if (positions.size() == 1) {
        const int current = list->currentRow();
        // Whichever way the window ends, the line of the archive's current entry is selected.
        const ScopeGuard reselect([this, list, current] {
            if (QListWidgetItem* item = list->item(current)) {
                item->setSelected(false);
            }
            // Entry 5 is row 4. Without an archive the row is -1, for which item returns null, and
            // no line is selected.
            if (QListWidgetItem* item = list->item(Archive ? Archive->Index() - 1 : -1)) {
                item->setSelected(true);
            }
        });
        AnimationForm->ShowForImage(current + 1);
    } else if (positions.size() >= 2 && positions.size() <= kMostFrames) {
        if (!AnimationForm->ShowForImages(positions)) {
            ShowError(this, Tr(kInappropriate));
        }
    } else if (positions.size() > kMostFrames) {
        ShowError(this, tr("アニメーションには 2 から 9 個のファイルを選んでください"));
    }
}

} // namespace tessaly
