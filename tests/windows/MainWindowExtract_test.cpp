#include "archive/ArchiveReader.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/RawNames.h"
#include "ui_MainWindow.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/RawPaths.h"
#include "windows/MainWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::MainWindowHarness;
using test::ToQString;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

fs::path Fixa() {
    return test::FixturePath("archives/FIXA.ALD");
}

// File name -> bytes of everything in a folder.
std::map<std::string, std::vector<std::uint8_t>> Contents(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        contents[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
    }
    return contents;
}

QString OverwriteQuestionText(const fs::path& path) {
    return ToQString(path) + U("\nはすでに存在します。上書きしますか？");
}

} // namespace

class MainExtractTest : public QObject {
    Q_OBJECT

private slots:
    void init() { test::WriteSusieFolder({}); }

    void selectedLinesInListOrderWithTheirSteps() {
        test::TempDir out;
        // Existing outputs make each entry ask first, so the questions tell the order.
        for (const char* name : {"ODD33.BMP", "BLOCK40.VSP", "ANIM3.BMP"}) {
            test::WriteFileBytes(out.path() / name, {0});
        }
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        window.SelectLines({9, 1, 4});
        QList<int> steps;
        connect(window.ui().ProgressBar, &QProgressBar::valueChanged, this,
                [&](int value) { steps << value; });
        window.ui().UnAldBtn->click();

        const auto& asked = window.dialogs.Requests();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].text, OverwriteQuestionText(out.path() / "ODD33.BMP"));
        QCOMPARE(asked[1].text, OverwriteQuestionText(out.path() / "BLOCK40.VSP"));
        QCOMPARE(asked[2].text, OverwriteQuestionText(out.path() / "ANIM3.BMP"));
        QCOMPARE(asked[0].kind, MessageKind::Information);
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(window.ui().ProgressBar->maximum(), 3);
        QCOMPARE(steps, (QList<int>{1, 2, 3, 0}));
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
        QCOMPARE(Archive->Index(), 10);
        QVERIFY(window.form->isEnabled());
        QCOMPARE(window.ui().InnerListBox->selectedItems().size(), 3);
        // Yes was the default answer: every file was replaced.
        QVERIFY(test::ReadFileBytes(out.path() / "ANIM3.BMP").size() > 1);
    }

    void noSelectionOnlyReportsTheEnd() {
        test::TempDir out;
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        window.ui().InnerListBox->clearSelection();
        window.ui().StatusPnl1->setText("before");
        window.form->UnAldBtnClick();
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
        QVERIFY(window.dialogs.Requests().isEmpty());
        QVERIFY(fs::is_empty(out.path()));
    }

    void outputFolderPrefix() {
        MainWindowHarness window;
        struct Case {
            QString label;
            QString folder;
            QString output_file;
        };
        const Case cases[] = {
            {"/", "/", "/CG01.BMP"},
            {"/work/out", "/work/out", "/work/out/CG01.BMP"},
            {"/work/out/", "/work/out", "/work/out/CG01.BMP"},
        };
        for (const Case& c : cases) {
            window.form->SetOutputFolder(c.label);
            QCOMPARE(window.ui().OutputFolderLbl->text(), c.label);
            const QString folder = window.form->GetOutputFolder();
            QCOMPARE(folder, c.folder);
            QCOMPARE(ToQString(fs::path(folder.toStdString()) / "CG01.BMP"), c.output_file);
        }
    }

    void missingOutputFolderIsReported() {
        fs::path gone;
        {
            test::TempDir out;
            gone = out.path() / "deleted";
        }
        MainWindowHarness window({}, ToQString(gone));
        window.Open(Fixa());
        window.SelectLines({0, 1});
        window.form->UnAldBtnClick();
        QCOMPARE(window.dialogs.Requests().size(), 1);
        QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(window.dialogs.Requests()[0].text, ToQString(gone) + U("\nは存在しません"));
        QVERIFY(!fs::exists(gone));
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
        QVERIFY(window.form->isEnabled());
    }

    void overwriteAnswers() {
        struct Case {
            const char* name;
            QMessageBox::StandardButton answer;
            bool replaced;
        };
        const Case cases[] = {
            {"yes", QMessageBox::Yes, true},
            {"no", QMessageBox::No, false},
            {"cancel", QMessageBox::Cancel, false},
        };
        for (const Case& c : cases) {
            test::TempDir out;
            test::WriteFileBytes(out.path() / "RAMP48.BMP", {7, 7});
            MainWindowHarness window({}, ToQString(out.path()));
            window.Open(Fixa());
            window.SelectLines({0, 1});
            window.dialogs.Answer(c.answer);
            window.form->UnAldBtnClick();
            QVERIFY2(window.dialogs.Requests().size() == 1, c.name);
            const bool replaced =
                test::ReadFileBytes(out.path() / "RAMP48.BMP") != std::vector<std::uint8_t>{7, 7};
            QVERIFY2(replaced == c.replaced, c.name);
            // Cancel skips only its own entry.
            QVERIFY2(fs::exists(out.path() / "ODD33.BMP"), c.name);
        }
    }

    void outputsEqualTheCores() {
        struct Case {
            const char* name;
            bool convert;
        };
        for (const Case& c : {Case{"converted", true}, Case{"raw", false}}) {
            test::TempDir by_window, by_core;
            MainWindowHarness window({}, ToQString(by_window.path()));
            window.Open(Fixa());
            window.ui().PmsToBmpCheckBox->setChecked(c.convert);
            window.ui().ScoToTxtCheckBox->setChecked(c.convert);
            window.ui().InnerListBox->selectAll();
            window.form->UnAldBtnClick();
            QVERIFY2(window.dialogs.Requests().isEmpty(), c.name);

            TUnAld core(Fixa());
            for (std::int32_t k = 1; k <= core.Count(); ++k) {
                core.ExtractEntry(k, by_core.path(),
                                  {.pms_to_bmp = c.convert, .sco_to_txt = c.convert});
            }
            const auto want = Contents(by_core.path());
            QVERIFY2(want.size() >= 16, c.name);
            QVERIFY2(Contents(by_window.path()) == want, c.name);
            QVERIFY2(want.count("ODD33.BMP") == (c.convert ? 1u : 0u), c.name);
        }
    }

    void vspChoiceNeedsThePlugin() {
        struct Case {
            const char* name;
            bool plugin;
            const char* written;
        };
        const Case cases[] = {
            {"no plug-in: unchanged", false, "BLOCK40.VSP"},
            {"plug-in: converted", true, "BLOCK40.BMP"},
        };
        for (const Case& c : cases) {
            test::WriteSusieFolder(c.plugin ? ToQString(test::BinDir()) : QString());
            test::TempDir out;
            MainWindowHarness window({}, ToQString(out.path()));
            QVERIFY2(PluginInfo.VspPlugin.empty() == !c.plugin, c.name);
            window.Open(Fixa());
            // Ticked by hand even where the box is disabled.
            window.ui().VspToBmpCheckBox->setChecked(true);
            window.SelectLines({4});
            window.form->UnAldBtnClick();
            const auto written = Contents(out.path());
            QVERIFY2(written.size() == 1 && written.count(c.written) == 1, c.name);
        }
    }

    // The VSP box converts QNT entries too, each kind through its own plug-in only: a QNT with
    // alpha becomes a 32-bit BMP that keeps it.
    void vspBoxConvertsEachKindThroughItsOwnPlugin() {
        test::TempDir folder;
        const fs::path archive = folder.path() / "KINDS.ALD";
        test::WriteFileBytes(
            archive,
            test::BuildAld({{"BLOCK40.VSP", test::ManifestEntryBytes("archives/FIXA.ALD", 5)},
                            {"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                            {"BAND.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2)}}));
        struct Case {
            const char* name;
            std::initializer_list<const char*> plugins;
            bool ticked;
            std::vector<std::string> want;
        };
        const Case cases[] = {
            {"no plug-in", {}, true, {"BAND.QNT", "BLOCK40.VSP", "GLOW.QNT"}},
            {"only the QNT plug-in", {"ifqnt.spi"}, true, {"BAND.BMP", "BLOCK40.VSP", "GLOW.BMP"}},
            {"only the VSP plug-in", {"ifvsp.spi"}, true, {"BAND.QNT", "BLOCK40.BMP", "GLOW.QNT"}},
            {"both", {"ifvsp.spi", "ifqnt.spi"}, true, {"BAND.BMP", "BLOCK40.BMP", "GLOW.BMP"}},
            {"both, not ticked",
             {"ifvsp.spi", "ifqnt.spi"},
             false,
             {"BAND.QNT", "BLOCK40.VSP", "GLOW.QNT"}},
        };
        for (const Case& c : cases) {
            const test::SusieFolderWith susie(c.plugins);
            test::TempDir out;
            MainWindowHarness window({}, ToQString(out.path()));
            window.Open(archive);
            // Ticked by hand even where the box is disabled.
            window.ui().VspToBmpCheckBox->setChecked(c.ticked);
            window.SelectLines({0, 1, 2});
            window.form->UnAldBtnClick();
            std::vector<std::string> written;
            for (const auto& [name, bytes] : Contents(out.path())) {
                written.push_back(name);
            }
            QVERIFY2(written == c.want, c.name);
            if (fs::exists(out.path() / "GLOW.BMP")) {
                const auto bmp = test::ReadFileBytes(out.path() / "GLOW.BMP");
                QVERIFY2(bmp[28] == 32, c.name);
                const test::RgbaImage got = test::LoadImageRgba(out.path() / "GLOW.BMP");
                QVERIFY2(got.file_channels == 4, c.name);
                QVERIFY2(got.rgba == test::LoadPngRgba(
                                         test::FixturePath("reference/png/FIXQA_ALD/001_GLOW.png"))
                                         .rgba,
                         c.name);
            }
        }
    }

    void aWriteErrorEndsTheRun() {
        test::TempDir out;
        // A folder where the second file should go: replacing it fails.
        fs::create_directory(out.path() / "ODD33.BMP");
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        window.SelectLines({0, 1, 6});
        window.ui().UnAldBtn->click();
        const auto& shown = window.dialogs.Requests();
        QCOMPARE(shown.size(), 2); // the overwrite question, then the error
        QCOMPARE(shown[1].kind, MessageKind::Error);
        QVERIFY2(shown[1].text.contains("ODD33.BMP"), qPrintable(shown[1].text));
        QVERIFY(fs::exists(out.path() / "RAMP48.BMP"));
        QVERIFY(!fs::exists(out.path() / "GRID160.BMP"));
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
        QCOMPARE(window.ui().ProgressBar->value(), 0);
        QVERIFY(window.form->isEnabled());
    }

    // One click never replaces a file it wrote, nor the archive it reads, and asks about
    // neither: the archive is in the output folder and holds an entry of its own name and two
    // entries of one name.
    void aClickKeepsWhatItWroteAndTheArchive() {
        test::TempDir dir;
        const fs::path archive = dir.path() / "GAME.ALD";
        const auto bytes = [](const char* text) {
            return std::vector<std::uint8_t>(text, text + std::strlen(text));
        };
        const std::vector<std::uint8_t> image = test::BuildAld({{"A.TXT", bytes("first")},
                                                                {"A.TXT", bytes("second")},
                                                                {"GAME.ALD", bytes("nested")},
                                                                {"B.TXT", bytes("b")}});
        test::WriteFileBytes(archive, image);
        MainWindowHarness window({}, ToQString(dir.path()));
        window.Open(archive);
        window.ui().InnerListBox->selectAll();
        window.dialogs.Answer(QMessageBox::Yes);
        window.form->UnAldBtnClick();
        QVERIFY(window.dialogs.Requests().isEmpty());
        QVERIFY(test::ReadFileBytes(dir.path() / "A.TXT") == bytes("first"));
        QVERIFY(test::ReadFileBytes(archive) == image);
        QVERIFY(test::ReadFileBytes(dir.path() / "B.TXT") == bytes("b"));
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
    }

    void changingTheOutputFolder() {
        test::TempDir start;
        fs::create_directory(start.path() / "chosen");
        MainWindowHarness window({}, ToQString(start.path()));
        QCOMPARE(window.form->BrowseDialog->Caption(), U("アウトプットフォルダ選択"));
        struct Case {
            bool confirm;
            QString want;
        };
        const Case cases[] = {
            {false, ToQString(start.path())},
            {true, ToQString(start.path() / "chosen")},
        };
        for (const Case& c : cases) {
            QString started_at;
            QTimer::singleShot(0, [&] {
                TBrowseDialog& dialog = *window.form->BrowseDialog;
                if (dialog.Window() == nullptr) {
                    return;
                }
                started_at = dialog.Directory();
                dialog.SelectFolder(ToQString(start.path() / "chosen"));
                if (c.confirm) {
                    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
                } else {
                    dialog.Window()->reject();
                }
            });
            window.ui().ReferToFolderBtn->click();
            QCOMPARE(started_at, ToQString(start.path()));
            QCOMPARE(window.ui().OutputFolderLbl->text(), c.want);
        }
    }

    // An output folder whose name is no UTF-8, chosen in the browse dialog, is shown as text
    // and written into by its bytes.
    void extractsIntoARawNamedOutputFolder() {
        test::TempDir out;
        const QByteArray chosen = JoinRawPath(test::RawOf(out.path()), test::Sjis("出力"));
        QVERIFY(test::MakeRawFolder(chosen));
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        QTimer::singleShot(0, [&] {
            TBrowseDialog& dialog = *window.form->BrowseDialog;
            if (dialog.Window() != nullptr) {
                dialog.SelectRawFolder(chosen);
                dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
            }
        });
        window.ui().ReferToFolderBtn->click();
        QCOMPARE(window.ui().OutputFolderLbl->text(), ToQString(out.path()) + U("/出力"));
        QCOMPARE(window.form->OutputPath(), FsPathOf(chosen));

        window.SelectLines({1});
        window.form->UnAldBtnClick();
        QVERIFY(window.dialogs.Requests().isEmpty());
        const auto written = Contents(FsPathOf(chosen));
        QCOMPARE(written.size(), std::size_t{1});
        QCOMPARE(written.begin()->first, std::string("ODD33.BMP"));

        // The dialog starts there again, by the same bytes.
        QByteArray started_at;
        QTimer::singleShot(0, [&] {
            TBrowseDialog& dialog = *window.form->BrowseDialog;
            if (dialog.Window() != nullptr) {
                started_at = dialog.RawDirectory();
                dialog.Window()->reject();
            }
        });
        window.ui().ReferToFolderBtn->click();
        QCOMPARE(started_at, chosen);
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::MainExtractTest)
#include "MainWindowExtract_test.moc"
