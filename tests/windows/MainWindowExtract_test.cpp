/*
 * Drives extraction in the main window from selected list lines to files on disk, and checks the
 * files, the questions, the progress bar and the status line. A typical test opens an archive over
 * a temporary output folder, selects lines and starts the run, with dialogs answered from a queue
 * and recorded. A run finishes before the click returns, so input during it has to come from a
 * dialog callback or a timer set up beforehand. Archive, PluginInfo and MainForm are globals
 * shared with the windows. Where contents matter, the core reader's own output or known bytes
 * serve as reference.
 */
#include "archive/ArchiveReader.h"
#include "base/ScopeGuard.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/RawNames.h"
#include "ui_AnimationWindow.h"
#include "ui_MainWindow.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/RawPaths.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::MainWindowHarness;
using test::ToQString;

// The literals are UTF-8 and hold Japanese, so they are decoded explicitly wherever a text of the
// window is compared.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

fs::path Fixa() {
    return test::FixturePath("archives/FIXA.ALD");
}

// File name -> bytes of everything in a folder.
std::map<std::string, std::vector<std::uint8_t>> Contents(const fs::path& folder) {
    // A map sorts by name, so two folders compare equal whatever order the file system lists them
    // in. Tests that compare name lists rely on that sorted order too.
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        contents[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
    }
    return contents;
}

// The full path, a line break, then the Japanese question. The path has to match what the window
// builds from its output folder, so callers pass the complete output path.
QString OverwriteQuestionText(const fs::path& path) {
    return ToQString(path) + U("\nはすでに存在します。上書きしますか？");
}

} // namespace

class MainExtractTest : public QObject {
    Q_OBJECT

private slots:
    // Qt calls this before each test function. It resets the plug-in folder, so a test that sets
    // one does not change what the next test can convert.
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
        // Connected after the archive is open, so that the list holds just the steps of the run.
        connect(window.ui().ProgressBar, &QProgressBar::valueChanged, this,
                [&](int value) { steps << value; });
        // The whole run, questions included, happens inside this call, so the results can be read
        // right after it.
        window.ui().UnAldBtn->click();

        const auto& asked = window.dialogs.Requests();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].text, OverwriteQuestionText(out.path() / "ODD33.BMP"));
        QCOMPARE(asked[1].text, OverwriteQuestionText(out.path() / "BLOCK40.VSP"));
        QCOMPARE(asked[2].text, OverwriteQuestionText(out.path() / "ANIM3.BMP"));
        QCOMPARE(asked[0].kind, MessageKind::Information);
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                                       QMessageBox::YesToAll | QMessageBox::NoToAll);
        QCOMPARE(asked[0].default_button, QMessageBox::Yes);
        QCOMPARE(window.ui().ProgressBar->maximum(), 3);
        // One step for each of the three entries, then 0 when the bar is reset. The signal fires
        // on a change of value, so a repeated value would not show up here.
        QCOMPARE(steps, (QList<int>{1, 2, 3, 0}));
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了 書込3"));
        QCOMPARE(Archive->Index(), 10);
        QVERIFY(window.form->isEnabled());
        QCOMPARE(window.ui().InnerListBox->selectedItems().size(), 3);
        // Yes was the default answer: every file was replaced.
        QVERIFY(test::ReadFileBytes(out.path() / "ANIM3.BMP").size() > 1);
    }

    // An empty selection is no error: there is no question, no file and no count in the status
    // line.
    void noSelectionOnlyReportsTheEnd() {
        test::TempDir out;
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        window.ui().InnerListBox->clearSelection();
        // A marker text, so that the check below proves the run rewrote the status line.
        window.ui().StatusPnl1->setText("before");
        window.form->UnAldBtnClick();
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了"));
        QVERIFY(window.dialogs.Requests().isEmpty());
        QVERIFY(fs::is_empty(out.path()));
    }

    // The label keeps the text as it was given, while GetOutputFolder drops a trailing slash. The
    // root is the exception: stripping "/" would leave an empty folder, and the output would turn
    // into the relative path CG01.BMP.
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
            // Joining adds a separator where one is needed, so "/" gives /CG01.BMP and "/work/out"
            // gives /work/out/CG01.BMP, without a doubled slash.
            QCOMPARE(ToQString(fs::path(folder.toStdString()) / "CG01.BMP"), c.output_file);
        }
    }

    void missingOutputFolderIsReported() {
        fs::path gone;
        {
            test::TempDir out;
            // This subfolder is never created, so the path names a folder that does not exist.
            gone = out.path() / "deleted";
        }
        MainWindowHarness window({}, ToQString(gone));
        window.Open(Fixa());
        window.SelectLines({0, 1});
        window.form->UnAldBtnClick();
        // Two lines are selected but one message appears: the missing folder is reported for the
        // run, not once for each entry. The folder is not created either, and the status line has
        // no counts.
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
            // Two bytes that no real BMP consists of, so a later comparison tells whether the file
            // was replaced.
            test::WriteFileBytes(out.path() / "RAMP48.BMP", {7, 7});
            MainWindowHarness window({}, ToQString(out.path()));
            window.Open(Fixa());
            // RAMP48 exists already and ODD33 does not, which gives one question and one entry
            // that needs none.
            window.SelectLines({0, 1});
            window.dialogs.Answer(c.answer);
            window.form->UnAldBtnClick();
            QVERIFY2(window.dialogs.Requests().size() == 1, c.name);
            // Compares the contents and not the mere presence of the file, since it exists under
            // each of the three answers.
            const bool replaced =
                test::ReadFileBytes(out.path() / "RAMP48.BMP") != std::vector<std::uint8_t>{7, 7};
            QVERIFY2(replaced == c.replaced, c.name);
            // Cancel skips only its own entry.
            QVERIFY2(fs::exists(out.path() / "ODD33.BMP"), c.name);
        }
    }

    // Extracts the whole archive twice, through the window and through the core with the same
    // options, and compares names and bytes of the two folders.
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
            // Without plug-ins two pictures cannot be converted: the end names them.
            if (c.convert) {
                // A picture that cannot be converted does not end the run. The failures are
                // gathered into one box at the end, which names the first of them.
                QVERIFY2(window.dialogs.Requests().size() == 1, c.name);
                QCOMPARE(window.dialogs.Requests()[0].kind, MessageKind::Error);
                QCOMPARE(window.dialogs.Requests()[0].text,
                         U("2 個のファイルを展開できませんでした。\n最初の失敗: HUE24.PMS: "
                           "画像を変換できません"));
                QVERIFY(window.ui().StatusPnl1->text().endsWith(U(" 失敗2")));
            } else {
                QVERIFY2(window.dialogs.Requests().isEmpty(), c.name);
                QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了 書込18"));
            }

            TUnAld core(Fixa());
            // Entry numbers start at 1 and include Count(). There is no catch here, so the two
            // entries that cannot be converted must come back without an exception.
            for (std::int32_t k = 1; k <= core.Count(); ++k) {
                core.ExtractEntry(k, by_core.path(),
                                  {.pms_to_bmp = c.convert, .sco_to_txt = c.convert});
            }
            const auto want = Contents(by_core.path());
            // Guards against two empty folders passing as equal. The raw run writes 18 files, and
            // losing the two failed conversions leaves 16.
            QVERIFY2(want.size() >= 16, c.name);
            QVERIFY2(Contents(by_window.path()) == want, c.name);
            // The BMP must exist after the converting run and be absent after the raw one. This
            // catches an option that both sides ignore, which the comparison above would miss.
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
            // Done before the window is built, because the check that follows expects PluginInfo
            // to be filled in by then.
            test::WriteSusieFolder(c.plugin ? ToQString(test::BinDir()) : QString());
            test::TempDir out;
            MainWindowHarness window({}, ToQString(out.path()));
            // Confirms the setup: VspPlugin is empty in the row without a plug-in and set in the
            // other. Otherwise the row would test the wrong situation.
            QVERIFY2(PluginInfo.VspPlugin.empty() == !c.plugin, c.name);
            window.Open(Fixa());
            // Ticked by hand even where the box is disabled.
            window.ui().VspToBmpCheckBox->setChecked(true);
            window.SelectLines({4});
            window.form->UnAldBtnClick();
            const auto written = Contents(out.path());
            // Exactly one file may appear: the converted picture replaces the raw one and is not
            // written beside it.
            QVERIFY2(written.size() == 1 && written.count(c.written) == 1, c.name);
        }
    }

    // The VSP box converts QNT entries too, each kind through its own plug-in only: a QNT with
    // alpha becomes a 32-bit BMP that keeps it.
    void vspBoxConvertsEachKindThroughItsOwnPlugin() {
        test::TempDir folder;
        const fs::path archive = folder.path() / "KINDS.ALD";
        // Puts one VSP and two QNT entries into one archive, so a single run shows which kinds
        // were converted. The bytes are copied from the fixture archives by entry number, counted
        // from 1.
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
        // The wanted names are in alphabetical order because they are compared with the keys of a
        // map; the archive itself lists BLOCK40, GLOW, BAND. Keep that order when adding a row.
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
            // Lives to the end of the loop body and is declared before the window, so it outlasts
            // it.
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
            // GLOW.BMP exists just in the rows where the QNT plug-in is present and the box is
            // ticked; the other rows have no picture to inspect.
            if (fs::exists(out.path() / "GLOW.BMP")) {
                const auto bmp = test::ReadFileBytes(out.path() / "GLOW.BMP");
                // The bit count of a BMP sits at offset 28: 14 bytes of file header, then 14 bytes
                // into the info header. 32 fits in its low byte.
                QVERIFY2(bmp[28] == 32, c.name);
                const test::RgbaImage got = test::LoadImageRgba(out.path() / "GLOW.BMP");
                // Four channels in the file itself, so the alpha compared below was stored and not
                // filled in by the loader.
                QVERIFY2(got.file_channels == 4, c.name);
                QVERIFY2(got.rgba == test::LoadPngRgba(
                                         test::FixturePath("reference/png/FIXQA_ALD/001_GLOW.png"))
                                         .rgba,
                         c.name);
            }
        }
    }

    // A failed write ends the run, unlike a picture that cannot be converted, after which the
    // other entries still follow.
    void aWriteErrorEndsTheRun() {
        test::TempDir out;
        // A folder where the second file should go: replacing it fails.
        fs::create_directory(out.path() / "ODD33.BMP");
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(Fixa());
        // The failing entry is the middle one: RAMP48 before it must be written, and GRID160 after
        // it must not be tried.
        window.SelectLines({0, 1, 6});
        window.ui().UnAldBtn->click();
        const auto& shown = window.dialogs.Requests();
        QCOMPARE(shown.size(), 2); // the overwrite question, then the error
        QCOMPARE(shown[1].kind, MessageKind::Error);
        QVERIFY2(
            shown[1].text.startsWith(U("1 個のファイルを展開できませんでした。\n最初の失敗: ") +
                                     ToQString(out.path() / "ODD33.BMP")),
            qPrintable(shown[1].text));
        QVERIFY(fs::exists(out.path() / "RAMP48.BMP"));
        QVERIFY(!fs::exists(out.path() / "GRID160.BMP"));
        // The third entry is in neither count, because the run never reached it.
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了 書込1 失敗1"));
        // The bar is reset and the window enabled again after a failure too, so another run can be
        // started.
        QCOMPARE(window.ui().ProgressBar->value(), 0);
        QVERIFY(window.form->isEnabled());
    }

    // One click never replaces a file it wrote, nor the archive it reads, and asks about
    // neither: the archive is in the output folder and holds an entry of its own name and two
    // entries of one name.
    void aClickKeepsWhatItWroteAndTheArchive() {
        test::TempDir dir;
        const fs::path archive = dir.path() / "GAME.ALD";
        // Takes the characters without the closing zero byte, so an entry holds just the text.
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
        // Queues a Yes that should stay unused. If a question did come up, this answer would let
        // the file be replaced and the checks of the contents would fail as well.
        window.dialogs.Answer(QMessageBox::Yes);
        window.form->UnAldBtnClick();
        QVERIFY(window.dialogs.Requests().isEmpty());
        QVERIFY(test::ReadFileBytes(dir.path() / "A.TXT") == bytes("first"));
        // The third entry is called GAME.ALD like the opened archive, so writing it would
        // overwrite the file being read.
        QVERIFY(test::ReadFileBytes(archive) == image);
        QVERIFY(test::ReadFileBytes(dir.path() / "B.TXT") == bytes("b"));
        // The second A.TXT and the archive itself are skipped.
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了 書込2 省略2"));
    }

    // "Yes to all" and "No to all" answer the rest of the click's questions; the next click asks
    // again.
    void answersForAllAnswerTheRestOfTheRun() {
        // The number of questions and the fate of the three files together show from which
        // question on an answer for all takes effect.
        struct Case {
            const char* name;
            QList<QMessageBox::StandardButton> answers;
            int asked;
            std::vector<bool> replaced; // RAMP48.BMP, ODD33.BMP, ANIM3.BMP
            QString status;
        };
        const Case cases[] = {
            {"yes to all at once",
             {QMessageBox::YesToAll},
             1,
             {true, true, true},
             U("展開終了 書込3")},
            {"no to all at once",
             {QMessageBox::NoToAll},
             1,
             {false, false, false},
             U("展開終了 書込0 省略3")},
            {"no, then yes to all",
             {QMessageBox::No, QMessageBox::YesToAll},
             2,
             {false, true, true},
             U("展開終了 書込2 省略1")},
            {"yes, then no to all",
             {QMessageBox::Yes, QMessageBox::NoToAll},
             2,
             {true, false, false},
             U("展開終了 書込1 省略2")},
        };
        const char* names[] = {"RAMP48.BMP", "ODD33.BMP", "ANIM3.BMP"};
        for (const Case& c : cases) {
            test::TempDir out;
            for (const char* name : names) {
                test::WriteFileBytes(out.path() / name, {7});
            }
            MainWindowHarness window({}, ToQString(out.path()));
            window.Open(Fixa());
            window.SelectLines({0, 1, 9});
            // Answers are used in the order queued. In the row "no, then yes to all" RAMP48 uses
            // up No, ODD33 gets YesToAll and ANIM3 follows without a question.
            for (QMessageBox::StandardButton answer : c.answers) {
                window.dialogs.Answer(answer);
            }
            window.form->UnAldBtnClick();
            QVERIFY2(window.dialogs.Requests().size() == c.asked, c.name);
            for (std::size_t i = 0; i < 3; ++i) {
                const bool replaced =
                    test::ReadFileBytes(out.path() / names[i]) != std::vector<std::uint8_t>{7};
                QVERIFY2(replaced == c.replaced[i],
                         qPrintable(QString("%1: %2").arg(c.name).arg(names[i])));
            }
            QCOMPARE(window.ui().StatusPnl1->text(), c.status);
            // The answer for all was for that click only.
            window.dialogs.Answer(QMessageBox::No);
            // One No for each file: all three outputs exist by now, replaced or kept, so the
            // second click has three questions to ask.
            window.dialogs.Answer(QMessageBox::No);
            window.dialogs.Answer(QMessageBox::No);
            window.form->UnAldBtnClick();
            // The recorder keeps the questions of both clicks. A row that asked 2 must reach 5; an
            // answer for all that lasted longer would leave it at 2.
            QVERIFY2(window.dialogs.Requests().size() == c.asked + 3, c.name);
        }
    }

    // The stop button, Esc and the close box end the run after the entry being written: the
    // files written are whole, the rest is not written, and the status line counts them. The
    // close box then closes the window.
    void stoppingEndsTheRunAfterTheCurrentEntry() {
        enum class Way { Button, Escape, CloseBox };
        struct Case {
            const char* name;
            Way way;
        };
        const Case cases[] = {
            {"stop button", Way::Button},
            {"Esc", Way::Escape},
            {"close box", Way::CloseBox},
        };
        for (const Case& c : cases) {
            test::TempDir out;
            // The second entry's output exists: the user stops while its question is up.
            test::WriteFileBytes(out.path() / "ODD33.BMP", {7});
            MainWindowHarness window({}, ToQString(out.path()));
            // The window has to be on screen, because isVisible() is false for the children of a
            // hidden window and the checks of the stop button would fail.
            window.form->show();
            window.Open(Fixa());
            window.ui().PmsToBmpCheckBox->setChecked(true);
            window.ui().ScoToTxtCheckBox->setChecked(false);
            window.SelectLines({0, 1, 6, 9});
            // The three flags start with the value that fails, so a callback that never runs
            // cannot pass for a success.
            bool stop_shown = false;
            bool stop_enabled = false;
            bool list_enabled = true;
            // Called while the question for ODD33 is up, that is, in the middle of the run. The
            // states are read before the stop, as they are different once the run has ended.
            window.dialogs.WhileShown([&](const MessageRequest&) {
                stop_shown = window.ui().StopBtn->isVisible();
                stop_enabled = window.ui().StopBtn->isEnabled();
                list_enabled = window.ui().InnerListBox->isEnabled();
                switch (c.way) {
                case Way::Button:
                    QTest::mouseClick(window.ui().StopBtn, Qt::LeftButton);
                    break;
                case Way::Escape:
                    QTest::keyClick(window.ui().StopBtn, Qt::Key_Escape);
                    break;
                case Way::CloseBox:
                    window.form->close();
                    break;
                }
            });
            // The stop does not withdraw this answer: the entry in progress is still replaced, and
            // the run ends after it.
            window.dialogs.Answer(QMessageBox::Yes);
            window.ui().UnAldBtn->click();
            QVERIFY2(stop_shown && stop_enabled && !list_enabled, c.name);
            QVERIFY2(window.dialogs.Requests().size() == 1, c.name);
            // The entry being written when the stop came is written whole.
            TUnAld core(Fixa());
            test::TempDir want;
            core.ExtractEntry(1, want.path(), {.pms_to_bmp = true});
            core.ExtractEntry(2, want.path(), {.pms_to_bmp = true});
            QVERIFY2(Contents(out.path()) == Contents(want.path()), c.name);
            // A stopped run reads 展開中止 where a finished one reads 展開終了, and it still counts the
            // files written.
            QVERIFY2(window.ui().StatusPnl1->text() == U("展開中止 書込2"),
                     qPrintable(window.ui().StatusPnl1->text()));
            QVERIFY2(!window.ui().StopBtn->isVisible(), c.name);
            QVERIFY2(window.ui().InnerListBox->isEnabled(), c.name);
            // A fixed width in pixels, so a change to the layout of the bar has to be carried over
            // here.
            QVERIFY2(window.ui().ProgressBar->width() == 486, c.name);
            if (c.way == Way::CloseBox) {
                // Polls with the event loop running, since the window may close a little after the
                // run has returned.
                QTRY_VERIFY2(!window.form->isVisible(), c.name);
                // Closing the window releases the shared archive; after the two other ways of
                // stopping it stays open.
                QVERIFY2(!Archive, c.name);
            } else {
                QVERIFY2(window.form->isVisible(), c.name);
                QVERIFY2(Archive, c.name);
                // Esc does nothing once no extraction runs.
                QTest::keyClick(window.form.get(), Qt::Key_Escape);
                QVERIFY2(window.form->isVisible(), c.name);
            }
        }
    }

    // A long run lets pending input through between entries: a stop clicked meanwhile ends it,
    // every file written is whole, and the status line says how many there are.
    void aLongRunAnswersTheStopButton() {
        test::TempDir folder, out;
        std::vector<test::AldEntry> entries;
        for (int i = 0; i < 2999; ++i) {
            // The number in the name leads back to the data: E300.DAT holds 64 bytes of 44, as 300
            // is cut to 8 bits. This lets the check below find the source of a file by its name.
            entries.push_back({"E" + std::to_string(i) + ".DAT",
                               std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i))});
        }
        test::WriteFileBytes(folder.path() / "BIG.ALD", test::BuildAld(entries));
        MainWindowHarness window({}, ToQString(out.path()));
        window.form->show();
        window.Open(folder.path() / "BIG.ALD");
        window.ui().InnerListBox->selectAll();
        // The click comes as input does: as an event, once the hundredth entry is done.
        connect(window.ui().ProgressBar, &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 100) {
                // A timer of 0 ms posts the click for the next pass through the event loop.
                // Clicking directly would run inside the progress signal and prove nothing about
                // pending input.
                QTimer::singleShot(0, window.ui().StopBtn, [&] { window.ui().StopBtn->click(); });
            }
        });
        window.form->UnAldBtnClick();
        const auto written = Contents(out.path());
        // The click is posted when the bar reaches 100, so at least that many files exist. How
        // many follow depends on timing, hence the limits and not an exact number.
        QVERIFY2(written.size() >= 100, qPrintable(QString::number(written.size())));
        QVERIFY(written.size() < entries.size());
        QCOMPARE(window.ui().StatusPnl1->text(),
                 U("展開中止 書込%1").arg(static_cast<int>(written.size())));
        for (const auto& [name, bytes] : written) {
            // Skips the leading E; stoi stops at the dot, so "E123.DAT" gives 123.
            const int i = std::stoi(name.substr(1));
            QVERIFY2(bytes == entries[static_cast<std::size_t>(i)].data, name.c_str());
        }
        QVERIFY(window.dialogs.Requests().isEmpty());
    }

    // The end names what happened: written, skipped, damaged and failed, and a failure's reason
    // in a message box.
    void theEndNamesWhatHappened() {
        test::TempDir folder, out;
        const std::vector<std::uint8_t> pms = test::ManifestEntryBytes("archives/FIXA.ALD", 1);
        const fs::path archive = folder.path() / "MIX.ALD";
        // Five entries with one fate each: an output that exists, a good picture, a name with a
        // folder in it, a picture of four stray bytes, and one whose data is cut off below.
        std::vector<std::uint8_t> image = test::BuildAld({{"KEEP.TXT", {1, 2}},
                                                          {"GOOD.PMS", pms},
                                                          {"sub/UP.TXT", {3}},
                                                          {"BAD.PMS", {1, 2, 3, 4}},
                                                          {"CUT.PMS", pms}});
        test::WriteFileBytes(archive, image);
        {
            // The last entry's data runs past the end of the file.
            const TUnAld whole(archive);
            const ArchiveEntry& last = whole.Entries().back();
            // Drops the last 10 bytes of the final entry's data, while the archive's index still
            // gives its full size. The offsets come from the reader, so the test need not know the
            // archive's layout.
            image.resize(static_cast<std::size_t>(last.data_offset + last.data_size - 10));
        }
        test::WriteFileBytes(archive, image);
        test::WriteFileBytes(out.path() / "KEEP.TXT", {9});
        MainWindowHarness window({}, ToQString(out.path()));
        window.Open(archive);
        window.ui().PmsToBmpCheckBox->setChecked(true);
        window.ui().InnerListBox->selectAll();
        window.dialogs.Answer(QMessageBox::No);
        window.form->UnAldBtnClick();
        // Written, skipped and failed add up to the five entries, 2 + 1 + 2. The damaged one is
        // therefore counted besides, on top of one of these.
        QCOMPARE(window.ui().StatusPnl1->text(), U("展開終了 書込2 省略1 破損1 失敗2"));
        const auto& shown = window.dialogs.Requests();
        // The overwrite question for KEEP.TXT, then a single box at the end for both failures.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, MessageKind::Error);
        QCOMPARE(shown[1].text, U("2 個のファイルを展開できませんでした。\n最初の失敗: sub/UP.TXT: "
                                  "展開先フォルダの外を指す名前か、空の名前です"));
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
        // Cancel comes first, so the second round still starts from the original folder.
        const Case cases[] = {
            {false, ToQString(start.path())},
            {true, ToQString(start.path() / "chosen")},
        };
        for (const Case& c : cases) {
            QString started_at;
            // The click below does not return while the dialog is open, so the timer is set before
            // it and fires inside the dialog's own event loop.
            QTimer::singleShot(0, [&] {
                TBrowseDialog& dialog = *window.form->BrowseDialog;
                // If no dialog is up, the callback leaves started_at empty and the comparison
                // after the click reports it.
                if (dialog.Window() == nullptr) {
                    return;
                }
                started_at = dialog.Directory();
                // Selected in both rows, so the cancelled one shows that a mere selection does not
                // change the label.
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
        // The folder's name is in Shift-JIS bytes. The path is put together as bytes, because a
        // QString could not be counted on to give them back unchanged.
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
        // The label has the readable text and OutputPath has the bytes. Encoding the label again
        // would give UTF-8 and so name a different folder.
        QCOMPARE(window.form->OutputPath(), FsPathOf(chosen));

        window.SelectLines({1});
        window.form->UnAldBtnClick();
        QVERIFY(window.dialogs.Requests().isEmpty());
        // Reads the folder by its bytes, so a file written into a folder with the UTF-8 name would
        // not be found here.
        const auto written = Contents(FsPathOf(chosen));
        QCOMPARE(written.size(), std::size_t{1});
        QCOMPARE(written.begin()->first, std::string("ODD33.BMP"));

        // The dialog starts there again, by the same bytes.
        QByteArray started_at;
        QTimer::singleShot(0, [&] {
            TBrowseDialog& dialog = *window.form->BrowseDialog;
            if (dialog.Window() != nullptr) {
                // Taken before the dialog is rejected, and compared as bytes since the text would
                // hide a difference in encoding.
                started_at = dialog.RawDirectory();
                dialog.Window()->reject();
            }
        });
        window.ui().ReferToFolderBtn->click();
        QCOMPARE(started_at, chosen);

        // Closing keeps the folder by its bytes: the next start has it again.
        window.form->FormClose();
        // A second main window, built without being told a folder, so what it has must come from
        // the stored settings.
        TMainForm next;
        QCOMPARE(next.OutputPath(), FsPathOf(chosen));
        QCOMPARE(next.Controls().OutputFolderLbl->text(), ToQString(out.path()) + U("/出力"));

        // The animation window's save dialog proposes that folder by its bytes too, decoded as
        // the dialog decodes the file system's names, not by the text the label shows.
        next.OpenArchive(Fixa());
        // The animation window is to find its folder through the main window, so the global points
        // to the new one. The guard is declared after next and clears the pointer before next is
        // destroyed.
        MainForm = &next;
        const ScopeGuard no_main([] { MainForm = nullptr; });
        TAnimationForm animation;
        // Entry numbers count from 1. The entry is selected in the shared archive first, and the
        // animation window is then prepared with the same number.
        Archive->SelectEntry(7); // GRID160.PMS
        QVERIFY(animation.PrepareForImage(7));
        window.dialogs.AnswerSave({});
        animation.Controls().AVISaveBtn->click();
        // The first window's recorder receives this request too, so that window has to stay alive
        // until here.
        QCOMPARE(window.dialogs.SaveRequests().size(), 1);
        // The proposed name is the entry's name with its ending changed from PMS to AVI.
        QCOMPARE(window.dialogs.SaveRequests()[0].initial_path,
                 QFile::decodeName(chosen) + "/GRID160.AVI");
    }
};

} // namespace tessaly

// The class name is qualified because the macro stands outside the namespace.
TESSALY_GUI_TEST_MAIN(tessaly::MainExtractTest)
#include "MainWindowExtract_test.moc"
