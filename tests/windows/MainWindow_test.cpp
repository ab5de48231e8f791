/*
 * Drives the main window as a user would and checks what it then shows, says and saves. A test
 * typically lays out a folder of archives, built on the spot or taken from the fixtures, starts a
 * window on it through the harness, acts on the form, and compares widgets, public fields and the
 * recorded message boxes. Archive, PluginInfo, the language and the settings file live outside any
 * one window, so the tests set them before creating a window and must not leave surprises for the
 * next one. Effects that arrive with later events are awaited with the QTRY macros; the rest is
 * compared straight after the call.
 */
#include "app/Translations.h"
#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/RawNames.h"
#include "support/gui/RecordingDialogs.h"
#include "text/Cp932.h"
#include "ui_MainWindow.h"
#include "widgets/AppTitle.h"
#include "widgets/ErrorGuard.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/FolderTree.h"
#include "widgets/RawPaths.h"
#include "windows/ListLines.h"
#include "windows/MainWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RecordingDialogs;
using test::ToQString;
using test::WriteSusieFolder;
using Window = test::MainWindowHarness;

// Expected texts are UTF-8 literals, and QCOMPARE needs the same type on both sides, so they are
// turned into QString here.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The content is zero bytes throughout, so such a file serves where name, size or mere presence
// matters; opened as an archive it is refused, as notAnArchiveLeavesTheList shows.
void Touch(const fs::path& path, std::size_t size = 0) {
    test::WriteFileBytes(path, std::vector<std::uint8_t>(size, 0));
}

// Copies the shown texts from top to bottom, so a whole list can be compared with one QStringList.
QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

// Sends a drop of these URLs onto the window, as the desktop delivers it.
void Drop(QWidget& window, const QList<QUrl>& urls) {
    // Both events keep a pointer to this object. sendEvent returns after the window has handled
    // the event, so a local outlives their use of it.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(300, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // A window must accept the enter event before it can be given the drop. On failure QVERIFY
    // leaves this helper alone: the failure is recorded, no drop is sent, and the calling test
    // runs on. The check applies to every list of URLs passed in, so folders, missing files and
    // web addresses must be accepted here too and turned down at the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

} // namespace

// Qt Test runs each private slot as a test of its own, apart from init, which it calls before each
// of them.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Clears what an earlier test may have left outside its window: the Susie folder setting and
    // the open archive. It runs once per test function, not once per row of a case table, so the
    // windows made in one loop follow each other without this reset.
    void init() {
        WriteSusieFolder({});
        Archive.reset();
    }

    // Two version texts are expected side by side: creating the window puts 1.50 in its caption
    // and in the preview's file panel, while the design and the title of message boxes stay at
    // 1.30.
    void designAndCaptions() {
        Window window;
        QCOMPARE(window.form->windowTitle(), U("Tessaly Ver.1.50"));
        QCOMPARE(window.ui().PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
        QCOMPARE(window.form->size(), QSize(691, 435));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window.form->minimumSize(), window.form->maximumSize());
        QCOMPARE(window.form->font().pixelSize(), 12);
        // Message boxes carry the application title, not the window caption.
        QCOMPARE(U(kApplicationTitle), U("Tessaly Ver 1.30"));

        // The design itself, before the window's creation changes it.
        QWidget bare;
        // setupUi fills a plain QWidget, so none of the main window's own creation code runs and
        // the texts are those of the form design.
        Ui::TMainForm design;
        design.setupUi(&bare);
        QCOMPARE(bare.windowTitle(), U("Tessaly Ver 1.30"));
        QCOMPARE(design.PreViewFilePnl->text(), U("Tessaly Ver 1.30"));

        struct Place {
            QWidget* widget;
            QRect rect;
        };
        auto& ui = window.ui();
        const Place places[] = {
            {ui.FolderView, {24, 48, 193, 145}},        {ui.OpenFileBtn, {136, 195, 75, 20}},
            {ui.FileView, {24, 216, 193, 65}},          {ui.MaskListBox, {24, 288, 193, 20}},
            {ui.InnerListBox, {224, 48, 185, 265}},     {ui.ReferToFolderBtn, {344, 383, 75, 21}},
            {ui.UnAldBtn, {440, 24, 75, 25}},           {ui.CloseBtn, {440, 120, 75, 25}},
            {ui.PmsToBmpCheckBox, {536, 45, 129, 17}},  {ui.OpenViewerBtn, {542, 128, 71, 25}},
            {ui.PreviewForwardBtn, {616, 128, 25, 25}}, {ui.PreviewNextBtn, {640, 128, 25, 25}},
            {ui.PreViewPnl, {432, 168, 249, 241}},      {ui.ProgressBar, {203, 1, 486, 18}},
        };
        // A spot check of positions in pixels, relative to each widget's parent;
        // everyCaptionHintAndPlace holds the longer table.
        for (const Place& place : places) {
            QCOMPARE(place.widget->geometry(), place.rect);
        }
        QCOMPARE(ui.OpenFileBtn->toolTip(),
                 U("対応ファイルの時、\n内部ファイル名一覧を表示します。"));
        QCOMPARE(ui.MaskListBox->toolTip(),
                 U("ファイル名の欄に表示される\nファイルタイプを選択します"));
        QCOMPARE(ui.MaskListBox->itemText(1), U("Corrin ALD File (*.ald) "));
        QCOMPARE(ui.InnerListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(ui.InnerListBox->TabStopLines(), QStringList{"50"});
        // isVisibleTo answers whether the memo would appear if the form were shown, so the result
        // does not depend on the form being on screen; isVisible would be false for any control of
        // an unshown window.
        QVERIFY(!ui.ScoMemo->isVisibleTo(window.form.get()));
        // The picture is four pixels smaller each way than PreViewPnl: 249 - 4 = 245 and 241 - 4 =
        // 237.
        QCOMPARE(ui.PreImage->pixmap().size(), QSize(245, 237));
        // The third conversion box is left out here because its state depends on the plug-ins
        // found; vspBoxFollowsThePlugins covers it.
        QVERIFY(ui.PmsToBmpCheckBox->isChecked());
        QVERIFY(ui.ScoToTxtCheckBox->isChecked());
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // Every control's caption, hint and place of the design; a control without a hint shows
    // none.
    void everyCaptionHintAndPlace() {
        Window window;
        auto& ui = window.ui();
        struct Case {
            QWidget* widget;
            const char* caption; // nullptr: the control has no caption of its own
            const char* hint;
            QRect place;
        };
        const Case cases[] = {
            {ui.Bevel1, nullptr, "", {8, 16, 417, 313}},
            {ui.FolderNamePnl, "フォルダー", "", {24, 29, 193, 18}},
            {ui.FolderView, nullptr, "フォルダ名を表示します。", {24, 48, 193, 145}},
            {ui.FileNamePnl, "ファイル名", "", {25, 196, 105, 18}},
            {ui.OpenFileBtn,
             "表 示",
             "対応ファイルの時、\n内部ファイル名一覧を表示します。",
             {136, 195, 75, 20}},
            {ui.FileView, nullptr, "ファイル名を表示します。", {24, 216, 193, 65}},
            {ui.MaskListBox,
             nullptr,
             "ファイル名の欄に表示される\nファイルタイプを選択します",
             {24, 288, 193, 20}},
            {ui.InnerListLbl, "内部ファイル情報", "", {224, 29, 185, 18}},
            {ui.InnerListBox, nullptr, "内部ファイル名の一覧表示をします。", {224, 48, 185, 265}},
            {ui.Bevel2, nullptr, "展開先フォルダを指定します", {8, 336, 417, 73}},
            {ui.ReferToFolderBtn, "変 更", "展開先フォルダを変更します", {344, 383, 75, 21}},
            {ui.Bevel3, nullptr, "", {432, 16, 89, 145}},
            {ui.UnAldBtn,
             "展 開",
             "選択された内部ファイルを\nアウトプットフォルダに展開します。",
             {440, 24, 75, 25}},
            {ui.PreViewBtn, "ﾌﾟﾚﾋﾞｭｰ", "選択ファイルのプレビューを表示します", {440, 56, 75, 25}},
            {ui.AnimationBtn, "アニメ", "", {440, 88, 75, 25}},
            {ui.CloseBtn, "終 了", "Tessalyを終了します", {440, 120, 75, 25}},
            {ui.Bevel5, nullptr, "展開時の変換オプションを設定します。", {528, 16, 152, 97}},
            {ui.PmsToBmpCheckBox, "pmsをbmpに変換する", "", {536, 45, 129, 17}},
            {ui.VspToBmpCheckBox,
             "vspをbmpに変換する",
             "展開時、vspとqntをbmpに変換します\n（それぞれのプラグインが必要です）",
             {536, 63, 129, 17}},
            {ui.ScoToTxtCheckBox, "scoをtxtに変換する", "", {536, 82, 129, 17}},
            {ui.Bevel4, nullptr, "", {528, 120, 152, 41}},
            {ui.OpenViewerBtn,
             "Window表示",
             "プレビューを別ウィンドウで表示します。",
             {542, 128, 71, 25}},
            {ui.PreviewForwardBtn,
             nullptr,
             "前のファイルのプレビューを表示します",
             {616, 128, 25, 25}},
            {ui.PreviewNextBtn,
             nullptr,
             "次のファイルのプレビューを表示します",
             {640, 128, 25, 25}},
            {ui.PreViewPnl, nullptr, "プレビュー画像を表示する欄です", {432, 168, 249, 241}},
            {ui.StatusPnl1, nullptr, "", {2, 1, 199, 18}},
            {ui.ProgressBar, nullptr, "", {203, 1, 486, 18}},
        };
        for (const Case& c : cases) {
            const QString name = c.widget->objectName();
            // QVERIFY2 with the object name is used in place of QCOMPARE, so that a failure tells
            // which of the many rows is wrong.
            QVERIFY2(c.widget->geometry() == c.place, qPrintable(name));
            // A control without a hint has "" in the table. QString's comparison treats a null and
            // an empty string as equal, so either form passes.
            QVERIFY2(c.widget->toolTip() == QString::fromUtf8(c.hint), qPrintable(name));
            // A null caption skips the check, unlike "", which would demand an empty caption.
            if (c.caption == nullptr) {
                continue;
            }
            QVERIFY2(test::CaptionOf(c.widget) == QString::fromUtf8(c.caption), qPrintable(name));
        }
        // Labels without a size of their own, at their places.
        QCOMPARE(ui.Label1->text(), U("展開先フォルダ"));
        // For the labels just the position is compared, since their size follows from text and
        // font.
        QCOMPARE(ui.Label1->pos(), QPoint(28, 349));
        QCOMPARE(ui.Label2->text(), U("展開時オプション"));
        QCOMPARE(ui.Label2->pos(), QPoint(536, 27));
        QCOMPARE(ui.OutputFolderLbl->pos(), QPoint(40, 368));
        QCOMPARE(ui.PreViewFilePnl->height(), 15);
        const QStringList masks = {U("All Files  (*.ald, *.dat)"), U("Corrin ALD File (*.ald) "),
                                   U("Corrin DAT File (*.dat)")};
        // Comparing the count first makes an extra item fail as well; the loop alone would look no
        // further than the expected ones. The trailing space of the second item belongs to its
        // text.
        QCOMPARE(ui.MaskListBox->count(), masks.size());
        for (int i = 0; i < masks.size(); ++i) {
            QCOMPARE(ui.MaskListBox->itemText(i), masks[i]);
        }
        QCOMPARE(window.form->BrowseDialog->Caption(), U("アウトプットフォルダ選択"));
        QCOMPARE(ui.ProgressBar->minimum(), 0);
        QCOMPARE(ui.ProgressBar->maximum(), 100);
    }

    // Counts the distinct colours over all 245 x 237 pixels. More than 4 rules out a blank or
    // nearly flat picture; at most 16 rules out smoothing or lossy decoding, which would add
    // blended shades.
    void startPictureHasSixteenColours() {
        Window window;
        const QImage picture = window.ui().PreImage->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(245, 237));
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 4);
        QVERIFY(colours.size() <= 16);
    }

    // The box converts VSP and QNT pictures: it is enabled (and checked) when either plug-in is
    // found; each kind still converts through its own plug-in only.
    void vspBoxFollowsThePlugins() {
        struct Case {
            const char* name;
            bool vsp, qnt; // the plug-ins in the Susie folder
            bool want_box;
        };
        // The third row is the telling one: with the QNT plug-in alone the box is on although
        // VspPlugin stays empty, so the box's state must not be read as "the VSP plug-in is
        // there".
        const Case cases[] = {
            {"no plug-in", false, false, false},
            {"the VSP plug-in", true, false, true},
            {"only the QNT plug-in", false, true, true},
            {"both", true, true, true},
        };
        for (const Case& c : cases) {
            // Made inside the loop, so each row starts with an empty folder and no plug-in of the
            // row before.
            test::TempDir susie;
            if (c.vsp) {
                // An empty file is enough, because detection here rests on the file's presence
                // under the expected name.
                Touch(susie.path() / kVspPluginName);
            }
            if (c.qnt) {
                Touch(susie.path() / kQntPluginName);
            }
            // Must come before the window is created: the boxes and PluginInfo are checked right
            // after creation, with no call in between that would look for plug-ins again.
            WriteSusieFolder(ToQString(susie.path()));
            Window window;
            QVERIFY2(window.ui().VspToBmpCheckBox->isChecked() == c.want_box, c.name);
            QVERIFY2(window.ui().VspToBmpCheckBox->isEnabled() == c.want_box, c.name);
            // The two paths are checked apart from the box, which would look the same whichever
            // plug-in had turned it on.
            QVERIFY2(PluginInfo.VspPlugin.empty() == !c.vsp, c.name);
            QVERIFY2(PluginInfo.QntPlugin.empty() == !c.qnt, c.name);
        }
    }

    // The mask for all files works in two passes, DAT names first and ALD names after them, each
    // sorted without regard to case. By byte value CG1.DAT and MUSIC.DAT would come before
    // cg0.dat; here cg0.dat leads. The text file, the hidden file and the folder with an archive's
    // name must stay out under each mask.
    void maskPassesAndTheirOrder() {
        test::TempDir folder;
        for (const char* name :
             {"A.ALD", "CG1.DAT", "MUSIC.DAT", "b.ald", "cg0.dat", "notes.txt", ".hidden.ald"}) {
            Touch(folder.path() / name, 10);
        }
        // A folder whose name fits the mask, to show that the name alone does not make an entry.
        fs::create_directory(folder.path() / "Z.ALD");
        Window window(ToQString(folder.path()));
        struct Case {
            int mask;
            QStringList names;
        };
        // Mask 0 stands at both ends. The first row selects the item that is already current, so
        // it sees the list from creation; the last returns to it from another mask and must get
        // the same order back.
        const Case cases[] = {
            {0, {"cg0.dat", "CG1.DAT", "MUSIC.DAT", "A.ALD", "b.ald"}},
            {1, {"A.ALD", "b.ald"}},
            {2, {"cg0.dat", "CG1.DAT", "MUSIC.DAT"}},
            {0, {"cg0.dat", "CG1.DAT", "MUSIC.DAT", "A.ALD", "b.ald"}},
        };
        // The tree's folder is listed at creation with the first mask item.
        QCOMPARE(window.ui().MaskListBox->currentIndex(), 0);
        // Checked before the loop touches the mask box, so this is the list as creation left it.
        QCOMPARE(window.form->FileNames, cases[0].names);
        for (const Case& c : cases) {
            window.ui().MaskListBox->setCurrentIndex(c.mask);
            QCOMPARE(window.form->FileNames, c.names);
            QCOMPARE(window.ui().FileView->count(), c.names.size());
        }
        // The loop ended on mask 0, so the first line is cg0.dat.
        QCOMPARE(window.ui().FileView->item(0)->text(), FileViewLine("cg0.dat", 10));
    }

    // Name and size are each padded on the left to 13 columns. A.ALD gets 8 spaces, and so does
    // 1,234. A name of 14 columns is not cut but pushes the size one column to the right, and a
    // 13-column size such as 1,234,567,890 follows the name without a gap.
    void fileViewLines() {
        struct Case {
            QString name;
            std::int64_t size;
            QString want;
        };
        const Case cases[] = {
            {"A.ALD", 1234, "        A.ALD        1,234"},
            {"ABCDEFGHIJ.ALD", 5, "ABCDEFGHIJ.ALD            5"},
            // Full-width characters take two columns each: 4 * 2 + 4 = 12.
            {U("画像一覧.ALD"), 21776, U(" 画像一覧.ALD       21,776")},
            {"CG.DAT", 1234567890, "       CG.DAT1,234,567,890"},
        };
        for (const Case& c : cases) {
            QCOMPARE(FileViewLine(c.name, c.size), c.want);
        }
        // Half-width kana count one column and kanji two: 3 * 1 + 2 * 2 = 7. Hangul has no place
        // in CP932, yet counts two columns a character as well.
        QCOMPARE(DisplayWidth(U("ｱｲｳ画像")), 7);
        QCOMPARE(DisplayWidth(U("한글")), 4);
    }

    // These lines are built as CP932 bytes: the name padded on the right to 16, one space, then
    // the size padded on the left to 9. A name longer than 16 stands alone, without its size. Of
    // 1,234,567,890 the last 9 characters remain, 4,567,890.
    void innerListLines() {
        struct Case {
            const char* name;
            std::string cp932_name;
            std::int64_t size;
            std::string want;
        };
        // In CP932 this name takes 4 + 2 + 6 + 4 = 16 bytes, exactly the name column; the
        // underscore in the next one makes it 17. Bytes equal columns here, which would not hold
        // in UTF-8.
        const std::string sixteen = *Utf8ToCp932("名前16バイト.TXT");
        const std::string seventeen = *Utf8ToCp932("名前_17バイト.TXT");
        const Case cases[] = {
            {"short name", "CG0001.VSP", 12345,
             "CG0001.VSP" + std::string(6, ' ') + " " + "   12,345"},
            {"16 columns", sixteen, 18, sixteen + " " + "       18"},
            {"17 columns", seventeen, 18, seventeen},
            // A size wider than its 9 columns keeps its last 9 characters.
            {"size wider than 9", "BIG.WAV", 1234567890,
             "BIG.WAV" + std::string(9, ' ') + " " + "4,567,890"},
        };
        for (const Case& c : cases) {
            QVERIFY2(InnerListLine(c.cp932_name, c.size) == c.want, c.name);
        }
        // Guards the table itself: if the sample were not 16 bytes long, the row for the column's
        // limit would test something else.
        QCOMPARE(sixteen.size(), std::size_t{16});
    }

    // The normal path from a selected line to a filled list: one information box with the count,
    // the status text, the archive's name above the list, and the progress bar back at 0.
    void openingListsEveryEntry() {
        const fs::path archive = test::FixturePath("archives/FIXA.ALD");
        Window window(ToQString(archive.parent_path()));
        // The line is looked up, since the fixture folder holds several archives. An index in
        // FileNames is also the row in FileView, a pairing many tests here rely on.
        const int line = window.form->FileNames.indexOf("FIXA.ALD");
        QVERIFY(line >= 0);
        window.ui().FileView->setCurrentRow(line);
        window.form->OpenFileBtnClick();

        // Read straight after the handler returns: the box is recorded, so nothing waits for a
        // user to dismiss it.
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Information);
        QCOMPARE(window.dialogs.Requests()[0].text, U("18個のファイルが見つかりました"));
        QCOMPARE(window.ui().StatusPnl1->text(), U("18ﾌｧｲﾙ 取得終了"));
        QCOMPARE(window.ui().InnerListLbl->text(), U("FIXA.ALD"));
        QCOMPARE(window.ui().ProgressBar->value(), 0);
        QCOMPARE(window.form->ArchivePath, ToQString(archive));
        QVERIFY(window.form->isEnabled());
        const QStringList lines = Lines(window.ui().InnerListBox);
        QCOMPARE(lines.size(), 18);
        QCOMPARE(lines[0], U("RAMP48.PMS           1,666"));
        // The two names around the limit of the name column: 16 columns still leave room for the
        // size 18, while 17 columns drop it.
        QCOMPARE(lines[16], U("名前16バイト.TXT        18"));
        QCOMPARE(lines[17], U("名前_17バイト.TXT"));
    }

    // Enter on the archive file list opens the current line's archive, as its double click
    // does; with no line current nothing opens.
    void enterOpensTheArchive() {
        const fs::path archive = test::FixturePath("archives/FIXA.ALD");
        struct Case {
            const char* name;
            Qt::Key key;
            bool current;
            int want_messages;
        };
        const Case cases[] = {
            {"Return", Qt::Key_Return, true, 1},
            {"Enter of the number pad", Qt::Key_Enter, true, 1},
            {"no line", Qt::Key_Return, false, 0},
        };
        for (const Case& c : cases) {
            Window window(ToQString(archive.parent_path()));
            // The key goes to the list widget as an event, not to the handler by a direct call, so
            // the window is shown first.
            window.form->show();
            const int line = window.form->FileNames.indexOf("FIXA.ALD");
            QVERIFY2(line >= 0, c.name);
            if (c.current) {
                window.ui().FileView->setCurrentRow(line);
            } else {
                // Row -1 clears the current line explicitly, so the case does not depend on what
                // creation left selected.
                window.ui().FileView->setCurrentRow(-1);
            }
            QTest::keyClick(window.ui().FileView, c.key);
            QVERIFY2(window.dialogs.Requests().size() == c.want_messages, c.name);
            // Enter must do the same as the button: all 18 entries with a current line, an
            // untouched list without one.
            QVERIFY2(window.ui().InnerListBox->count() == (c.current ? 18 : 0), c.name);
            if (c.current) {
                QCOMPARE(window.dialogs.Requests()[0].text, U("18個のファイルが見つかりました"));
                QCOMPARE(window.ui().InnerListLbl->text(), U("FIXA.ALD"));
            }
        }
    }

    // Opens a good archive first, so that there is a state to keep: after the refused file the
    // list, ArchivePath and Archive must all still belong to FIXDISK.DAT.
    void notAnArchiveLeavesTheList() {
        test::TempDir folder;
        fs::copy_file(test::FixturePath("archives/FIXDISK.DAT"), folder.path() / "FIXDISK.DAT");
        Touch(folder.path() / "MUSIC.DAT", 512);
        Window window(ToQString(folder.path()));
        // The parentheses around the list are needed: the preprocessor does not see braces as
        // grouping and would split the macro's arguments at the comma.
        QCOMPARE(window.form->FileNames, (QStringList{"FIXDISK.DAT", "MUSIC.DAT"}));
        window.ui().FileView->setCurrentRow(0);
        window.form->OpenFileBtnClick();
        QCOMPARE(window.ui().InnerListBox->count(), 2);

        window.ui().FileView->setCurrentRow(1);
        window.form->OpenFileBtnClick();
        // The first request is the count box from opening FIXDISK.DAT, so the error is the second
        // one.
        QCOMPARE(window.dialogs.Requests().size(), 2);
        QCOMPARE(window.dialogs.Requests()[1].kind, MessageKind::Error);
        QCOMPARE(window.dialogs.Requests()[1].text, U("対応形式のファイルではありません。"));
        QCOMPARE(window.ui().InnerListBox->count(), 2);
        QCOMPARE(window.form->ArchivePath, ToQString(folder.path() / "FIXDISK.DAT"));
        QCOMPARE(Archive->Count(), 2);
    }

    // An archive without entries is valid, not an error: it gives the usual count box and status
    // with 0, and the progress bar must cope with nothing to step through.
    void emptyArchive() {
        test::TempDir folder;
        test::WriteFileBytes(folder.path() / "EMPTY.ALD", test::BuildAld({}));
        Window window(ToQString(folder.path()));
        window.ui().FileView->setCurrentRow(0);
        window.form->OpenFileBtnClick();
        QCOMPARE(window.ui().InnerListBox->count(), 0);
        QCOMPARE(window.ui().StatusPnl1->text(), U("0ﾌｧｲﾙ 取得終了"));
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].text, U("0個のファイルが見つかりました"));
        QCOMPARE(window.ui().ProgressBar->value(), 0);
    }

    void anOpeningErrorRestoresTheWindow() {
        test::TempDir folder;
        // A folder with an archive's name: the reader cannot open it.
        fs::create_directory(folder.path() / "DIR.ALD");
        // An archive cut off where its third entry's header starts: it opens, and the listing
        // stops there with the bar at 2 of 3.
        std::vector<std::uint8_t> cut = test::BuildAld(
            {{"ONE.SCO", {1, 2, 3}}, {"TWO.SCO", {4, 5, 6}}, {"THREE.SCO", {7, 8, 9}}});
        // Entries count from 1 here, so 3 is THREE.SCO. Eight bytes past its start remain, too few
        // for the entry to be read, while the two before it stay whole.
        cut.resize(test::AldEntryOffset(cut, 3) + 8);
        test::WriteFileBytes(folder.path() / "CUT.ALD", cut);
        const QString good = ToQString(test::FixturePath("archives/FIXDISK.DAT"));
        struct Case {
            const char* name;
            bool opened_before;
            const char* archive;
            int lines_after;
            QString status;
        };
        // DIR.ALD fails before any count is known, so the status says 0 and the lines from before
        // remain, none or FIXDISK.DAT's two. CUT.ALD fails later: the status already has the count
        // of 3, and two lines are listed. In the last row, 4 lines would mean that the old ones
        // had not been cleared.
        const Case cases[] = {
            {"first opening", false, "DIR.ALD", 0, U("0ﾌｧｲﾙ 取得終了")},
            {"reopening keeps the old lines", true, "DIR.ALD", 2, U("0ﾌｧｲﾙ 取得終了")},
            {"listing stops at a cut-off entry", false, "CUT.ALD", 2, U("3ﾌｧｲﾙ 取得終了")},
            {"reopening, listing stops at a cut-off entry", true, "CUT.ALD", 2,
             U("3ﾌｧｲﾙ 取得終了")},
        };
        for (const Case& c : cases) {
            Window window;
            if (c.opened_before) {
                QVERIFY(window.form->OpenArchive(good));
            }
            bool raised = false;
            // Called directly, OpenArchive lets the exception reach its caller; turning it into a
            // message box is left to the guard around the user's actions.
            try {
                window.form->OpenArchive(ToQString(folder.path() / c.archive));
            } catch (const std::exception& error) {
                // An exception that does not name the archive leaves raised false, so the message
                // is checked along with the throw.
                raised = QString::fromUtf8(error.what()).contains(c.archive);
            }
            QVERIFY2(raised, c.name);
            QVERIFY2(window.ui().StatusPnl1->text() == c.status, c.name);
            QVERIFY2(window.ui().ProgressBar->value() == 0, c.name);
            // An override cursor belongs to the whole application; one left behind would outlast
            // this window and show over the following ones.
            QVERIFY2(QApplication::overrideCursor() == nullptr, c.name);
            // A flag left set would make the window turn down each later opening, as
            // inputIgnoredWhileOpening shows.
            QVERIFY2(!window.form->Opening(), c.name);
            QVERIFY2(window.ui().InnerListBox->count() == c.lines_after, c.name);
        }
    }

    // An archive whose headers break off, opened with the open button, and one that cannot be
    // opened (a folder with an archive's name, which the file list does not show, opened as a
    // drop or the command line would open it): the box says so in the interface's language,
    // naming the file and the entry.
    void openingErrorsAreShownInTheInterfacesLanguage() {
        test::TempDir folder;
        fs::create_directory(folder.path() / "DIR.ALD");
        std::vector<std::uint8_t> cut = test::BuildAld(
            {{"ONE.SCO", {1, 2, 3}}, {"TWO.SCO", {4, 5, 6}}, {"THREE.SCO", {7, 8, 9}}});
        cut.resize(test::AldEntryOffset(cut, 3) + 8);
        test::WriteFileBytes(folder.path() / "CUT.ALD", cut);
        struct Case {
            Language language;
            const char* archive;
            bool listed;
            const char* want; // after the archive's path
        };
        const Case cases[] = {
            {Language::Japanese, "CUT.ALD", true, "\n3 番目のファイル: 書庫が壊れています"},
            {Language::Japanese, "DIR.ALD", false, "\n開けません: フォルダです"},
            {Language::English, "CUT.ALD", true, "\nFile 3: The archive is damaged"},
            {Language::English, "DIR.ALD", false, "\nCannot open: It is a folder"},
        };
        for (const Case& c : cases) {
            // The language is chosen before the window is created, so its texts and messages come
            // from the same one.
            QVERIFY(UseLanguage(c.language));
            Window window(ToQString(folder.path()));
            const fs::path path = folder.path() / c.archive;
            if (c.listed) {
                const int line = static_cast<int>(window.form->FileNames.indexOf(c.archive));
                QVERIFY2(line >= 0, c.archive);
                window.ui().FileView->setCurrentRow(line);
                window.ui().OpenFileBtn->click();
            } else {
                // RunGuarded catches what OpenArchive throws and reports it in a box on the form,
                // which the real button's click in the other branch must achieve by itself.
                RunGuarded(window.form.get(), [&] { window.form->OpenArchive(path); });
            }
            // The expected text is the full path, a line break, then the reason. For CUT.ALD the
            // reason begins with entry 3, the first that cannot be read.
            const QString want = ToQString(path) + U(c.want);
            QVERIFY2(window.dialogs.Requests().size() == 1, c.archive);
            QVERIFY2(window.dialogs.Requests()[0].kind == MessageKind::Error, c.archive);
            QVERIFY2(window.dialogs.Requests()[0].text == want,
                     qPrintable(window.dialogs.Requests()[0].text));
        }
        // The choice outlives the windows, and the other tests compare Japanese texts.
        QVERIFY(UseLanguage(Language::Japanese));
    }

    void missingSelectedFile() {
        test::TempDir folder;
        Touch(folder.path() / "GONE.ALD", 16);
        Window window(ToQString(folder.path()));
        // Removed after the window has listed it. No events run between here and the click, so the
        // stale line is still there to be chosen.
        fs::remove(folder.path() / "GONE.ALD");
        window.ui().FileView->setCurrentRow(0);
        window.form->OpenFileBtnClick();
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(window.dialogs.Requests()[0].text,
                 ToQString(folder.path() / "GONE.ALD") + U("\nは存在しません"));
        // Holds because init let go of any earlier archive and the failed opening made no new one.
        QVERIFY(!Archive);
        QVERIFY(window.form->isEnabled());
    }

    // Without a chosen line the button does nothing at all, in contrast to a chosen file that has
    // vanished, which brings up an error box.
    void noLineSelectedOpensNothing() {
        const fs::path archive = test::FixturePath("archives/FIXA.ALD");
        Window window(ToQString(archive.parent_path()));
        window.form->OpenFileBtnClick();
        QVERIFY(window.dialogs.Requests().isEmpty());
        QCOMPARE(window.ui().InnerListBox->count(), 0);
    }

    void drops() {
        const fs::path archives = test::FixturePath("archives");
        struct Case {
            const char* name;
            QList<QUrl> urls;
            int lines; // -1: the list stays as it was (FIXA.ALD's 18 lines)
        };
        const auto url = [&](const char* name) {
            return QUrl::fromLocalFile(ToQString(archives / name));
        };
        // The archives hold 2, 4 and 18 entries, so the line count alone tells which one was
        // opened.
        const Case cases[] = {
            {"one file", {url("FIXDISK.DAT")}, 2},
            {"three files: only the first counts",
             {url("FIXCG.DAT"), url("FIXA.ALD"), url("FIXDISK.DAT")},
             4},
            {"a folder", {QUrl::fromLocalFile(ToQString(archives))}, -1},
            {"a missing file", {url("NONE.ALD")}, -1},
            {"no local file", {QUrl("https://example.invalid/A.ALD")}, -1},
        };
        for (const Case& c : cases) {
            Window window;
            // Opened first so that "stays as it was" can be told from an empty list. The direct
            // call shows no count box either, which leaves the request list empty for the check
            // after the drop.
            window.form->OpenArchive(ToQString(archives / "FIXA.ALD"));
            Drop(*window.form, c.urls);
            QVERIFY2(window.ui().InnerListBox->count() == (c.lines < 0 ? 18 : c.lines), c.name);
            // No count message for a drop.
            QVERIFY2(window.dialogs.Requests().isEmpty(), c.name);
        }
    }

    // Filling the list lets pending events run, so user input can re-enter the window halfway. The
    // test does this on purpose from inside the listing: a second opening and a drop must be
    // turned away, and a close must wait until the list is complete.
    void inputIgnoredWhileOpening() {
        test::TempDir folder;
        std::vector<test::AldEntry> entries;
        for (int i = 0; i < 2999; ++i) {
            entries.push_back({"E" + std::to_string(i) + ".PMS", std::vector<std::uint8_t>(4, 1)});
        }
        test::WriteFileBytes(folder.path() / "BIG.ALD", test::BuildAld(entries));
        const QString small = ToQString(test::FixturePath("archives/FIXDISK.DAT"));
        Window window;
        // Input arriving while the list fills (the loop lets pending messages run): at line 100
        // another opening, a drop and a close are tried.
        bool fired_while_opening = false;
        bool reopen_result = true;
        QObject::connect(window.ui().InnerListBox->model(), &QAbstractItemModel::rowsInserted,
                         window.form.get(), [&](const QModelIndex&, int first, int) {
                             // Rows count from 0 and the signal comes for each insertion, so this
                             // lets the block run once, in the middle of the listing.
                             if (first != 100) {
                                 return;
                             }
                             fired_while_opening = window.form->Opening();
                             // A refused opening is reported by returning false, not by an
                             // exception.
                             reopen_result = window.form->OpenArchive(small);
                             Drop(*window.form, {QUrl::fromLocalFile(small)});
                             window.form->close();
                         });
        QVERIFY(window.form->OpenArchive(ToQString(folder.path() / "BIG.ALD")));
        QVERIFY(fired_while_opening);
        QVERIFY(!reopen_result);
        // All lines of BIG.ALD, not FIXDISK.DAT's 2: neither the second opening nor the drop
        // replaced the list.
        QCOMPARE(window.ui().InnerListBox->count(), 2999);
        QCOMPARE(Archive->Count(), 2999);
        QCOMPARE(window.ui().InnerListBox->item(2998)->text(), U("E2998.PMS                4"));
        // The close asked for during the listing comes after it.
        QVERIFY(Archive);
        // Needs the event loop, which QTRY_VERIFY runs while it waits: the postponed close happens
        // there and lets go of the archive.
        QTRY_VERIFY(!Archive);
    }

    void inputFolderKeptWhenTheTreeShowsNoFolder() {
        test::TempDir input, output;
        {
            Window window(ToQString(input.path()), ToQString(output.path()));
            QCOMPARE(window.ui().FolderView->SelectedPath(), ToQString(input.path()));
            QCOMPARE(window.ui().OutputFolderLbl->text(), ToQString(output.path()));
            // An empty path takes away the tree's selection, and with it the file list. The input
            // folder saved at closing must still be the last real one.
            window.ui().FolderView->SetSelectedPath(QString());
            QVERIFY(window.ui().FolderView->SelectedPath().isEmpty());
            QCOMPARE(window.ui().FileView->count(), 0);
            window.form->SetOutputFolder("/");
            // Closing is what writes the settings. The block then ends the window before they are
            // read back from the file.
            window.form->FormClose();
        }
        QSettings settings(test::ProgramSettingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value("Setup/InputFolder").toString(), ToQString(input.path()));
        // The root folder must be stored as it is, with its slash not trimmed away.
        QCOMPARE(settings.value("Setup/OutputFolder").toString(), QString("/"));
    }

    // Deletes the settings file to stand for a first start: no input folder is chosen, the file
    // list is empty, and the output folder falls back to the user's home.
    void firstStartSelectsNoFolder() {
        QFile::remove(test::ProgramSettingsFile());
        RecordingDialogs dialogs;
        // Declared before the form, so it is in place while the form is created and, as locals are
        // destroyed in reverse order, still there while the form goes away.
        ScopedDialogSeam seam(dialogs);
        TMainForm form;
        QVERIFY(form.Controls().FolderView->SelectedPath().isEmpty());
        QCOMPARE(form.Controls().FileView->count(), 0);
        QCOMPARE(form.Controls().OutputFolderLbl->text(), QDir::homePath());
    }

    // Archives whose names are no UTF-8, in a folder whose name is no UTF-8, are listed by
    // their shown names, opened by their bytes, and list their entries.
    void rawNamedArchivesOpen() {
        test::TempDir root;
        const QByteArray folder = JoinRawPath(test::RawOf(root.path()), test::Sjis("ゲーム"));
        QVERIFY(test::MakeRawFolder(folder));
        const std::vector<std::uint8_t> image = test::BuildAld(
            {{"CG01.PMS", {1, 2, 3}}, {test::Sjis("画像.VSP").toStdString(), {4, 5}}});
        // One name in Shift-JIS, one with a byte that fits neither encoding, and one in plain
        // ASCII, all with the same content.
        for (const QByteArray& name :
             {test::Sjis("画像.ALD"), test::kBadName + ".ALD", QByteArray("plain.ald")}) {
            QVERIFY(test::WriteRawFile(JoinRawPath(folder, name), image));
        }
        Window window;
        window.ui().FolderView->SetSelectedRawPath(folder);
        // Selected by its raw bytes, yet reported by its readable name.
        QCOMPARE(window.ui().FolderView->SelectedPath(), ToQString(root.path()) + U("/ゲーム"));
        // A byte that cannot be decoded is shown as a percent code, here %FF. The order follows
        // the shown names, not the bytes on disk.
        QCOMPARE(window.form->FileNames,
                 (QStringList{"bad%FFname.ALD", "plain.ald", U("画像.ALD")}));
        QCOMPARE(window.ui().FileView->item(2)->text(),
                 FileViewLine(U("画像.ALD"), static_cast<std::int64_t>(image.size())));
        for (int line = 0; line < 3; ++line) {
            // FileNames holds shown names, which for two of the files differ from the bytes on
            // disk, so opening must go back to the raw name of the line.
            const QString name = window.form->FileNames[line];
            window.ui().FileView->setCurrentRow(line);
            window.form->OpenFileBtnClick();
            // One window serves all three files and its requests pile up, so the newest is taken.
            QVERIFY2(window.dialogs.Requests().last().text == U("2個のファイルが見つかりました"),
                     qPrintable(name));
            QCOMPARE(window.ui().InnerListLbl->text(), name);
            QCOMPARE(window.form->ArchivePath, ToQString(root.path()) + U("/ゲーム/") + name);
            QCOMPARE(
                Lines(window.ui().InnerListBox),
                (QStringList{U("CG01.PMS                 3"), U("画像.VSP                 2")}));
        }
    }

    // The selected folder's archives follow the disk: made, removed, the chosen line kept.
    void archiveListFollowsTheDisk() {
        test::TempDir folder;
        Touch(folder.path() / "A.ALD", 10);
        Window window(ToQString(folder.path()));
        QCOMPARE(window.form->FileNames, QStringList{"A.ALD"});
        // Makes A.ALD the current line while it is still at row 0.
        window.ui().FileView->setCurrentRow(0);

        Touch(folder.path() / "B.DAT", 10);
        QVERIFY(test::WriteRawFile(JoinRawPath(test::RawOf(folder.path()), test::Sjis("画像.ALD")),
                                   {1}));
        Touch(folder.path() / "notes.txt", 10);
        // Changes on disk reach the window through the event loop, so the comparison is repeated
        // until it holds or times out. notes.txt must not turn up.
        QTRY_COMPARE(window.form->FileNames, (QStringList{"B.DAT", "A.ALD", U("画像.ALD")}));
        QCOMPARE(window.ui().FileView->count(), 3);
        // B.DAT now stands before A.ALD, which moves from row 0 to row 1. The current line moves
        // with it: the choice is kept by file, not by row number.
        QCOMPARE(window.ui().FileView->currentRow(), 1);

        fs::remove(folder.path() / "A.ALD");
        QTRY_COMPARE(window.form->FileNames, (QStringList{"B.DAT", U("画像.ALD")}));
    }
};

} // namespace tessaly

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included below, after
// the class definition.
TESSALY_GUI_TEST_MAIN(tessaly::MainWindowTest)
#include "MainWindow_test.moc"
