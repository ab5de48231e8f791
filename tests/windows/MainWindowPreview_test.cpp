/*
 * Drives a real main window through its inner entry list and checks what the preview side shows:
 * the picture, the text memo laid over it, the name line, the status line and the message boxes
 * asked for. The tests build small archives in temporary folders, open them through the harness,
 * then click, double-click or press keys as a user would. Archive, window and recorded dialogs are
 * made anew inside each test, but the plug-in folder, the interface language and the AboutBox
 * pointer are shared by the whole process. The plug-in folder is therefore reset before each test,
 * and a test that changes one of the other two puts it back at its end.
 */
#include "app/Translations.h"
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
#include "ui_AboutDialog.h"
#include "ui_MainWindow.h"
#include "windows/AboutDialog.h"
#include "windows/MainWindow.h"
#include "windows/WindowPictures.h"

#include <QSet>
#include <QTimer>
#include <filesystem>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::MainWindowHarness;
using test::ToQString;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// An archive of a few kinds: lines 0 RAMP48.PMS, 1 FXMAIN.SCO, 2 ODD33.PMS, 3 BROKEN.PMS,
// 4 BEEP.WAV, 5 BLOCK40.VSP, 6 SONG.MID, 7 GLOW.QNT.
fs::path MixedArchive(const fs::path& folder) {
    // aSoundPlaysWithTheStartPicture compares what was played with this same run of 2000 bytes of
    // 200, so the two must change together.
    const auto wav = test::MakeWav(8000, 8, 1, std::vector<std::uint8_t>(2000, 200));
    const fs::path path = folder / "MIX.ALD";
    test::WriteFileBytes(path,
                         test::BuildAld({
                             {"RAMP48.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 1)},
                             {"FXMAIN.SCO", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)},
                             {"ODD33.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 2)},
                             {"BROKEN.PMS", std::vector<std::uint8_t>(64, 0x33)},
                             {"BEEP.WAV", wav},
                             {"BLOCK40.VSP", test::ManifestEntryBytes("archives/FIXA.ALD", 5)},
                             {"SONG.MID", {1, 2, 3}},
                             {"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                         }));
    return path;
}

// The line must exist and be scrolled into view. visualItemRect answers in viewport coordinates,
// so the click goes to the viewport and not to the list widget around it.
void ClickLine(QListWidget* list, int line) {
    const QRect rect = list->visualItemRect(list->item(line));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A plain click comes first, so the line is selected and the click's own status text is written
// before the double click acts. The rectangle is read again afterwards, so a scroll caused by the
// click cannot send the second one to another line.
void DoubleClickLine(QListWidget* list, int line) {
    ClickLine(list, line);
    const QRect rect = list->visualItemRect(list->item(line));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// An 8-bit PMS of width x height pixels, a checkerboard of palette colours 1 (red) and 2 (blue).
std::vector<std::uint8_t> CheckerPms(int width, int height) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels go in row by row, and cells with an even x + y are red: (0, 0) gives 1, (1,
            // 0) and (0, 1) give 2, (1, 1) gives 1 again. The top-left pixel is therefore red at
            // every size, which the pane test relies on.
            pixels.push_back((x + y) % 2 == 0 ? 1 : 2);
        }
    }
    std::array<PaletteEntry, 256> palette{};
    palette[1] = {255, 0, 0};
    palette[2] = {0, 0, 255};
    return test::MakePms8(width, height, test::EncodePms8Stream(width, height, pixels), palette);
}

// The colours drawn in a rectangle of a widget.
QSet<QRgb> DrawnColours(QWidget* widget, const QRect& area) {
    // The coordinates of area are used directly as pixels of the grabbed image, which holds at a
    // device pixel ratio of 1. The area must lie inside the widget.
    const QImage drawn = widget->grab().toImage();
    QSet<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // QRect(0, 0, 30, 29) covers columns 0 to 29 and rows 0 to 28.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The alpha is forced to opaque so that the values compare equal to those of qRgb,
            // whatever alpha the grabbed image carries.
            colours.insert(drawn.pixel(x, y) | 0xFF000000u);
        }
    }
    return colours;
}

// The text the memo should hold for entry k, counted from 1. It is read through a separate reader,
// converted from CP932 and joined with single line feeds with none at the end, the form in which
// toPlainText returns lines.
QString ScenarioText(const fs::path& archive, int k) {
    TUnAld reader(archive);
    reader.SelectEntry(k);
    std::vector<std::string> lines;
    reader.LoadScenarioText(lines);
    QStringList text;
    for (const auto& line : lines) {
        text << QString::fromStdString(Cp932ToUtf8(line));
    }
    return text.join('\n');
}

} // namespace

// Where a test uses a temporary folder, it declares the folder before the window. Locals are
// destroyed in reverse order, so the window is gone before the folder object is.
class MainPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function. Starting with no plug-ins matters to the tests
    // that expect VSP and QNT entries not to show.
    void init() { test::WriteSusieFolder({}); }

    void anEmptyListDoesNothingVisible() {
        MainWindowHarness window;
        auto& ui = window.ui();
        window.form->show();
        // The cache key identifies the pixmap itself, so an equal key later means that no newly
        // made picture was set, not even one that looks the same.
        const qint64 picture = ui.PreImage->pixmap().cacheKey();
        ui.StatusPnl1->setText("status");
        // With no line there is nothing to click on, so the two list handlers are called directly,
        // while the buttons are clicked as usual.
        window.form->InnerListBoxClick();
        window.form->InnerListBoxDblClick();
        ui.PreViewBtn->click();
        ui.PreviewForwardBtn->click();
        ui.PreviewNextBtn->click();
        QCOMPARE(ui.StatusPnl1->text(), QString("status"));
        QCOMPARE(ui.PreImage->pixmap().cacheKey(), picture);
        QCOMPARE(ui.PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
        QVERIFY(!ui.ScoMemo->isVisible());
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // A freshly listed archive has its focus on the first line, with no line selected: the
    // preview button and the stepping buttons start from entry 1, never from the entry the
    // listing read last.
    void aNewListingFocusesTheFirstLine() {
        test::TempDir folder;
        MainWindowHarness window;
        auto& ui = window.ui();
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        QCOMPARE(ui.InnerListBox->currentRow(), 0);
        QVERIFY(ui.InnerListBox->selectedItems().isEmpty());
        ui.PreViewBtn->click();
        QCOMPARE(ui.PreViewFilePnl->text(), QString("RAMP48.PMS"));
        ui.PreviewNextBtn->click();
        QCOMPARE(ui.PreViewFilePnl->text(), QString("FXMAIN.SCO"));

        // Opening again puts the focus back on the first line.
        window.Open(MixedArchive(folder.path()));
        // The step above had moved the current row to 1, so a 0 here comes from the new listing
        // and is not left over.
        QCOMPARE(ui.InnerListBox->currentRow(), 0);
        QVERIFY(ui.InnerListBox->selectedItems().isEmpty());
    }

    void clickReportsNameAndSize() {
        test::TempDir folder;
        // Seven digits need two thousands separators in the status line. The data is all zeros
        // without a WAV header, so the report must come from the entry's name and size alone.
        test::WriteFileBytes(
            folder.path() / "BGM.ALD",
            test::BuildAld({{"BGM01.WAV", std::vector<std::uint8_t>(1234567, 0)}}));
        MainWindowHarness window;
        window.form->show();
        window.Open(folder.path() / "BGM.ALD");
        ClickLine(window.ui().InnerListBox, 0);
        QCOMPARE(window.ui().StatusPnl1->text(), U("BGM01.WAV  1,234,567 Byte"));
        QVERIFY(!window.ui().AnimationBtn->isEnabled());
    }

    void animationButtonFollowsTheEntry() {
        test::TempDir folder;
        const fs::path archive = MixedArchive(folder.path());
        struct Case {
            const char* name;
            int line;
            // Initialising the array with braces makes the arrays behind these lists live as long
            // as cases does, so they are still valid in the loop. A list stored in a Case by later
            // assignment would not have that.
            std::initializer_list<const char*> plugins;
            bool enabled;
        };
        // A PMS needs no plug-in, a VSP needs ifvsp.spi and a QNT needs ifqnt.spi; the other
        // kind's plug-in does not help. Text, sound and other entries leave the button off, even
        // with both plug-ins there.
        const Case cases[] = {
            {"PMS", 0, {}, true},
            {"SCO", 1, {}, false},
            {"WAV", 4, {}, false},
            {"VSP without the plug-in", 5, {}, false},
            {"VSP with the plug-in", 5, {"ifvsp.spi"}, true},
            {"VSP with only the QNT plug-in", 5, {"ifqnt.spi"}, false},
            {"other", 6, {"ifvsp.spi", "ifqnt.spi"}, false},
            {"QNT without the plug-in", 7, {}, false},
            {"QNT with the plug-in", 7, {"ifqnt.spi"}, true},
            {"QNT with only the VSP plug-in", 7, {"ifvsp.spi"}, false},
        };
        for (const Case& c : cases) {
            // The plug-in folder is set up before the window is built and outlasts it, since it is
            // declared first in each pass.
            const test::SusieFolderWith susie(c.plugins);
            MainWindowHarness window;
            window.form->show();
            window.Open(archive);
            // Start from the other state, so the click must set it.
            window.ui().AnimationBtn->setEnabled(!c.enabled);
            ClickLine(window.ui().InnerListBox, c.line);
            QVERIFY2(window.ui().AnimationBtn->isEnabled() == c.enabled, c.name);
        }
    }

    // A QNT entry shows through ifqnt.spi, the only plug-in here: its pixels as Qt's own PNG
    // reader loads the reference. Without the VSP plug-in a VSP entry shows nothing, nor does a
    // QNT entry without its own.
    void qntEntriesPreviewThroughTheirPlugIn() {
        test::TempDir folder;
        const fs::path archive = folder.path() / "QNT.ALD";
        test::WriteFileBytes(
            archive,
            test::BuildAld({{"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                            {"BAND.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2)},
                            {"BLOCK40.VSP", test::ManifestEntryBytes("archives/FIXA.ALD", 5)}}));
        // The pictures on both sides are converted to one format because QImage's comparison also
        // takes the format into account: equal pixels in different formats would count as
        // different.
        const auto reference = [](const char* name) {
            return QImage(
                       ToQString(test::FixturePath(std::string("reference/png/FIXQA_ALD/") + name)))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        {
            // The block ends the life of this plug-in folder before the second window below is
            // made, and the checks there expect no plug-in.
            const test::SusieFolderWith susie({"ifqnt.spi"});
            MainWindowHarness window;
            window.form->show();
            window.Open(archive);
            auto& ui = window.ui();
            // The QNT plug-in on its own is enough to enable this box, despite the box's name.
            QVERIFY(ui.VspToBmpCheckBox->isEnabled());
            DoubleClickLine(ui.InnerListBox, 0);
            QCOMPARE(ui.PreViewFilePnl->text(), QString("GLOW.QNT"));
            QCOMPARE(ui.PreImage->pixmap().toImage().convertToFormat(
                         QImage::Format_ARGB32_Premultiplied),
                     reference("001_GLOW.png"));
            DoubleClickLine(ui.InnerListBox, 1);
            QCOMPARE(ui.PreViewFilePnl->text(), QString("BAND.QNT"));
            const QImage band = ui.PreImage->pixmap().toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(band, reference("002_BAND.png"));
            // A VSP entry with no plug-in for it leaves both the name line and the picture as the
            // QNT entry before it set them.
            DoubleClickLine(ui.InnerListBox, 2);
            QCOMPARE(ui.PreViewFilePnl->text(), QString("BAND.QNT"));
            QCOMPARE(ui.PreImage->pixmap().toImage().convertToFormat(
                         QImage::Format_ARGB32_Premultiplied),
                     band);
            QVERIFY(window.dialogs.Requests().isEmpty());
        }
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        DoubleClickLine(window.ui().InnerListBox, 0);
        QCOMPARE(window.ui().PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
        // 245 x 237 is the size of the picture the pane holds before any entry is shown, so this
        // checks that nothing replaced it.
        QCOMPARE(window.ui().PreImage->pixmap().size(), QSize(245, 237));
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    void keyboardMovesRunTheClick() {
        test::TempDir folder;
        MainWindowHarness window;
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        ClickLine(window.ui().InnerListBox, 0);
        QTest::keyClick(window.ui().InnerListBox, Qt::Key_Down);
        QVERIFY(window.ui().StatusPnl1->text().startsWith("FXMAIN.SCO  "));
        // The click on the PMS line turned the button on, so finding it off shows that the key
        // press ran the click handling for the new line.
        QVERIFY(!window.ui().AnimationBtn->isEnabled());
    }

    void pictureTextPicture() {
        test::TempDir folder;
        const fs::path archive = MixedArchive(folder.path());
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
        QCOMPARE(ui.PreImage->pixmap().size(), QSize(245, 237));

        DoubleClickLine(ui.InnerListBox, 0);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("RAMP48.PMS"));
        const QImage first = ui.PreImage->pixmap().toImage();
        QVERIFY(first.size() != QSize(245, 237));
        QVERIFY(!ui.ScoMemo->isVisible());

        DoubleClickLine(ui.InnerListBox, 1);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("FXMAIN.SCO"));
        QVERIFY(ui.ScoMemo->isVisible());
        QCOMPARE(ui.ScoMemo->toPlainText(), ScenarioText(archive, 2));
        QVERIFY(!ui.ScoMemo->toPlainText().isEmpty());
        // The text lies over the picture, which stays.
        QCOMPARE(ui.PreImage->pixmap().toImage(), first);

        // This step goes through the preview button, which works from the current row, where the
        // steps above used double clicks. Showing a picture must also hide the memo left by the
        // text entry.
        ui.InnerListBox->setCurrentRow(2);
        ui.PreViewBtn->click();
        QCOMPARE(ui.PreViewFilePnl->text(), QString("ODD33.PMS"));
        QVERIFY(!ui.ScoMemo->isVisible());
        QVERIFY(ui.PreImage->pixmap().toImage() != first);
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // Enter on the inner list shows the focused entry, as the preview button does.
    void enterShowsThePreview() {
        test::TempDir folder;
        MainWindowHarness window;
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        auto& ui = window.ui();
        struct Case {
            Qt::Key key;
            int line;
            const char* shown;
            bool memo;
        };
        // Key_Return is the main key and Key_Enter the one on the keypad; both must work. With the
        // text between two pictures, the memo has to appear and then disappear again.
        const Case cases[] = {
            {Qt::Key_Return, 2, "ODD33.PMS", false},
            {Qt::Key_Enter, 1, "FXMAIN.SCO", true},
            {Qt::Key_Return, 0, "RAMP48.PMS", false},
        };
        for (const Case& c : cases) {
            ClickLine(ui.InnerListBox, c.line);
            QTest::keyClick(ui.InnerListBox, c.key);
            QCOMPARE(ui.PreViewFilePnl->text(), QString(c.shown));
            QCOMPARE(ui.ScoMemo->isVisible(), c.memo);
        }
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // Small pictures are enlarged in the pane by whole pixels: only the picture's own colours
    // are drawn, each cell where it belongs; large ones are shrunk smoothly.
    void thePaneEnlargesByWholePixels() {
        test::TempDir folder;
        const fs::path archive = folder.path() / "PIX.ALD";
        test::WriteFileBytes(archive, test::BuildAld({{"SMALL.PMS", CheckerPms(8, 8)},
                                                      {"WIDE.PMS", CheckerPms(24, 12)},
                                                      {"LARGE.PMS", CheckerPms(490, 444)}}));
        MainWindowHarness window;
        window.form->show();
        // The pane's size is read below to work out areas and cells, so the window is on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
        window.Open(archive);
        auto& ui = window.ui();
        const QSet<QRgb> own{qRgb(255, 0, 0), qRgb(0, 0, 255)};
        // The outermost pixels are left out of the colour check: two at the left and top, three at
        // the right and bottom.
        const QRect inner = ui.PreImage->rect().adjusted(2, 2, -3, -3);
        struct Case {
            int line;
            QSize picture;
            bool sharp;
        };
        const Case cases[] = {{0, {8, 8}, true}, {1, {24, 12}, true}, {2, {490, 444}, false}};
        for (const Case& c : cases) {
            DoubleClickLine(ui.InnerListBox, c.line);
            // The pixmap keeps the picture's own size, so the scaling happens while the pane is
            // painted.
            QCOMPARE(ui.PreImage->pixmap().size(), c.picture);
            const QSet<QRgb> drawn = DrawnColours(ui.PreImage, inner);
            if (c.sharp) {
                // Equality checks both directions: a blended or background colour would add to the
                // set, and a missing red or blue would shorten it.
                QCOMPARE(drawn, own);
                // The top-left cell is red over its whole share of the pane.
                const int cell_width = ui.PreImage->width() / c.picture.width();
                // Integer division rounds down, so the checked area stays within the first cell's
                // share. A pane 245 wide with 8 cells would give 30, a little under the exact
                // 30.6.
                const int cell_height = ui.PreImage->height() / c.picture.height();
                QCOMPARE(DrawnColours(ui.PreImage, QRect(0, 0, cell_width, cell_height)),
                         QSet<QRgb>{qRgb(255, 0, 0)});
            } else {
                // Smooth shrinking mixes neighbouring red and blue cells, so neither pure colour
                // may be left.
                QVERIFY(!drawn.intersects(own));
            }
        }
    }

    // A picture whose data was damaged is shown as far as it goes, and the status line says
    // so; a whole one leaves the status line as the click set it.
    void aDamagedPictureSaysSo() {
        test::TempDir folder;
        std::vector<std::uint8_t> cut_archive =
            test::BuildAld({{"WHOLE.PMS", test::MakePms8Picture()},
                            {"SHORT.PMS", test::MakePms8Picture(20)},
                            {"CUT.PMS", test::MakePms8Picture()}});
        const fs::path archive = folder.path() / "DAMAGE.ALD";
        // The archive is first written whole, because the reader has to open it to tell where the
        // last entry's data lies. The reader's block ends before the file is written again in its
        // cut form.
        test::WriteFileBytes(archive, cut_archive);
        {
            const TUnAld whole(archive);
            const ArchiveEntry& last = whole.Entries().back();
            // The file now ends 30 bytes before the end of the last entry's data. With data at
            // 1000 and a size of 300 it would be cut to 1270 bytes, and whatever followed the data
            // goes too.
            cut_archive.resize(static_cast<std::size_t>(last.data_offset + last.data_size - 30));
        }
        test::WriteFileBytes(archive, cut_archive);
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
        struct Case {
            int line;
            QString status; // empty: the click's text stays
        };
        // The two kinds of damage have their own messages. SHORT.PMS lies whole in the archive but
        // its picture data stops early; CUT.PMS runs past the end of the file, and the message
        // about the archive is the one expected.
        const Case cases[] = {
            {0, {}},
            {1, U("画像データが途中で終わっています（残りは黒）")},
            {2, U("データが書庫の終わりで切れています（残りは 0）")},
        };
        for (const Case& c : cases) {
            DoubleClickLine(ui.InnerListBox, c.line);
            // A damaged picture still has its full declared size of 16 x 16; only the missing part
            // of its content differs.
            QCOMPARE(ui.PreImage->pixmap().size(), QSize(16, 16));
            if (c.status.isEmpty()) {
                // The click's name and size.
                QVERIFY2(ui.StatusPnl1->text().startsWith("WHOLE.PMS  ") &&
                             ui.StatusPnl1->text().endsWith(" Byte"),
                         qPrintable(ui.StatusPnl1->text()));
            } else {
                QCOMPARE(ui.StatusPnl1->text(), c.status);
            }
        }
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // A VSP or QNT entry with no plug-in to show it says so on the status line.
    void aPictureWithoutItsPlugInSaysSo() {
        test::TempDir folder;
        MainWindowHarness window;
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        auto& ui = window.ui();
        for (const int line : {5, 7}) {
            DoubleClickLine(ui.InnerListBox, line);
            // The click that begins each double click writes the entry's name and size here, so
            // the second pass cannot succeed on the message left by the first.
            QCOMPARE(ui.StatusPnl1->text(), U("プラグインが見つかりません"));
            QCOMPARE(ui.PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
        }
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // Entries named in lower case are the same kinds: previewed and played.
    void lowerCaseNamesPreview() {
        test::TempDir folder;
        const fs::path archive = folder.path() / "LOW.ALD";
        test::WriteFileBytes(
            archive,
            test::BuildAld({{"ramp48.pms", test::ManifestEntryBytes("archives/FIXA.ALD", 1)},
                            {"start.sco", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)},
                            {"Ramp.Pms", test::ManifestEntryBytes("archives/FIXA.ALD", 1)}}));
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
        DoubleClickLine(ui.InnerListBox, 0);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("ramp48.pms"));
        const QImage ramp = ui.PreImage->pixmap().toImage();
        QVERIFY(ramp.size() != QSize(245, 237));
        DoubleClickLine(ui.InnerListBox, 1);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("start.sco"));
        QVERIFY(ui.ScoMemo->isVisible());
        QCOMPARE(ui.ScoMemo->toPlainText(), ScenarioText(archive, 2));
        QVERIFY(!ui.ScoMemo->toPlainText().isEmpty());
        DoubleClickLine(ui.InnerListBox, 2);
        QCOMPARE(ui.PreImage->pixmap().toImage(), ramp);
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // A picture that cannot be decoded, one that declares far more pixels than its data holds:
    // the box says why in the interface's language, naming the archive and the entry.
    void anUndecodablePictureIsReportedInTheInterfacesLanguage() {
        test::TempDir folder;
        // Sixteen bytes stand against 4000 x 3000 = 12,000,000 declared pixels, so the picture
        // must be refused with a message that gives its size.
        const std::vector<std::uint8_t> stream(16, 0);
        const fs::path path = folder.path() / "BIG.ALD";
        test::WriteFileBytes(path,
                             test::BuildAld({{"BIG.PMS", test::MakePms8(4000, 3000, stream)}}));
        struct Case {
            Language language;
            const char* want; // after the archive's path
        };
        const Case cases[] = {
            {Language::Japanese,
             "\n1 番目のファイル (BIG.PMS): 画像が大きすぎます（4000 × 3000 ピクセル）"},
            {Language::English,
             "\nFile 1 (BIG.PMS): The picture is too large (4000 × 3000 pixels)"},
        };
        for (const Case& c : cases) {
            // The language is chosen before the window is built. Each pass has its own window and
            // so its own list of dialogs, which is why exactly one request is expected both times.
            QVERIFY(UseLanguage(c.language));
            MainWindowHarness window;
            window.form->show();
            window.Open(path);
            window.ui().PreViewBtn->click();
            const QString prefix = c.language == Language::Japanese
                                       ? U("画像を読み込めません: ")
                                       : QString("Cannot read the picture: ");
            QCOMPARE(window.dialogs.Requests().size(), 1);
            QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
            QCOMPARE(window.dialogs.Requests()[0].text, prefix + ToQString(path) + U(c.want));
        }
        // The language is shared by the whole process, and other tests compare against Japanese
        // texts.
        QVERIFY(UseLanguage(Language::Japanese));
    }

    void aPictureThatFailsKeepsThePrevious() {
        test::TempDir folder;
        MainWindowHarness window;
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        auto& ui = window.ui();
        DoubleClickLine(ui.InnerListBox, 0);
        const QImage before = ui.PreImage->pixmap().toImage();
        DoubleClickLine(ui.InnerListBox, 1); // text shown
        // With the text entry in between, the name line and the picture come from different
        // entries, so the checks below can tell which of them a failed load keeps. The memo is the
        // one thing it takes away.
        DoubleClickLine(ui.InnerListBox, 3);
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(window.dialogs.Requests()[0].text, U("ロードに失敗しました"));
        QCOMPARE(ui.PreViewFilePnl->text(), QString("FXMAIN.SCO"));
        QCOMPARE(ui.PreImage->pixmap().toImage(), before);
        QVERIFY(!ui.ScoMemo->isVisible());
        // overrideCursor is null only when every override cursor set has been restored, so a
        // failed load must not leave a busy cursor behind.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A text entry whose data runs past the end of the archive: the error is shown, and so is
    // the memo, over the picture shown before and without the text it held.
    void aTextThatCannotBeReadShowsAnEmptyMemo() {
        test::TempDir folder;
        std::vector<std::uint8_t> bytes = test::BuildAld({
            {"FXMAIN.SCO", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)},
            {"RAMP48.PMS", test::ManifestEntryBytes("archives/FIXA.ALD", 1)},
            {"CUT.SCO", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)},
        });
        // The four bytes, lowest first, make 0x7FFFFFF0, or 2,147,483,632, written 4 bytes into
        // the third entry. That is far beyond the end of this small archive, so reading CUT.SCO
        // must fail while the two entries before it stay readable.
        test::PutBytes(bytes, test::AldEntryOffset(bytes, 3) + 4, {0xF0, 0xFF, 0xFF, 0x7F});
        const fs::path archive = folder.path() / "CUT.ALD";
        test::WriteFileBytes(archive, bytes);
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
        // This fills the memo, so that finding it empty at the end shows it was cleared. The
        // picture shown next hides the memo, so its being visible at the end is a change as well.
        DoubleClickLine(ui.InnerListBox, 0);
        QVERIFY(!ui.ScoMemo->toPlainText().isEmpty());
        DoubleClickLine(ui.InnerListBox, 1);
        QVERIFY(!ui.ScoMemo->isVisible());
        QVERIFY(window.dialogs.Requests().isEmpty());

        DoubleClickLine(ui.InnerListBox, 2);
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
        QVERIFY2(window.dialogs.Requests()[0].text.contains("CUT.SCO"),
                 qPrintable(window.dialogs.Requests()[0].text));
        QVERIFY(ui.ScoMemo->isVisible());
        QCOMPARE(ui.ScoMemo->toPlainText(), QString());
        // The name line still names the picture, because the failed text entry does not put its
        // own name there.
        QCOMPARE(ui.PreViewFilePnl->text(), QString("RAMP48.PMS"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void steppingAtBothEnds() {
        test::TempDir folder;
        MainWindowHarness window;
        window.form->show();
        window.Open(MixedArchive(folder.path()));
        auto& ui = window.ui();
        QListWidget* list = ui.InnerListBox;
        const int last = list->count() - 1;
        struct Case {
            const char* name;
            int from;
            QToolButton* button;
            int to;
            const char* shown;
            const char* status = "kept";
        };
        // The cases share one window and their order matters. The last one shows nothing new, so
        // its name line still holds FXMAIN.SCO from the case before it. At either end the button
        // stays on the line and tries to preview it again.
        const Case cases[] = {
            {"previous at the first line", 0, ui.PreviewForwardBtn, 0, "RAMP48.PMS"},
            {"next", 0, ui.PreviewNextBtn, 1, "FXMAIN.SCO"},
            {"previous", 2, ui.PreviewForwardBtn, 1, "FXMAIN.SCO"},
            // The last line is a QNT entry, with no plug-in here to show it.
            {"next at the last line", last, ui.PreviewNextBtn, last, "FXMAIN.SCO",
             "プラグインが見つかりません"},
        };
        for (const Case& c : cases) {
            window.SelectLines({5, c.from});
            ui.StatusPnl1->setText("kept");
            c.button->click();
            QVERIFY2(list->currentRow() == c.to, c.name);
            QVERIFY2(list->item(c.to)->isSelected(), c.name);
            // At the ends the line stepped from is also the line stepped to and has to stay
            // selected; otherwise the step must deselect it.
            QVERIFY2(c.from == c.to || !list->item(c.from)->isSelected(), c.name);
            // Other selected lines stay selected; the click's status line is not touched.
            QVERIFY2(list->item(5)->isSelected(), c.name);
            QVERIFY2(ui.StatusPnl1->text() == U(c.status), c.name);
            QVERIFY2(ui.PreViewFilePnl->text() == c.shown, c.name);
        }
    }

    void aSoundPlaysWithTheStartPicture() {
        test::TempDir folder;
        const fs::path archive = MixedArchive(folder.path());
        const fs::path audio = test::UseDiskAudioFile(folder.path());
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
        // A picture is shown first, so the start picture checked below must have been put back by
        // playing the sound and not merely left in place.
        DoubleClickLine(ui.InnerListBox, 0);
        DoubleClickLine(ui.InnerListBox, 4);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("BEEP.WAV"));
        QCOMPARE(ui.PreImage->pixmap().toImage(), AboutPicture().toImage());
        const auto played = test::ReadFileBytes(audio);
        QVERIFY(test::PlayedInFull(played, std::vector<std::uint8_t>(2000, 200)));
    }

    void nameLineOpensTheVersionDialog() {
        TAboutBox about;
        // The window reaches the dialog through this global pointer, which here points to a local
        // object. It is cleared before that object goes out of scope.
        AboutBox = &about;
        MainWindowHarness window;
        window.form->show();
        // A marker text, so that the version read later must have been written when the dialog was
        // opened.
        about.Controls().VersionLbl->setText("old");
        QString shown;
        bool modal = false;
        // The click below does not return while the modal dialog is open, so the timer is queued
        // beforehand and runs inside the dialog's own event loop. It must press OK, or the test
        // would hang. Capturing locals by reference works because the dialog closes before they go
        // away.
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget() == &about;
            shown = about.Controls().VersionLbl->text();
            about.Controls().OKButton->click();
        });
        QTest::mouseClick(window.ui().PreViewFilePnl, Qt::LeftButton);
        // The pointer is cleared before the checks, since a failed QVERIFY leaves the function at
        // once. The checks also stand outside the lambda, where a failure would only have left the
        // lambda.
        AboutBox = nullptr;
        QVERIFY(modal);
        QCOMPARE(shown, QString("Ver.1.50"));
        QCOMPARE(window.ui().PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
    }
};

} // namespace tessaly

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after
// it; without that its meta-object code would be missing at link time.
TESSALY_GUI_TEST_MAIN(tessaly::MainPreviewTest)
#include "MainWindowPreview_test.moc"
