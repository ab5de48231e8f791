#include "windows/ViewerWindow.h"

#include "archive/ArchiveReader.h"
#include "base/ScopeGuard.h"
#include "settings/Settings.h"
#include "sound/WavePlayer.h"
#include "ui_MainWindow.h"
#include "ui_ViewerWindow.h"
#include "widgets/BitmapImage.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "widgets/Fonts.h"
#include "widgets/Hourglass.h"
#include "widgets/WindowGeometry.h"
#include "windows/CoreMessages.h"
#include "windows/EntryText.h"
#include "windows/MainWindow.h"
#include "windows/WindowPictures.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <algorithm>
#include <filesystem>

namespace tessaly {

TViewerForm* ViewerForm = nullptr;

namespace {

// The window's texts; %1 is the entry's name.
const char kLoadFailed[] = QT_TRANSLATE_NOOP("tessaly::TViewerForm", "%1  ロードに失敗しました。");
const char kUnsupported[] =
    QT_TRANSLATE_NOOP("tessaly::TViewerForm", "%1  未対応のファイル形式です。");
const char kFirstFile[] = QT_TRANSLATE_NOOP("tessaly::TViewerForm", "最初のファイルです");
const char kLastFile[] = QT_TRANSLATE_NOOP("tessaly::TViewerForm", "最後のファイルです");

// A text of this window in the interface's language.
QString Tr(const char* source_text) {
    return QCoreApplication::translate("tessaly::TViewerForm", source_text);
}

} // namespace

TViewerForm::TViewerForm(QWidget* parent)
    : TModalForm(parent), ui_(std::make_unique<Ui::TViewerForm>()) {
    ui_->setupUi(this);
    UseCoreErrorTexts();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetDesignSize(this, 606, 495, true);
    CenterOnScreen(this);
    setFont(ProportionalFont(12));
    QFont message = ProportionalFont(19);
    ui_->ViewerPnl->setFont(message);
    ui_->ImageViewer->setFont(font());
    ui_->ScoMemo->setFont(font());
    QPalette black = ui_->ViewerPnl->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ui_->ViewerPnl->setPalette(black);
    // The picture and the text fill the panel, the text on top.
    // Without the panel (a sound) the tool bar stays at the top, where it is in the other
    // layouts, so its buttons do not move under the mouse.
    layout()->setAlignment(ui_->ToolBarPnl, Qt::AlignTop);
    auto* fill = new QGridLayout(ui_->ViewerPnl);
    fill->setContentsMargins(1, 1, 1, 1);
    fill->addWidget(ui_->ImageViewer, 0, 0);
    fill->addWidget(ui_->ScoMemo, 0, 0);
    ui_->ViewerForwardBtn->setIcon(PreviousPicture());
    ui_->ViewerNextBtn->setIcon(NextPicture());

    connect(ui_->ViewerForwardBtn, &QToolButton::clicked, this,
            Guarded(this, [this](auto&&...) { ViewerBtnClick(ui_->ViewerForwardBtn); }));
    connect(ui_->ViewerNextBtn, &QToolButton::clicked, this,
            Guarded(this, [this](auto&&...) { ViewerBtnClick(ui_->ViewerNextBtn); }));
    connect(ui_->UnAldBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { UnAldBtnClick(); }));
    connect(ui_->CloseBtn, &QPushButton::clicked, this,
            Guarded(this, [this](auto&&...) { CloseBtnClick(); }));
}

TViewerForm::~TViewerForm() = default;

void TViewerForm::ViewEntry(std::int32_t k) {
    if (!Archive || k < 1 || k > Archive->Count()) {
        return;
    }
    CurrentIndex = k;
    // An error while the entry is read leaves with the window unshown; the caller's guard
    // shows it.
    ShowEntry(k);
    // Centred at the size of what it shows, each time.
    CenterOnScreen(this);
    exec();
    if (MainForm == nullptr) {
        return;
    }
    Ui::TMainForm& main = MainForm->Controls();
    const EntryType type = Archive->Current().type;
    if (IsPictureType(type)) {
        // A viewer that never showed a picture has none to hand back.
        if (!ui_->ImageViewer->pixmap().isNull()) {
            main.PreImage->setPixmap(ui_->ImageViewer->pixmap());
        }
    } else if (type == EntryType::Sco) {
        main.ScoMemo->setPlainText(ui_->ScoMemo->toPlainText());
    }
}

void TViewerForm::SetLayout(int mode, int picture_height, int picture_width) {
    switch (mode) {
    case 0: {
        // A small picture still leaves room for the whole tool bar.
        const QSize least = layout()->totalMinimumSize();
        SetDesignSize(this, std::max(picture_width + 10, least.width()),
                      std::max(picture_height + 70, least.height()), true);
        ui_->ViewerPnl->show();
        ui_->ScoMemo->hide();
        ui_->ImageViewer->show();
        break;
    }
    case 1:
        SetDesignSize(this, 600, 600, false);
        ui_->ViewerPnl->show();
        ui_->ScoMemo->hide();
        ui_->ImageViewer->show();
        break;
    case 2:
        SetDesignSize(this, 400, 70, true);
        ui_->ViewerPnl->hide();
        break;
    default:
        SetDesignSize(this, 400, 150, true);
        ui_->ViewerPnl->show();
        ui_->ScoMemo->hide();
        ui_->ImageViewer->hide();
        break;
    }
}

void TViewerForm::ShowPicture(const std::string& plugin) {
    Bitmap bitmap;
    // An error while the entry is read leaves for the caller, before the window is shown.
    const DecodeStatus status = Archive->DecodeImage(bitmap, std::filesystem::u8path(plugin));
    if (Decoded(status)) {
        SetLayout(0, bitmap.height, bitmap.width);
        ui_->ImageViewer->setPixmap(QPixmap::fromImage(ToQImage(bitmap)));
        setWindowTitle(EntryNameText(*Archive));
        const QString damage = PictureDamageNote(*Archive, status);
        if (MainForm != nullptr && !damage.isEmpty()) {
            MainForm->Controls().StatusPnl1->setText(damage);
        }
    } else {
        SetLayout(3);
        setWindowTitle(EntryNameText(*Archive));
        ui_->ViewerPnl->setText(Tr(kLoadFailed).arg(EntryNameText(*Archive)));
    }
}

void TViewerForm::ShowText() {
    SetLayout(1);
    ShowScenarioText(*Archive, *ui_->ScoMemo);
    setWindowTitle(EntryNameText(*Archive));
}

void TViewerForm::ShowEntry(std::int32_t k) {
    const HourglassCursor hourglass;
    ui_->ViewerPnl->setText(QString());
    Archive->SelectEntry(k);
    const EntryType type = Archive->Current().type;
    if (type == EntryType::Pms) {
        ShowPicture(PluginInfo.PmsPlugin);
    } else if (type == EntryType::Vsp && !PluginInfo.VspPlugin.empty()) {
        ShowPicture(PluginInfo.VspPlugin);
    } else if (type == EntryType::Qnt && !PluginInfo.QntPlugin.empty()) {
        ShowPicture(PluginInfo.QntPlugin);
    } else if (type == EntryType::Wav) {
        SetLayout(2);
        setWindowTitle(EntryNameText(*Archive));
        PlayWave(*Archive);
    } else if (type == EntryType::Sco) {
        ShowText();
    } else {
        SetLayout(3);
        ui_->ViewerPnl->setText(Tr(kUnsupported).arg(EntryNameText(*Archive)));
    }
}

void TViewerForm::MoveMainSelection(int from, int to) {
    if (MainForm == nullptr) {
        return;
    }
    QListWidget* list = MainForm->Controls().InnerListBox;
    if (QListWidgetItem* item = list->item(from)) {
        item->setSelected(false);
    }
    if (QListWidgetItem* item = list->item(to)) {
        item->setSelected(true);
        list->scrollToItem(item);
    }
}

void TViewerForm::ViewerBtnClick(QObject* sender) {
    if (!Archive) {
        return;
    }
    if (sender == ui_->ViewerForwardBtn) {
        if (Archive->Index() == 1) {
            ShowInformation(this, Tr(kFirstFile));
            return;
        }
        MoveMainSelection(CurrentIndex - 1, CurrentIndex - 2);
        --CurrentIndex;
        ShowEntry(CurrentIndex);
    } else if (sender == ui_->ViewerNextBtn) {
        if (Archive->Index() == Archive->Count()) {
            ShowInformation(this, Tr(kLastFile));
            return;
        }
        MoveMainSelection(CurrentIndex - 1, CurrentIndex);
        ++CurrentIndex;
        ShowEntry(CurrentIndex);
    }
}

void TViewerForm::UnAldBtnClick() {
    if (MainForm == nullptr) {
        return;
    }
    // The main window disables itself while the run lets pending messages run; this window
    // must not start another command meanwhile either.
    const DisabledWidget disabled(this);
    // The extraction leaves the last entry it wrote current; while the window is shown the
    // current entry is the file it shows, which its end checks and the hand-back rely on.
    const ScopeGuard reselect([this] {
        if (Archive) {
            Archive->SelectEntry(CurrentIndex);
        }
    });
    MainForm->UnAldBtnClick();
}

void TViewerForm::CloseBtnClick() {
    close();
}

} // namespace tessaly
