#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/WaveFiles.h"
#include "text/Cp932.h"
#include "ui_MainWindow.h"
#include "ui_ViewerWindow.h"
#include "windows/MainWindow.h"
#include "windows/ViewerWindow.h"

#include <QAbstractButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::MainWindowHarness;
using test::ToQString;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A grid of 16 x 8 blocks, each 40 x 60 pixels and of its own palette index from 0 to 127. The
// pixel at x = 85, y = 130 gets 85 / 40 + 130 / 60 * 16 = 2 + 32 = 34.
std::vector<std::uint8_t> Pms640x480() {
    std::vector<std::uint8_t> pixels(640 * 480);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>((i % 640) / 40 + (i / 640) / 60 * 16);
    }
    return test::MakePms8(640, 480, test::EncodePms8Stream(640, 480, pixels));
}

// A w x h PMS picture of diagonal stripes.
std::vector<std::uint8_t> PmsOfSize(int width, int height) {
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The value is x + y, cut to 8 bits: the stripes start again at 0 where x + y reaches 256.
        pixels[i] = static_cast<std::uint8_t>(i % width + i / width);
    }
    return test::MakePms8(width, height, test::EncodePms8Stream(width, height, pixels));
}

// Entries: 1 BIG.PMS (640 x 480), 2 FXMAIN.SCO, 3 BEEP.WAV, 4 SONG.MID, 5 RAMP48.PMS,
// 6 ODD33.PMS, 7 BROKEN.PMS.
fs::path ViewerArchive(const fs::path& folder) {
    const fs::path path = folder / "VIEW.ALD";
    test::WriteFileBytes(
        path, test::BuildAld({
                  {"BIG.PMS", Pms640x480()},
                  {"FXMAIN.SCO", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)},
                  {"BEEP.WAV", test::MakeWav(8000, 8, 1, std::vector<std::uint8_t>(1600, 90))},
                  {"SONG.MID", {0x4D, 0x54, 0x68, 0x64}},
                  {"RAMP48.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 1)},
                  {"ODD33.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 2)},
                  {"BROKEN.PMS", std::vector<std::uint8_t>(80, 0x21)},
              }));
    return path;
}

// A main window with the viewer archive open, the viewer beside it, both globals set.
struct Windows {
    // The main window is shown first because tests ask its controls for isVisible(), which is
    // false for any child of a hidden window.
    Windows() : main() {
        main.form->show();
        MainForm = main.form.get();
        ViewerForm = &viewer;
        main.Open(ViewerArchive(folder.path()));
    }
    // The body runs before the members are destroyed, so the globals are already null while the
    // two windows go away and never point at a destroyed one.
    ~Windows() {
        MainForm = nullptr;
        ViewerForm = nullptr;
    }
    Ui::TViewerForm& ui() { return viewer.Controls(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // viewer goes before the main window, and the folder with the archive file goes after both.
    test::TempDir folder;
    MainWindowHarness main;
    TViewerForm viewer;
};

// Runs `act` while the viewer is shown modally by ViewEntry(k), then closes it.
// A sound plays before the window is shown, letting pending messages run: the window is
// looked for until it is the modal one.
bool ViewWith(TViewerForm& viewer, std::int32_t k, const std::function<void()>& act = {}) {
    // Set by the timer only when the viewer really became the modal window; it is the return
    // value, so false means that ViewEntry came back without showing anything.
    bool shown = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &viewer, [&] {
        // The first test keeps `act` from running twice; the second passes over ticks that come
        // while events are handled before the window is up.
        if (shown || QApplication::activeModalWidget() != &viewer) {
            return;
        }
        shown = true;
        // Stopped before `act`, which may run an event loop of its own, for example while waiting
        // for the window to be exposed.
        poll.stop();
        // A QVERIFY or QCOMPARE that fails inside `act` returns from that lambda only. The close
        // button below is still clicked, so the modal loop ends and the test does not hang.
        if (act) {
            act();
        }
        viewer.Controls().CloseBtn->click();
    });
    poll.start();
    // Blocks for as long as the viewer is modal; everything in the timer's handler happens during
    // this call.
    viewer.ViewEntry(k);
    // A timer left over when nothing was shown must not act later.
    poll.stop();
    QCoreApplication::processEvents();
    return shown;
}

} // namespace

// Qt Test runs each private slot as a test of its own, apart from init(). The audio folder belongs
// to the object and so is shared by all the tests.
class ViewerTest : public QObject {
    Q_OBJECT

    test::TempDir audio_;

private slots:
    // Qt Test calls this before each test, so each starts without plug-ins; a test that needs one
    // sets it up for its own scope.
    void init() {
        test::WriteSusieFolder({});
        test::UseDiskAudioFile(audio_.path());
    }

    void design() {
        // Built alone, with no archive and no entry shown, so these are the values the form starts
        // with. The caption and the size checked here are those that later tests see replaced, or
        // kept, by ShowEntry.
        TViewerForm viewer;
        QCOMPARE(viewer.windowTitle(), QString("ViewerForm"));
        QCOMPARE(viewer.size(), QSize(606, 495));
        QCOMPARE(viewer.Controls().ViewerPnl->text(), U("未対応のファイル形式です"));
        QCOMPARE(viewer.Controls().ViewerPnl->font().pixelSize(), 19);
        QCOMPARE(viewer.Controls().UnAldBtn->text(), U("展 開"));
        QCOMPARE(viewer.Controls().UnAldBtn->geometry(), QRect(58, 8, 50, 25));
    }

    // The rest of the design: the tool panel, the buttons, the picture and the text.
    void designOfTheControls() {
        TViewerForm viewer;
        auto& ui = viewer.Controls();
        struct Case {
            QWidget* widget;
            QRect place;
            const char* caption;
        };
        // Places are relative to the tool panel. The last button covers x = 108 to 157, which is
        // why a strip 160 pixels wide holds all four in the drawing test further down.
        const Case cases[] = {
            {ui.ViewerForwardBtn, {8, 8, 25, 25}, ""},
            {ui.ViewerNextBtn, {32, 8, 25, 25}, ""},
            {ui.UnAldBtn, {58, 8, 50, 25}, "展 開"},
            {ui.CloseBtn, {108, 8, 50, 25}, "終 了"},
        };
        for (const Case& c : cases) {
            // The cast lets one loop read text and geometry whatever the concrete button class; a
            // widget that is no button gives null and stops the test at the next check.
            const auto* button = qobject_cast<QAbstractButton*>(c.widget);
            QVERIFY(button != nullptr);
            QVERIFY2(button->geometry() == c.place, qPrintable(button->objectName()));
            QVERIFY2(button->text() == U(c.caption), qPrintable(button->objectName()));
        }
        QCOMPARE(ui.ToolBarPnl->height(), 41);
        QCOMPARE(ui.ToolBarPnl->pos(), QPoint(0, 0));
        QCOMPARE(viewer.font().pixelSize(), 12);
        QCOMPARE(ui.ViewerPnl->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(!ui.ImageViewer->hasScaledContents());
        QVERIFY(ui.ScoMemo->isReadOnly());
        // The viewer is never shown here, so isVisible() would be false for every control.
        // isVisibleTo() tells whether the memo would appear if the viewer did.
        QVERIFY(!ui.ScoMemo->isVisibleTo(&viewer));
        QVERIFY(!ui.ViewerForwardBtn->icon().isNull());
        QVERIFY(!ui.ViewerNextBtn->icon().isNull());
    }

    void layoutsForEachKind() {
        // `fixed` means that the user cannot resize the window: its minimum and maximum sizes are
        // equal. In the table below only the scenario text may be resized.
        struct Case {
            const char* name;
            std::int32_t entry;
            QSize size;
            bool fixed;
            QString caption;
            QString panel;
            bool panel_visible, memo_visible, image_visible;
        };
        // The rows run in this order on one viewer, and the captions depend on it: entry 4 is
        // expected to keep BEEP.WAV because entry 3 came just before. Moving a row changes what
        // the next one should expect.
        const Case cases[] = {
            {"picture", 1, {650, 550}, true, "BIG.PMS", "", true, false, true},
            {"scenario text", 2, {600, 600}, false, "FXMAIN.SCO", "", true, true, true},
            {"sound", 3, {400, 70}, true, "BEEP.WAV", "", false, false, false},
            // The caption stays that of the file shown before.
            {"other kind",
             4,
             {400, 150},
             true,
             "BEEP.WAV",
             U("SONG.MID  未対応のファイル形式です。"),
             true,
             false,
             false},
            {"a picture that fails",
             7,
             {400, 150},
             true,
             "BROKEN.PMS",
             U("BROKEN.PMS  ロードに失敗しました。"),
             true,
             false,
             false},
        };
        Windows windows;
        TViewerForm& viewer = windows.viewer;
        // Needed for the isVisible() checks in the loop; ShowEntry is called here on a window that
        // is already up.
        viewer.show();
        for (const Case& c : cases) {
            viewer.ShowEntry(c.entry);
            QVERIFY2(viewer.size() == c.size, c.name);
            QVERIFY2((viewer.minimumSize() == viewer.maximumSize()) == c.fixed, c.name);
            QVERIFY2(viewer.windowTitle() == c.caption, c.name);
            QVERIFY2(windows.ui().ViewerPnl->text() == c.panel, c.name);
            QVERIFY2(windows.ui().ViewerPnl->isVisible() == c.panel_visible, c.name);
            // For the sound the panel is hidden, and the memo and the picture are then not asked
            // for their state.
            if (c.panel_visible) {
                QVERIFY2(windows.ui().ScoMemo->isVisible() == c.memo_visible, c.name);
                QVERIFY2(windows.ui().ImageViewer->isVisible() == c.image_visible, c.name);
            }
        }
        // The picture that fails to load is reported by the text in the panel alone, with no
        // message box.
        QVERIFY(windows.main.dialogs.Requests().isEmpty());
        viewer.hide();
    }

    // However small the picture, the window holds the whole tool bar; a picture wider than the
    // tool bar gets its own size plus the frame, as always.
    void theToolBarFitsWhateverThePictureSize() {
        Windows windows;
        TViewerForm& viewer = windows.viewer;
        const QWidget* bar = windows.ui().ToolBarPnl;
        const QList<QAbstractButton*> buttons = bar->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), 4);
        // The width the bar asks for must lie beyond the right edge of every button; the sizes
        // expected below are built on this hint and would mean little otherwise.
        const QSize hint = bar->sizeHint();
        for (const QAbstractButton* button : buttons) {
            QVERIFY2(hint.width() > button->geometry().right(), qPrintable(button->objectName()));
        }
        struct Case {
            const char* name;
            QSize picture;
            QSize window;
        };
        // The rule behind the table: the width is the larger of the bar's hint and the picture's
        // width + 10, the height is the picture's height + 70. A picture of hint - 11 gives hint -
        // 1, so the bar's width wins; one of hint - 9 gives hint + 1, so the picture's does. For
        // 640 x 480 the result is 650 x 550.
        const Case cases[] = {
            {"1 x 1", {1, 1}, {hint.width(), 71}},
            {"16 x 16", {16, 16}, {hint.width(), 86}},
            {"one pixel narrower than the tool bar", {hint.width() - 11, 30}, {hint.width(), 100}},
            {"as wide as the tool bar", {hint.width() - 10, 30}, {hint.width(), 100}},
            {"one pixel wider than the tool bar", {hint.width() - 9, 2}, {hint.width() + 1, 72}},
            {"640 x 480", {640, 480}, {650, 550}},
        };
        std::vector<test::AldEntry> entries;
        for (const Case& c : cases) {
            // Names count up with the rows, SIZE1.PMS to SIZE6.PMS, so the row at index i is entry
            // i + 1 of the archive.
            entries.push_back({"SIZE" + std::to_string(entries.size() + 1) + ".PMS",
                               PmsOfSize(c.picture.width(), c.picture.height())});
        }
        const fs::path path = windows.folder.path() / "SIZES.ALD";
        test::WriteFileBytes(path, test::BuildAld(entries));
        // Replaces the archive that the fixture opened; entry numbers in the loop refer to this
        // one.
        windows.main.Open(path);

        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            viewer.ShowEntry(static_cast<std::int32_t>(i + 1));
            viewer.show();
            // The places of the buttons are only meaningful once the window is up and its layout
            // has run, hence the wait and the pass over pending events.
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            QCoreApplication::processEvents();
            QVERIFY2(viewer.size() == c.window, c.name);
            QVERIFY2(viewer.minimumSize() == viewer.maximumSize(), c.name);
            QVERIFY2(windows.ui().ImageViewer->pixmap().size() == c.picture, c.name);
            QVERIFY2(bar->width() >= hint.width(), c.name);
            for (const QAbstractButton* button : buttons) {
                // A button has to lie inside the bar and, in the window's coordinates, inside the
                // window too: a bar wider than the window would pass the first check and still cut
                // off a button.
                const QRect place(button->mapTo(&viewer, QPoint(0, 0)), button->size());
                const QByteArray what = QByteArray(c.name) + ": " + button->objectName().toUtf8();
                QVERIFY2(button->isVisible(), what.constData());
                QVERIFY2(bar->rect().contains(button->geometry()), what.constData());
                QVERIFY2(viewer.rect().contains(place), what.constData());
            }
            viewer.hide();
        }
    }

    void firstShownOtherKindKeepsTheDesignCaption() {
        Windows windows;
        // No file was shown before this one, so there is no earlier caption to keep and the one
        // from the design stays. Compare the row for entry 4 in layoutsForEachKind, where the
        // sound's name stays.
        windows.viewer.ShowEntry(4);
        QCOMPARE(windows.viewer.windowTitle(), QString("ViewerForm"));
        QCOMPARE(windows.viewer.size(), QSize(400, 150));
    }

    void pictureAndTextContents() {
        Windows windows;
        windows.viewer.ShowEntry(1);
        QCOMPARE(windows.ui().ImageViewer->pixmap().size(), QSize(640, 480));
        windows.viewer.ShowEntry(2);
        // Checks only that some real text came out of the scenario, not its wording.
        QVERIFY(windows.ui().ScoMemo->toPlainText().size() > 10);
        QCOMPARE(windows.ui().ScoMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(windows.ui().ScoMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // A QNT entry shows at its size through ifqnt.spi, its pixels those of the reference as Qt's
    // own PNG reader loads it, and the main pane takes it back at the close. Without the plug-in
    // it is a kind the viewer does not show.
    void qntPicturesShowThroughTheirPlugIn() {
        const auto qnt_archive = [](const fs::path& folder) {
            const fs::path path = folder / "QNT.ALD";
            test::WriteFileBytes(
                path,
                test::BuildAld({{"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                                {"BAND.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2)}}));
            return path;
        };
        // Both sides of each comparison are brought to one pixel format, since QImage takes images
        // of different formats as unequal even when they show the same colours.
        const auto reference = [](const char* name) {
            return QImage(
                       ToQString(test::FixturePath(std::string("reference/png/FIXQA_ALD/") + name)))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        {
            // Declared before the windows, so the plug-in folder is in place when they are built
            // and is released only after they are gone. The inner block ends its effect before the
            // second half of the test.
            const test::SusieFolderWith susie({"ifqnt.spi"});
            Windows windows;
            windows.main.Open(qnt_archive(windows.folder.path()));
            QVERIFY(ViewWith(windows.viewer, 1, [&] {
                QCOMPARE(windows.viewer.windowTitle(), QString("GLOW.QNT"));
                QCOMPARE(windows.ui().ImageViewer->pixmap().toImage().convertToFormat(
                             QImage::Format_ARGB32_Premultiplied),
                         reference("001_GLOW.png"));
                windows.ui().ViewerNextBtn->click();
                QCOMPARE(windows.viewer.windowTitle(), QString("BAND.QNT"));
                QCOMPARE(windows.ui().ImageViewer->pixmap().size(), QSize(64, 48));
            }));
            // The main pane takes the picture shown last.
            QCOMPARE(windows.main.ui().PreImage->pixmap().toImage().convertToFormat(
                         QImage::Format_ARGB32_Premultiplied),
                     reference("002_BAND.png"));
            QVERIFY(windows.main.dialogs.Requests().isEmpty());
        }
        // New windows and the same two entries, now without the plug-in: the panel names the file
        // as unsupported and the picture is hidden.
        Windows windows;
        windows.main.Open(qnt_archive(windows.folder.path()));
        windows.viewer.ShowEntry(1);
        QCOMPARE(windows.ui().ViewerPnl->text(), U("GLOW.QNT  未対応のファイル形式です。"));
        QVERIFY(!windows.ui().ImageViewer->isVisibleTo(&windows.viewer));
    }

    void viewEntryOutsideTheArchiveShowsNothing() {
        Windows windows;
        // The two numbers just outside the valid range: with the seven entries of the archive
        // these are 0 and 8. CurrentIndex must stay at its starting 0 in both cases.
        for (const std::int32_t k : {0, Archive->Count() + 1}) {
            QVERIFY(!ViewWith(windows.viewer, k));
            QCOMPARE(windows.viewer.CurrentIndex, 0);
        }
        // The counterpart: a number inside the range is shown and recorded, so the refusals above
        // are not due to a viewer that never opens.
        QVERIFY(ViewWith(windows.viewer, 5));
        QCOMPARE(windows.viewer.CurrentIndex, 5);
    }

    void steppingMovesTheMainSelection() {
        Windows windows;
        QListWidget* list = windows.main.ui().InnerListBox;
        windows.main.SelectLines({0, 4});
        QVERIFY(ViewWith(windows.viewer, 5, [&] { windows.ui().ViewerNextBtn->click(); }));
        QCOMPARE(windows.viewer.CurrentIndex, 6);
        QCOMPARE(Archive->Index(), 6);
        QVERIFY(!list->item(4)->isSelected());
        QVERIFY(list->item(5)->isSelected());
        QVERIFY(list->item(0)->isSelected()); // untouched
        QCOMPARE(windows.viewer.windowTitle(), QString("ODD33.PMS"));

        // Goes on from the selection left by the first step. ViewerForwardBtn steps to the
        // previous entry, here from 6 to 5.
        QVERIFY(ViewWith(windows.viewer, 6, [&] { windows.ui().ViewerForwardBtn->click(); }));
        QCOMPARE(windows.viewer.CurrentIndex, 5);
        QVERIFY(list->item(4)->isSelected());
        QVERIFY(!list->item(5)->isSelected());
    }

    // The window is centred on the screen at every showing, at the size of what it shows then.
    void centredAtEachShowing() {
        Windows windows;
        TViewerForm& viewer = windows.viewer;
        const QRect area = viewer.screen()->availableGeometry();
        struct Case {
            const char* name;
            std::int32_t entry;
            QSize size;
        };
        // The picture comes again at the end, after two smaller windows, to show that each showing
        // is centred by its own size and not by that of an earlier one.
        const Case cases[] = {
            {"picture", 1, {650, 550}},
            {"sound", 3, {400, 70}},
            {"other kind", 4, {400, 150}},
            {"picture again", 1, {650, 550}},
        };
        for (const Case& c : cases) {
            QRect shown_at;
            QSize size;
            QVERIFY2(ViewWith(viewer, c.entry,
                              [&] {
                                  // Read while the window is up. The position is taken with the
                                  // frame, as the user sees it, the size without it, as the
                                  // layouts define it.
                                  shown_at = viewer.frameGeometry();
                                  size = viewer.size();
                              }),
                     c.name);
            QVERIFY2(size == c.size, c.name);
            // Within the frame that the platform adds once the window is shown; centred at
            // the design size instead, a picture's window would be 22 px off, a sound's 100.
            const QPoint off = shown_at.center() - area.center();
            QVERIFY2(std::abs(off.x()) <= 4 && std::abs(off.y()) <= 4,
                     qPrintable(QString("%1: %2,%3").arg(c.name).arg(off.x()).arg(off.y())));
        }
    }

    // For a sound the window is the tool bar alone, and the bar stays at the top, where the
    // other layouts have it: the buttons are drawn where a picture's window draws them, and
    // below them there is only the bar's background.
    void theToolBarStaysAtTheTopForASound() {
        Windows windows;
        TViewerForm& viewer = windows.viewer;
        // Shows an entry, returns the window as drawn and adds the top of each button, in window
        // coordinates, to `tops`. The image is null when the viewer was not shown, so the size
        // check that follows fails instead of comparing nothing.
        const auto drawn = [&](std::int32_t entry, QList<int>* tops) {
            QImage window;
            const bool shown = ViewWith(viewer, entry, [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&viewer));
                QCoreApplication::processEvents();
                window = viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
                for (QAbstractButton* button :
                     windows.ui().ToolBarPnl->findChildren<QAbstractButton*>()) {
                    *tops << button->mapTo(&viewer, QPoint(0, 0)).y();
                }
            });
            return shown ? window : QImage();
        };
        QList<int> picture_tops;
        QList<int> sound_tops;
        const QImage picture = drawn(5, &picture_tops); // RAMP48.PMS, 48 x 32
        const QImage sound = drawn(3, &sound_tops);
        // grab() draws in device pixels, so this equals the window's 400 x 70 at a screen scale of
        // 1.
        QCOMPARE(sound.size(), QSize(400, 70));
        // The strip compared below is 160 wide; copying past the edge of a narrower image would
        // fill the rest with blank pixels and spoil the comparison.
        QVERIFY(picture.width() >= 160);
        QCOMPARE(sound_tops, (QList<int>{8, 8, 8, 8}));
        QCOMPARE(sound_tops, picture_tops);
        const QRect buttons(0, 0, 160, 41);
        QVERIFY(sound.copy(buttons) == picture.copy(buttons));
        // Sampled at x = 200, y = 68, to the right of the last button and near the bottom edge,
        // where only the bar is drawn.
        const QRgb background = sound.pixel(sound.width() / 2, sound.height() - 2);
        // The buttons end at y = 32 (top 8, height 25), so from row 36 down everything must have
        // the background's colour. Every third column is enough to notice a displaced button.
        for (int y = 36; y < sound.height(); ++y) {
            for (int x = 0; x < sound.width(); x += 3) {
                QVERIFY2(sound.pixel(x, y) == background,
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // Stepping in the viewer scrolls the main window's list to the line it moved to.
    void steppingScrollsTheMainList() {
        Windows windows;
        std::vector<test::AldEntry> entries;
        for (int i = 0; i < 80; ++i) {
            entries.push_back({"P" + std::to_string(i) + ".PMS", PmsOfSize(4, 4)});
        }
        const fs::path path = windows.folder.path() / "MANY.ALD";
        test::WriteFileBytes(path, test::BuildAld(entries));
        windows.main.Open(path);
        QListWidget* list = windows.main.ui().InnerListBox;
        list->scrollToTop();
        // True only when the whole line lies in the visible part of the list; a line cut by the
        // edge does not count.
        const auto in_view = [list](int line) {
            return list->viewport()->rect().contains(list->visualItemRect(list->item(line)));
        };
        struct Case {
            const char* name;
            std::int32_t entry;
            bool next;
            int line;
        };
        const Case cases[] = {
            {"next, far down", 60, true, 60},
            {"previous, far up", 3, false, 1},
            {"next at the end", 79, true, 79},
        };
        for (const Case& c : cases) {
            // Each case starts with the list scrolled to the end away from its target and checks
            // that the target is out of view. Without that, the last check could pass with no
            // scrolling at all.
            list->scrollToTop();
            if (c.line > 20) {
                QVERIFY2(!in_view(c.line), c.name);
            } else {
                list->scrollToBottom();
                QVERIFY2(!in_view(c.line), c.name);
            }
            QVERIFY2(ViewWith(windows.viewer, c.entry,
                              [&] {
                                  (c.next ? windows.ui().ViewerNextBtn
                                          : windows.ui().ViewerForwardBtn)
                                      ->click();
                              }),
                     c.name);
            QVERIFY2(list->item(c.line)->isSelected(), c.name);
            QVERIFY2(in_view(c.line), c.name);
        }
    }

    void endMessages() {
        struct Case {
            std::int32_t entry;
            bool next;
            QString message;
        };
        // The first and the last of the seven entries, each with the step that would leave the
        // archive. The step gives a message and CurrentIndex stays where it was.
        const Case cases[] = {{1, false, U("最初のファイルです")},
                              {7, true, U("最後のファイルです")}};
        for (const Case& c : cases) {
            // New windows for each case, so the recorded messages start empty and a count of 1
            // belongs to this step alone.
            Windows windows;
            QVERIFY(ViewWith(windows.viewer, c.entry, [&] {
                (c.next ? windows.ui().ViewerNextBtn : windows.ui().ViewerForwardBtn)->click();
            }));
            const auto& shown = windows.main.dialogs.Requests();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, MessageKind::Information);
            QCOMPARE(shown[0].text, c.message);
            QCOMPARE(windows.viewer.CurrentIndex, c.entry);
        }
    }

    void closingHandsBackPictureOrText() {
        Windows windows;
        auto& main = windows.main.ui();
        // The main pane shows a picture.
        main.InnerListBox->setCurrentRow(4);
        windows.main.form->InnerListBoxDblClick();
        const QImage main_picture = main.PreImage->pixmap().toImage();
        QVERIFY(!main.ScoMemo->isVisible());

        // A scenario hands back its text only: the main memo is filled but stays hidden, and the
        // picture and the file name of the main pane do not change.
        QVERIFY(ViewWith(windows.viewer, 2));
        QCOMPARE(main.ScoMemo->toPlainText(), windows.ui().ScoMemo->toPlainText());
        QVERIFY(!main.ScoMemo->toPlainText().isEmpty());
        QVERIFY(!main.ScoMemo->isVisible());
        QCOMPARE(main.PreImage->pixmap().toImage(), main_picture);
        QCOMPARE(main.PreViewFilePnl->text(), QString("RAMP48.PMS"));

        // A picture hands back its pixels only: the pane now shows the 640 x 480 one, while the
        // name beside it is still that of the file opened from the main window.
        QVERIFY(ViewWith(windows.viewer, 1));
        QCOMPARE(main.PreImage->pixmap().size(), QSize(640, 480));
        QCOMPARE(main.PreViewFilePnl->text(), QString("RAMP48.PMS"));
    }

    void extractionRunsOnTheMainSelection() {
        Windows windows;
        test::TempDir out;
        windows.main.form->SetOutputFolder(ToQString(out.path()));
        windows.main.SelectLines({1, 3});
        QVERIFY(ViewWith(windows.viewer, 1, [&] { windows.ui().UnAldBtn->click(); }));
        QVERIFY(fs::exists(out.path() / "FXMAIN.TXT"));
        QVERIFY(fs::exists(out.path() / "SONG.MID"));
        QCOMPARE(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
    }

    // While the viewer's extraction runs, and lets pending messages run, neither window takes
    // another command; both are back afterwards.
    void bothWindowsAreDisabledWhileItsExtractionRuns() {
        // Stands in for the message boxes. The question comes in the middle of the extraction, so
        // its handler is the place to record which controls are usable at that moment.
        struct Watching final : DialogSeam {
            QWidget* viewer = nullptr;
            TMainForm* main_form = nullptr;
            QList<bool> viewer_enabled;
            QList<bool> main_enabled;
            QMessageBox::StandardButton ShowMessage(const MessageRequest&) override {
                viewer_enabled << viewer->isEnabled();
                // The main window keeps only its stop button usable: no control that starts a
                // command, and no drop.
                Ui::TMainForm& ui = main_form->Controls();
                // One value for all of them: it is true as soon as a single control, or dropping
                // files, is still usable, so the test expects false.
                main_enabled << (ui.UnAldBtn->isEnabled() || ui.InnerListBox->isEnabled() ||
                                 ui.FolderView->isEnabled() || ui.CloseBtn->isEnabled() ||
                                 main_form->TakesDrops());
                // Declines the question, which lets the extraction go on to its end without a real
                // dialog.
                return QMessageBox::No;
            }
            std::optional<QString> AskSaveFileName(const SaveFileRequest&) override { return {}; }
        };
        Windows windows;
        test::TempDir out;
        windows.main.form->SetOutputFolder(ToQString(out.path()));
        // A file with the name of the selected entry already lies in the output folder. That makes
        // the extraction ask before overwriting, and so calls the handler above exactly once.
        test::WriteFileBytes(out.path() / "SONG.MID", {9});
        windows.main.SelectLines({3});
        Watching watching;
        watching.viewer = &windows.viewer;
        watching.main_form = windows.main.form.get();
        // Declared after `watching`, so the seam is released before the object it refers to is
        // destroyed.
        const ScopedDialogSeam use(watching);
        bool enabled_after = false;
        QVERIFY(ViewWith(windows.viewer, 4, [&] {
            windows.ui().UnAldBtn->click();
            // Read before ViewWith closes the viewer, so it shows the state right after the click
            // on the extract button has returned.
            enabled_after = windows.viewer.isEnabled() && windows.main.form->isEnabled();
        }));
        QCOMPARE(watching.viewer_enabled, QList<bool>{false});
        QCOMPARE(watching.main_enabled, QList<bool>{false});
        QVERIFY(enabled_after);
    }

    // The extraction makes the last entry it wrote current; the viewer goes on with the file it
    // shows: its end checks, its stepping and the hand-back at closing.
    void afterAnExtractionTheShownFileStaysCurrent() {
        Windows windows;
        test::TempDir out;
        auto& main = windows.main.ui();
        windows.main.form->SetOutputFolder(ToQString(out.path()));
        const QString main_text = main.ScoMemo->toPlainText();
        // Entries 1 and 2 are extracted while the viewer shows entry 1. Counted from entry 2, the
        // step back below would move to entry 1 without a message; counted from the shown file, it
        // must report the first file.
        windows.main.SelectLines({1, 0});
        std::int32_t index_after = 0;
        QVERIFY(ViewWith(windows.viewer, 1, [&] {
            windows.ui().UnAldBtn->click();
            index_after = Archive->Index();
            windows.ui().ViewerForwardBtn->click();
        }));
        QVERIFY(fs::exists(out.path() / "FXMAIN.TXT"));
        QCOMPARE(index_after, 1);
        const auto& shown = windows.main.dialogs.Requests();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, U("最初のファイルです"));
        QCOMPARE(windows.viewer.CurrentIndex, 1);
        QCOMPARE(Archive->Index(), 1);
        // The picture shown is handed back, not the text of the entry extracted last.
        QCOMPARE(main.PreImage->pixmap().size(), QSize(640, 480));
        QCOMPARE(main.ScoMemo->toPlainText(), main_text);
    }

    // An extraction from the viewer that fails on the way: the error is shown, and the file the
    // viewer shows is current again, as after a whole run.
    void afterAFailedExtractionTheShownFileStaysCurrent() {
        Windows windows;
        test::TempDir out;
        // A folder where the text should go: replacing it fails.
        fs::create_directory(out.path() / "FXMAIN.TXT");
        windows.main.form->SetOutputFolder(ToQString(out.path()));
        windows.main.SelectLines({1});
        std::int32_t index_after = 0;
        bool enabled_after = false;
        QVERIFY(ViewWith(windows.viewer, 5, [&] {
            windows.ui().UnAldBtn->click();
            index_after = Archive->Index();
            enabled_after = windows.viewer.isEnabled();
        }));
        const auto& shown = windows.main.dialogs.Requests();
        QCOMPARE(shown.size(), 2); // the overwrite question, then the error
        QCOMPARE(shown[1].kind, MessageKind::Error);
        QVERIFY2(shown[1].text.contains("FXMAIN.TXT"), qPrintable(shown[1].text));
        // Taken inside the modal run, right after the click: the index and the enabled state must
        // be restored on the failing path too, not only at closing.
        QCOMPARE(index_after, 5);
        QVERIFY(enabled_after);
        QCOMPARE(windows.main.ui().StatusPnl1->text(), U("展開終了 書込0 失敗1"));
        // The picture shown is handed back at closing.
        QCOMPARE(windows.main.ui().PreImage->pixmap().size(), QSize(48, 32));
    }

    // An entry that cannot be read: the error is shown and the viewer stays hidden, so nothing
    // of the entry shown before is handed back to the main pane.
    void anEntryThatCannotBeReadIsReportedAndNotShown() {
        Windows windows;
        const fs::path damaged = windows.folder.path() / "CUT.ALD";
        std::vector<std::uint8_t> bytes = test::BuildAld({
            {"GOOD.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 1)},
            {"CUT.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 2)},
        });
        const std::string name = "CUT.PMS";
        // Finds the name in the raw bytes of the archive, so the place of the entry need not be
        // known beforehand. The first entry's name, GOOD.PMS, does not match.
        const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        QVERIFY(at != bytes.end());
        // The entry's data size, 12 bytes before its name, now runs far past the file's end.
        const auto size = at - 12;
        // Written from the lowest byte up: F0 FF FF 7F is 0x7FFFFFF0, or 2147483632. It is still
        // positive as a signed 32-bit number, so it stands for a huge size and not a negative one.
        size[0] = 0xF0;
        size[1] = 0xFF;
        size[2] = 0xFF;
        size[3] = 0x7F;
        test::WriteFileBytes(damaged, bytes);
        windows.main.Open(damaged);
        // The intact entry is shown and closed first, so the viewer holds a picture that a wrong
        // hand-back could pass on.
        QVERIFY(ViewWith(windows.viewer, 1));
        // The key changes whenever the pane gets another pixmap, even one with the same pixels, so
        // it shows a hand-back that comparing images would not.
        const qint64 main_picture = windows.main.ui().PreImage->pixmap().cacheKey();
        const qsizetype messages = windows.main.dialogs.Requests().size();

        windows.main.ui().InnerListBox->setCurrentRow(1);
        bool shown = false;
        // Should the viewer open after all, this runs inside its modal loop and closes it, so the
        // test fails at the check below instead of hanging.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget() == &windows.viewer;
            if (shown) {
                windows.viewer.close();
            }
        });
        windows.main.ui().OpenViewerBtn->click();
        // With no modal loop the timer may still be pending. It must fire here, because its
        // handler refers to local variables of this test.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
        QCOMPARE(windows.main.dialogs.Requests().size(), messages + 1);
        QCOMPARE(windows.main.dialogs.Requests().back().kind, MessageKind::Error);
        QVERIFY(windows.main.dialogs.Requests().back().text.contains("CUT.PMS"));
        QCOMPARE(windows.main.ui().PreImage->pixmap().cacheKey(), main_picture);
        // No wait cursor may be left behind by the failed opening.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void openViewerButtonShowsTheFocusedEntry() {
        Windows windows;
        windows.main.ui().InnerListBox->setCurrentRow(5);
        QString caption;
        // Set up before the click, which does not return until the viewer is closed. The handler
        // runs within that call, notes the caption and ends it.
        QTimer::singleShot(0, [&] {
            caption = windows.viewer.windowTitle();
            windows.viewer.close();
        });
        windows.main.ui().OpenViewerBtn->click();
        QCOMPARE(caption, QString("ODD33.PMS"));
        QCOMPARE(windows.viewer.CurrentIndex, 6);
    }
};

} // namespace tessaly

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; its generated code needs the full class definition above it.
TESSALY_GUI_TEST_MAIN(tessaly::ViewerTest)
#include "ViewerWindow_test.moc"
