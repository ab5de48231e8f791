#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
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

void ClickLine(QListWidget* list, int line) {
    const QRect rect = list->visualItemRect(list->item(line));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void DoubleClickLine(QListWidget* list, int line) {
    ClickLine(list, line);
    const QRect rect = list->visualItemRect(list->item(line));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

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

class MainPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { test::WriteSusieFolder({}); }

    void anEmptyListDoesNothingVisible() {
        MainWindowHarness window;
        auto& ui = window.ui();
        window.form->show();
        const qint64 picture = ui.PreImage->pixmap().cacheKey();
        ui.StatusPnl1->setText("status");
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
        QCOMPARE(ui.InnerListBox->currentRow(), 0);
        QVERIFY(ui.InnerListBox->selectedItems().isEmpty());
    }

    void clickReportsNameAndSize() {
        test::TempDir folder;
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
            std::initializer_list<const char*> plugins;
            bool enabled;
        };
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
        const auto reference = [](const char* name) {
            return QImage(
                       ToQString(test::FixturePath(std::string("reference/png/FIXQA_ALD/") + name)))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        {
            const test::SusieFolderWith susie({"ifqnt.spi"});
            MainWindowHarness window;
            window.form->show();
            window.Open(archive);
            auto& ui = window.ui();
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

        ui.InnerListBox->setCurrentRow(2);
        ui.PreViewBtn->click();
        QCOMPARE(ui.PreViewFilePnl->text(), QString("ODD33.PMS"));
        QVERIFY(!ui.ScoMemo->isVisible());
        QVERIFY(ui.PreImage->pixmap().toImage() != first);
        QVERIFY(window.dialogs.Requests().isEmpty());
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
        DoubleClickLine(ui.InnerListBox, 3);
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(window.dialogs.Requests()[0].text, U("ロードに失敗しました"));
        QCOMPARE(ui.PreViewFilePnl->text(), QString("FXMAIN.SCO"));
        QCOMPARE(ui.PreImage->pixmap().toImage(), before);
        QVERIFY(!ui.ScoMemo->isVisible());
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
        test::PutBytes(bytes, test::AldEntryOffset(bytes, 3) + 4, {0xF0, 0xFF, 0xFF, 0x7F});
        const fs::path archive = folder.path() / "CUT.ALD";
        test::WriteFileBytes(archive, bytes);
        MainWindowHarness window;
        window.form->show();
        window.Open(archive);
        auto& ui = window.ui();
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
        };
        const Case cases[] = {
            {"previous at the first line", 0, ui.PreviewForwardBtn, 0, "RAMP48.PMS"},
            {"next", 0, ui.PreviewNextBtn, 1, "FXMAIN.SCO"},
            {"previous", 2, ui.PreviewForwardBtn, 1, "FXMAIN.SCO"},
            {"next at the last line", last, ui.PreviewNextBtn, last, "FXMAIN.SCO"},
        };
        for (const Case& c : cases) {
            window.SelectLines({5, c.from});
            ui.StatusPnl1->setText("kept");
            c.button->click();
            QVERIFY2(list->currentRow() == c.to, c.name);
            QVERIFY2(list->item(c.to)->isSelected(), c.name);
            QVERIFY2(c.from == c.to || !list->item(c.from)->isSelected(), c.name);
            // Other selected lines stay selected; the click's status line is not touched.
            QVERIFY2(list->item(5)->isSelected(), c.name);
            QVERIFY2(ui.StatusPnl1->text() == "kept", c.name);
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
        DoubleClickLine(ui.InnerListBox, 0);
        DoubleClickLine(ui.InnerListBox, 4);
        QCOMPARE(ui.PreViewFilePnl->text(), QString("BEEP.WAV"));
        QCOMPARE(ui.PreImage->pixmap().toImage(), AboutPicture().toImage());
        const auto played = test::ReadFileBytes(audio);
        QVERIFY(test::PlayedInFull(played, std::vector<std::uint8_t>(2000, 200)));
    }

    void nameLineOpensTheVersionDialog() {
        TAboutBox about;
        AboutBox = &about;
        MainWindowHarness window;
        window.form->show();
        about.Controls().VersionLbl->setText("old");
        QString shown;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget() == &about;
            shown = about.Controls().VersionLbl->text();
            about.Controls().OKButton->click();
        });
        QTest::mouseClick(window.ui().PreViewFilePnl, Qt::LeftButton);
        AboutBox = nullptr;
        QVERIFY(modal);
        QCOMPARE(shown, QString("Ver.1.50"));
        QCOMPARE(window.ui().PreViewFilePnl->text(), U("Tessaly Ver.1.50"));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::MainPreviewTest)
#include "MainWindowPreview_test.moc"
