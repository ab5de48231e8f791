#include "windows/AnimationWindow.h"

#include "animation/AnimationFile.h"
#include "animation/SheetCells.h"
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/ScopeGuard.h"
#include "settings/Settings.h"
#include "text/Cp932.h"
#include "ui_AnimationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "widgets/Fonts.h"
#include "widgets/Hourglass.h"
#include "widgets/InputGuard.h"
#include "widgets/RawPaths.h"
#include "widgets/WindowGeometry.h"
#include "windows/CoreMessages.h"
#include "windows/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace tessaly {

TAnimationForm* AnimationForm = nullptr;

namespace {

// A text of this window in the interface's language.
QString Text(const char* source_text) {
    return QCoreApplication::translate("tessaly::TAnimationForm", source_text);
}

// The three panels above and below the box take this much of the window's height.
constexpr int kPanelsHeight = 150;
constexpr int kMinimumWidth = 300;
constexpr int kFrameMargin = 8;
// From this many frames on, a cut asks first.
constexpr std::int64_t kManyFrames = 100;

const char kBadNumber[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "入力値が不正です");
const char kOutOfRange[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "入力値が正しくありません");
const char kSaved[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "保存が終了しました");
const char kAviFailed[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "AVIファイルの作成に失敗しました");
const char kBmpFailed[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "Bitmapファイルの作成に失敗しました");
const char kSaveCaption[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "名前を付けて保存");
const char kAviFilter[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "AVIファイル (*.AVI)");
const char kBmpFilter[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "Bitmapファイル (*.BMP)");
const char kGifFilter[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "GIFファイル (*.GIF)");
const char kApngFilter[] = QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "APNGファイル (*.APNG)");
const char kPngSeriesFilter[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "連番PNGファイル (*.PNG)");
const char kGifFailed[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "GIFファイルの作成に失敗しました");
const char kApngFailed[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "APNGファイルの作成に失敗しました");
const char kPngSeriesFailed[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "連番PNGファイルの作成に失敗しました");
// %1: the file; for a series also %n: how many of its files exist.
const char kReplaceFile[] =
    QT_TRANSLATE_NOOP("tessaly::TAnimationForm", "%1 は既に存在します。\n上書きしますか");
const char kReplaceSeries[] = QT_TRANSLATE_N_NOOP(
    "tessaly::TAnimationForm", "%1 など %n 個のファイルが既に存在します。\n上書きしますか");

// The design widths of the frame-number edits, and the places of the last-frame caption and
// edit, which move right when the first-frame edit grows.
constexpr int kFrameEditWidth = 49;
constexpr int kLastFrameLabelX = 160;
constexpr int kLastFrameEditX = 232;

// The file types of the animation's save dialog, in the order of its filter list.
struct SavedType {
    AnimationFileType type;
    const char* filter;
    const char* failure;
};
constexpr SavedType kSavedTypes[] = {
    {AnimationFileType::Avi, kAviFilter, kAviFailed},
    {AnimationFileType::Gif, kGifFilter, kGifFailed},
    {AnimationFileType::Apng, kApngFilter, kApngFailed},
    {AnimationFileType::PngSeries, kPngSeriesFilter, kPngSeriesFailed},
};

// While a save runs the window is brought up to date at most this often.
constexpr qint64 kRepaintIntervalMs = 16;

std::filesystem::path LocalPath(const QString& file_name) {
    return std::filesystem::path(QFile::encodeName(file_name).toStdString());
}

// The file a save dialog's answer names. The dialog knows the proposed folder only by the text
// it decodes file names to, which loses the bytes of a name that is no UTF-8: a file chosen in
// that folder is put in the folder by its real bytes.
std::filesystem::path ChosenPath(const QString& chosen, const QByteArray& proposed_folder) {
    const QFileInfo file(chosen);
    if (!proposed_folder.isEmpty() &&
        QDir::cleanPath(file.path()) == QDir::cleanPath(QFile::decodeName(proposed_folder))) {
        return FsPathOf(JoinRawPath(CleanRawPath(proposed_folder), RawPathOf(file.fileName())));
    }
    return LocalPath(chosen);
}

bool IsTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// The text as a whole number; no value for anything else (also for one beyond 32 bits).
std::optional<int> WholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool IsPictureEntry(const TUnAld& archive) {
    return IsPictureType(archive.Current().type);
}

// The plug-in the current entry's pictures decode through: ifqnt for QNT, else ifvsp (which
// reads the 16-bit PMS too).
std::filesystem::path PluginOf(const TUnAld& archive) {
    return std::filesystem::u8path(archive.Current().type == EntryType::Qnt ? PluginInfo.QntPlugin
                                                                            : PluginInfo.VspPlugin);
}

} // namespace

TAnimationForm::TAnimationForm(QWidget* parent)
    : TModalForm(parent), ui_(std::make_unique<Ui::TAnimationForm>()) {
    setFont(ProportionalFont(12));
    ui_->setupUi(this);
    UseCoreErrorTexts();
    // No border icons: no system menu and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetDesignSize(this, 302, 460, false);
    CenterOnScreen(this);

    const QFont progress_font = WithPixelSize(font(), 13);
    ui_->ProcessLbl1->setFont(progress_font);
    ui_->ProcessLbl2->setFont(progress_font);
    ui_->StartBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui_->StepBtn->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    ui_->StopBtn->setIcon(style()->standardIcon(QStyle::SP_MediaStop));

    // The captions grow to their text, as the design's labels size themselves.
    for (QLabel* label : {ui_->SelectWidthLabel, ui_->SelectHeightLabel, ui_->FrameRateLabel,
                          ui_->TopFrameLbl, ui_->Label2}) {
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }
    // The rate edit's arrows leave its design width too little room for "20": it grows to the
    // right, into the panel's free end.
    ui_->FrameRateEdit->resize(
        std::max(ui_->FrameRateEdit->width(), ui_->FrameRateEdit->sizeHint().width()),
        ui_->FrameRateEdit->height());

    ApplyDesignValues();
    ConnectControls();
    RunGuarded(this, [this] { FormCreate(); });
}

TAnimationForm::~TAnimationForm() {
    FormDestroy();
}

// The box's values of the design, written before its frame-change handler is connected.
void TAnimationForm::ApplyDesignValues() {
    TAnimationBox& box = *ui_->AnimationBox;
    box.SetFrameIndex(0);
    box.SetEndIndex(-1);
    box.SetFrameRate(1);
    box.SetReverse(true);
    box.SetTopIndex(-1);
}

void TAnimationForm::ConnectControls() {
    Ui::TAnimationForm& ui = *ui_;
    connect(ui.StartBtn, &QToolButton::clicked, this, Guarded(this, [this] { StartBtnClick(); }));
    connect(ui.StepBtn, &QToolButton::clicked, this, Guarded(this, [this] { StepBtnClick(); }));
    connect(ui.StopBtn, &QToolButton::clicked, this, Guarded(this, [this] { StopBtnClick(); }));
    connect(ui.AVISaveBtn, &QPushButton::clicked, this,
            Guarded(this, [this] { AVISaveBtnClick(); }));
    connect(ui.BMPSaveBtn, &QPushButton::clicked, this,
            Guarded(this, [this] { BMPSaveBtnClick(); }));
    connect(ui.CloseBtn, &QPushButton::clicked, this, Guarded(this, [this] { CloseBtnClick(); }));
    connect(ui.FrameRateEdit, &QSpinBox::valueChanged, this,
            Guarded(this, [this] { FrameRateEditChange(); }));
    connect(ui.TopFrameEdit, &QSpinBox::valueChanged, this,
            Guarded(this, [this] { TopFrameEditChange(ui_->TopFrameEdit); }));
    connect(ui.LastFrameEdit, &QSpinBox::valueChanged, this,
            Guarded(this, [this] { TopFrameEditChange(ui_->LastFrameEdit); }));
    connect(ui.AnimationBox, &TAnimationBox::OnFrameChange, this,
            Guarded(this, [this] { AnimationBoxFrameChange(); }));
    // A size picked from a list's drop-down takes effect at once, as leaving the list does.
    for (QComboBox* list : {ui.SelectWidthList, ui.SelectHeightList}) {
        connect(list, &QComboBox::activated, this,
                Guarded(this, [this, list] { SelectWidthListExit(list); }));
    }
    ui.SelectWidthList->installEventFilter(this);
    ui.SelectHeightList->installEventFilter(this);
}

// A size list is left when the focus moves to another control of this window; opening its
// drop-down list, a message box or another window taking the focus is no leaving. A list
// disabled while it has the focus is not left either.
bool TAnimationForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        (watched == ui_->SelectWidthList || watched == ui_->SelectHeightList)) {
        auto* list = static_cast<QComboBox*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (list->isEnabled() && isVisible() && reason != Qt::PopupFocusReason &&
            reason != Qt::ActiveWindowFocusReason && reason != Qt::MenuBarFocusReason) {
            RunGuarded(this, [this, list] { SelectWidthListExit(list); });
        }
    }
    return TModalForm::eventFilter(watched, event);
}

bool TAnimationForm::SelectPictureEntry(int n) const {
    if (!Archive) {
        return false;
    }
    Archive->SelectEntry(n);
    // An entry number outside the archive leaves the previous entry current: that one is not
    // what was asked for.
    return Archive->Index() == n && IsPictureEntry(*Archive);
}

bool TAnimationForm::LoadEntryImage(int n, Bitmap& bitmap) const {
    return SelectPictureEntry(n) && Archive->LoadImage(bitmap, PluginOf(*Archive));
}

bool TAnimationForm::PrepareForImage(int n) {
    ui_->SelectWidthList->setEnabled(true);
    ui_->SelectHeightList->setEnabled(true);
    if (!SelectPictureEntry(n)) {
        return false;
    }
    setWindowTitle(QString::fromStdString(Cp932ToUtf8(Archive->EntryName())));
    if (!Archive->LoadImage(SourceImage, PluginOf(*Archive))) {
        return false;
    }
    SheetMode = true;
    FillSizeLists(SourceImage, CellWidth, CellHeight);
    CutImage();
    return true;
}

bool TAnimationForm::ShowForImage(int n) {
    return PrepareForImage(n) && ShowModally();
}

void TAnimationForm::FillSizeLists(const Bitmap& image, int preferred_width, int preferred_height) {
    const auto fill = [](QComboBox& list, int full, int preferred) {
        list.clear();
        list.clearEditText();
        QString chosen;
        for (int i = 1; i <= full / 2; ++i) {
            if (full % i == 0 && i > 10) {
                list.addItem(QString::number(i));
                if (i == preferred) {
                    chosen = QString::number(i);
                }
            }
        }
        list.addItem(QString::number(full));
        if (chosen.isEmpty()) {
            chosen = list.itemText(list.count() / 2);
        }
        list.setCurrentIndex(list.findText(chosen));
        list.setEditText(chosen);
    };
    fill(*ui_->SelectWidthList, image.width, preferred_width);
    fill(*ui_->SelectHeightList, image.height, preferred_height);
}

void TAnimationForm::CutImage() {
    if (!SheetMode) {
        return;
    }
    const int w = WholeNumber(ui_->SelectWidthList->currentText()).value_or(0);
    const int h = WholeNumber(ui_->SelectHeightList->currentText()).value_or(0);
    if (0 < w && w <= SourceImage.width && 0 < h && h <= SourceImage.height) {
        FrameList.Clear();
        CellWidth = w;
        CellHeight = h;
        SplitImage(SourceImage, FrameList, w, h);
        ui_->AnimationBox->SetFrames(&FrameList);
        ShowFrameRange();
        FitToFrame(w, h);
        HandledSizes = {w, h};
    } else {
        ShowInformation(this, Text(kOutOfRange));
        SetSizeTexts(CellWidth, CellHeight);
        HandledSizes = {CellWidth, CellHeight};
    }
}

void TAnimationForm::SetSizeTexts(int width, int height) {
    ui_->SelectWidthList->setEditText(QString::number(width));
    ui_->SelectHeightList->setEditText(QString::number(height));
}

void TAnimationForm::ShowFrameRange() {
    const int count = ui_->AnimationBox->FrameCount();
    ui_->ProcessLbl2->setText(QStringLiteral("/") + QString::number(count));
    ui_->TopFrameEdit->setMaximum(std::max(count, 1));
    ui_->LastFrameEdit->setMaximum(std::max(count, 1));
    ui_->TopFrameEdit->setValue(ui_->AnimationBox->TopIndex() + 1);
    ui_->LastFrameEdit->setValue(ui_->AnimationBox->EndIndex() + 1);
    FitFrameEdits();
}

void TAnimationForm::FitFrameEdits() {
    Ui::TAnimationForm& ui = *ui_;
    // Each edit is as wide as its largest number needs, never narrower than the design.
    const int top_width = std::max(kFrameEditWidth, ui.TopFrameEdit->sizeHint().width());
    const int last_width = std::max(kFrameEditWidth, ui.LastFrameEdit->sizeHint().width());
    const int shift = top_width - kFrameEditWidth;
    ui.TopFrameEdit->resize(top_width, ui.TopFrameEdit->height());
    ui.Label2->move(kLastFrameLabelX + shift, ui.Label2->y());
    ui.LastFrameEdit->setGeometry(kLastFrameEditX + shift, ui.LastFrameEdit->y(), last_width,
                                  ui.LastFrameEdit->height());
}

void TAnimationForm::SplitImage(const Bitmap& image, tessaly::FrameList& list, int w, int h) {
    tessaly::SplitImage(image, list, w, h);
}

void TAnimationForm::FitToFrame(int w, int h) {
    // The panels' fields and buttons keep their places: a small frame, or a style whose fields
    // are wider than the design's, still leaves room for them all.
    const QSize least = layout()->totalMinimumSize();
    SetDesignSize(this, std::max({w + kFrameMargin, kMinimumWidth, least.width()}),
                  std::max(h + kPanelsHeight, least.height()), false);
    // Nor can the user make the window smaller than that: the layout sets its minimum again.
    layout()->invalidate();
    layout()->activate();
}

bool TAnimationForm::PrepareForImages(const QStringList& list) {
    ui_->SelectWidthList->setEnabled(false);
    ui_->SelectHeightList->setEnabled(false);
    FrameList = tessaly::FrameList();

    Bitmap image;
    for (const QString& text : list) {
        const std::optional<int> position = WholeNumber(text);
        if (!position || !LoadEntryImage(*position + 1, image)) {
            return false;
        }
        if (FrameList.Width() == 0) {
            FrameList.Reset(image.width, image.height, static_cast<std::size_t>(list.size()));
        } else if (image.width != FrameList.Width() || image.height != FrameList.Height()) {
            return false;
        }
        FrameList.Add(image);
    }
    if (FrameList.Empty()) {
        return false;
    }
    ui_->AnimationBox->SetFrames(&FrameList);
    SheetMode = false;
    // The caption names the run's last picture, whose name the save dialogs offer too.
    setWindowTitle(QString::fromStdString(Cp932ToUtf8(Archive->EntryName())));
    ShowFrameRange();
    FitToFrame(FrameList.Width(), FrameList.Height());
    return true;
}

bool TAnimationForm::ShowForImages(const QStringList& list) {
    return PrepareForImages(list) && ShowModally();
}

bool TAnimationForm::ShowModally() {
    CenterOnScreen(this);
    exec();
    return true;
}

void TAnimationForm::SelectWidthListExit(QComboBox* sender) {
    const QString text = sender->currentText();
    if (text.isEmpty() || !WholeNumber(text)) {
        ShowError(this, Text(kBadNumber));
        sender->setFocus();
        return;
    }
    const int w = WholeNumber(ui_->SelectWidthList->currentText()).value_or(0);
    const int h = WholeNumber(ui_->SelectHeightList->currentText()).value_or(0);
    // Sizes already cut, or already declined: nothing changed since.
    if (HandledSizes == std::pair(w, h)) {
        return;
    }
    if (w <= 0 || h <= 0) {
        CutImage();
        return;
    }
    const std::int64_t count = static_cast<std::int64_t>(SourceImage.width / w) *
                               static_cast<std::int64_t>(SourceImage.height / h);
    if (count < kManyFrames) {
        CutImage();
        return;
    }
    const QString question = tr("フレーム数が %1 になります。\n\r続行しますか").arg(count);
    if (AskYesNo(this, question, MessageKind::Information) == QMessageBox::Yes) {
        CutImage();
    } else {
        HandledSizes = {w, h};
        sender->setFocus();
    }
}

void TAnimationForm::StartBtnClick() {
    Ui::TAnimationForm& ui = *ui_;
    ui.SelectWidthList->setEnabled(false);
    ui.SelectHeightList->setEnabled(false);
    ui.FrameRateEdit->setEnabled(false);
    ui.AVISaveBtn->setEnabled(false);
    ui.BMPSaveBtn->setEnabled(false);
    ui.StartBtn->setEnabled(false);
    ui.StepBtn->setEnabled(false);
    ui.StopBtn->setEnabled(true);
    ui.TopFrameEdit->setEnabled(false);
    ui.LastFrameEdit->setEnabled(false);
    ui.CloseBtn->setEnabled(false);
    ui.AnimationBox->Start();
}

void TAnimationForm::StopBtnClick() {
    Ui::TAnimationForm& ui = *ui_;
    ui.AnimationBox->Stop();
    ui.StartBtn->setEnabled(true);
    ui.StepBtn->setEnabled(true);
    ui.StopBtn->setEnabled(false);
    if (SheetMode) {
        ui.SelectWidthList->setEnabled(true);
        ui.SelectHeightList->setEnabled(true);
    }
    ui.AVISaveBtn->setEnabled(true);
    ui.BMPSaveBtn->setEnabled(true);
    ui.FrameRateEdit->setEnabled(true);
    ui.TopFrameEdit->setEnabled(true);
    ui.LastFrameEdit->setEnabled(true);
    ui.CloseBtn->setEnabled(true);
}

void TAnimationForm::StepBtnClick() {
    ui_->AnimationBox->Step();
}

bool TAnimationForm::Playing() const {
    return ui_->AnimationBox->Model().Playing();
}

void TAnimationForm::FrameRateEditChange() {
    ui_->AnimationBox->SetFrameRate(ui_->FrameRateEdit->value());
}

void TAnimationForm::TopFrameEditChange(QSpinBox* sender) {
    if (sender == ui_->TopFrameEdit) {
        ui_->AnimationBox->SetTopIndex(sender->value() - 1);
    } else if (sender == ui_->LastFrameEdit) {
        ui_->AnimationBox->SetEndIndex(sender->value() - 1);
    }
}

void TAnimationForm::AnimationBoxFrameChange() {
    ui_->ProcessLbl1->setText(QString::number(ui_->AnimationBox->FrameIndex() + 1));
}

std::string TAnimationForm::OutputFolder() const {
    if (GetOutputFolder) {
        return GetOutputFolder();
    }
    if (MainForm != nullptr) {
        // The folder's own bytes: its shown text names another folder when it is no UTF-8.
        return MainForm->OutputPath().native();
    }
    return SetUpInfo.OutputFolder;
}

// Proposes the output folder and the current entry's name with the extension given and asks
// for the file; nothing when the dialog is cancelled.
std::optional<TAnimationForm::SaveTarget> TAnimationForm::AskSaveTarget(const char* extension,
                                                                        const QString& filter) {
    const std::string folder = OutputFolder();
    std::string proposal = folder;
    if (Archive && Archive->Index() != 0) {
        if (const std::optional<std::string> name =
                SafeOutputName(ReplaceExtension(Archive->EntryName(), extension))) {
            if (!proposal.ends_with('/')) {
                proposal += '/';
            }
            proposal += *name;
        }
    }
    const std::optional<SaveFileAnswer> answer = AskSaveFile(
        this, Text(kSaveCaption), QFile::decodeName(QByteArray::fromStdString(proposal)), filter);
    if (!answer || answer->file_name.isEmpty()) {
        return std::nullopt;
    }
    SaveTarget target{answer->file_name, answer->filter, false, {}};
    // A name without an extension gets the chosen type's.
    if (QFileInfo(target.file_name).suffix().isEmpty()) {
        target.file_name += FilterExtension(target.filter);
        target.named_here = true;
    }
    target.path = ChosenPath(target.file_name, QByteArray::fromStdString(folder));
    return target;
}

// The dialog asks about replacing the name it gives, not about a name that got its extension
// here nor about the files of a series: when one of `unasked` exists, the question is asked
// here. False when the answer is No.
bool TAnimationForm::ConfirmReplacing(const std::vector<std::filesystem::path>& unasked,
                                      bool series) {
    std::vector<std::filesystem::path> taken;
    for (const std::filesystem::path& file : unasked) {
        if (IsTaken(file)) {
            taken.push_back(file);
        }
    }
    if (taken.empty()) {
        return true;
    }
    const QString first = QString::fromStdString(taken.front().filename().string());
    const QString question =
        series ? tr(kReplaceSeries, nullptr, static_cast<int>(taken.size())).arg(first)
               : Text(kReplaceFile).arg(first);
    return AskYesNo(this, question, MessageKind::Confirmation) == QMessageBox::Yes;
}

// Runs the save and reports how it went: done, stopped, or the failure with its reason.
void TAnimationForm::ReportSave(const QString& failure, const std::function<bool()>& save) {
    bool saved = false;
    try {
        saved = save();
    } catch (const std::exception&) {
        ShowError(this, failure + QStringLiteral("\n") + ExceptionText(std::current_exception()));
        return;
    } catch (...) {
        ShowError(this, failure);
        return;
    }
    ShowInformation(this, saved ? Text(kSaved) : tr("保存を中止しました"));
}

bool TAnimationForm::SaveShowingProgress(const std::filesystem::path& file_name,
                                         AnimationFileType type) {
    Ui::TAnimationForm& ui = *ui_;
    const HourglassCursor hourglass;
    // The window stays open while its save runs; Esc stops the save.
    InputGuard input(InputGuard::CloseRequests::Swallow);
    const ScopeGuard hide_status([&ui] {
        ui.SaveStatusLbl->hide();
        ui.SaveStatusLbl->clear();
    });
    QElapsedTimer since_repaint;
    bool shown = false;
    const SaveProgress progress = [&](int done, int total) {
        // The first frame shows the status at once, later ones now and then.
        if (!shown || since_repaint.elapsed() >= kRepaintIntervalMs) {
            ShowSaveStatus(done, total);
            shown = true;
            QCoreApplication::processEvents();
            since_repaint.start();
        }
        return !input.StopRequested();
    };
    return ui.AnimationBox->Model().SaveAnimation(file_name, type, OutputMode::Replace, progress);
}

void TAnimationForm::ShowSaveStatus(int done, int total) {
    QLabel& label = *ui_->SaveStatusLbl;
    const QString text = tr("保存中 %1/%2 (Escで中止)").arg(done).arg(total);
    // As wide as its text, inside the status line whatever the window's width.
    const int room = std::max(0, ui_->Panel1->contentsRect().right() - label.x());
    const int width = label.fontMetrics().horizontalAdvance(text) + 2;
    label.resize(std::min(width, room), label.height());
    label.setText(label.fontMetrics().elidedText(text, Qt::ElideRight, label.width()));
    label.show();
}

void TAnimationForm::AVISaveBtnClick() {
    QStringList filters;
    for (const SavedType& type : kSavedTypes) {
        filters << Text(type.filter);
    }
    const std::optional<SaveTarget> answer =
        AskSaveTarget(".AVI", filters.join(QStringLiteral(";;")));
    if (!answer) {
        return;
    }
    // The type the name's extension gives, else the one chosen in the dialog.
    const std::filesystem::path& path = answer->path;
    const SavedType* saved = &kSavedTypes[0];
    for (const SavedType& type : kSavedTypes) {
        if (answer->filter == Text(type.filter)) {
            saved = &type;
        }
    }
    if (const std::optional<AnimationFileType> named = AnimationFileTypeOf(path)) {
        for (const SavedType& type : kSavedTypes) {
            if (type.type == *named) {
                saved = &type;
            }
        }
    }

    const bool series = saved->type == AnimationFileType::PngSeries;
    std::vector<std::filesystem::path> unasked;
    if (series) {
        unasked = PngSeriesNames(
            path, static_cast<int>(ui_->AnimationBox->Model().PlayingOrder().size()));
    } else if (answer->named_here) {
        unasked.push_back(path);
    }
    if (!ConfirmReplacing(unasked, series)) {
        return;
    }
    ReportSave(Text(saved->failure), [&] { return SaveShowingProgress(path, saved->type); });
}

void TAnimationForm::BMPSaveBtnClick() {
    const std::optional<SaveTarget> answer = AskSaveTarget(".BMP", Text(kBmpFilter));
    if (!answer || (answer->named_here && !ConfirmReplacing({answer->path}, false))) {
        return;
    }
    ReportSave(Text(kBmpFailed), [&] {
        ui_->AnimationBox->Model().SaveFrameToBMP(answer->path);
        return true;
    });
}

void TAnimationForm::CloseBtnClick() {
    close();
}

void TAnimationForm::FormCreate() {
    TRegAnimationInfo info;
    LoadAnimationInfo(info);
    CellWidth = info.Width;
    CellHeight = info.Height;
    ui_->FrameRateEdit->setValue(info.FrameRate);
    ui_->AnimationBox->SetFrameRate(ui_->FrameRateEdit->value());
    SourceImage = Bitmap();
    FrameList = tessaly::FrameList();
}

void TAnimationForm::FormClose() {
    TRegAnimationInfo info;
    info.Width = CellWidth;
    info.Height = CellHeight;
    info.FrameRate = ui_->FrameRateEdit->value();
    SaveAnimationInfo(info);
}

void TAnimationForm::FormDestroy() {
    FrameList.Clear();
    SourceImage = Bitmap();
}

} // namespace tessaly
