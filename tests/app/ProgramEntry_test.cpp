/*
 * Runs the whole start-up through RunProgram inside the test process and checks what a first and a
 * second start do. RunProgram blocks in the message loop, so a test queues its checks with a zero
 * timer beforehand, has them write into local variables, closes the main window to make RunProgram
 * return, and compares afterwards. Lock file, socket and settings lie at fixed paths, which init
 * clears before each test. The other copy is played by a QLockFile, a small server or the real
 * program, and messages are collected by RecordingDialogs.
 */
#include "app/InstanceSocket.h"
#include "app/ProgramEntry.h"
#include "support/ArchiveBuilder.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/InstanceSockets.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/RecordingDialogs.h"
#include "ui_MainWindow.h"
#include "windows/AboutDialog.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"
#include "windows/ViewerWindow.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <filesystem>

namespace tessaly {
namespace {

const QString kAlreadyRunning =
    QString::fromUtf8("Tessalyはすでに起動されています。\n２つ同時での起動はできません。");

QString ProgramIni() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Ondrik/Tessaly.ini";
}

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QApplication& App() {
    return *qobject_cast<QApplication*>(qApp);
}

// What the windows looked like while the program ran.
struct RunningWindows {
    // Set once the four windows were found; without it the other fields still hold their starting
    // values.
    bool seen = false;
    bool main_visible = false;
    bool others_hidden = false;
    QString main_caption, viewer_caption, animation_caption, about_caption;
};

// Once the message loop runs, notes the windows and closes the main window.
void InspectAndClose(RunningWindows& seen) {
    // Queued now, run when RunProgram enters the message loop. `seen` is held by reference and
    // must live until RunProgram has returned.
    QTimer::singleShot(0, [&seen] {
        if (MainForm == nullptr || ViewerForm == nullptr || AnimationForm == nullptr ||
            AboutBox == nullptr) {
            // Ends the loop so the test neither hangs nor reads through a null window; `seen.seen`
            // stays false and fails it.
            QCoreApplication::exit(1);
            return;
        }
        seen.seen = true;
        seen.main_visible = MainForm->isVisible();
        seen.others_hidden =
            !ViewerForm->isVisible() && !AnimationForm->isVisible() && !AboutBox->isVisible();
        seen.main_caption = MainForm->windowTitle();
        seen.viewer_caption = ViewerForm->windowTitle();
        seen.animation_caption = AnimationForm->windowTitle();
        seen.about_caption = AboutBox->windowTitle();
        MainForm->close();
    });
}

// Dates the file back by an hour, as if the lock were that old.
void Age(const QString& path) {
    const std::filesystem::path file = path.toStdString();
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::hours(1));
}

using test::ToQString;
using test::WaitFor;

const QString kNotAnArchive = QString::fromUtf8("対応形式のファイルではありません。");

QString Archive(const char* name) {
    return ToQString(test::FixturePath("archives") / name);
}

QString ArchivesFolder() {
    return ToQString(test::FixturePath("archives"));
}

QString RealProgram() {
    return QString::fromStdString((test::BinDir() / "tessaly").string());
}

// Needs the main window, so it is for use while RunProgram is running.
int InnerLines() {
    return MainForm->Controls().InnerListBox->count();
}

QString SelectedFolder() {
    return MainForm->Controls().FolderView->SelectedPath();
}

// Once the start-up and the opening of the file it was given are done, runs `look` and closes
// the main window.
void AfterStartUp(std::function<void()> look) {
    // The test's timer is queued before RunProgram starts, so a single one would run ahead of an
    // opening that the start-up queues later. The second is queued from inside the first and lands
    // behind it. `look` is copied into both, while what it refers to must outlive RunProgram.
    QTimer::singleShot(0, [look] {
        // Queued behind the opening that the start-up queued.
        QTimer::singleShot(0, [look] {
            if (MainForm == nullptr) {
                QCoreApplication::exit(1);
                return;
            }
            // After 20 seconds `look` runs anyway, and the test's comparisons then show what is
            // missing.
            WaitFor([] { return !MainForm->Opening(); }, 20000);
            look();
            // `look` may let events run, so the window is looked up anew before it is closed.
            if (MainForm != nullptr) {
                MainForm->close();
            }
        });
    });
}

} // namespace

class ProgramEntryTest : public QObject {
    Q_OBJECT

private slots:
    // A run that was killed or failed can leave its lock, socket or settings, and the next test
    // would take them for another copy's.
    void init() {
        QFile::remove(ProgramIni());
        QFile::remove(InstanceLockPath());
        QLocalServer::removeServer(InstanceSocketPath());
    }

    void lockLivesInTheRuntimeFolder() {
        QCOMPARE(InstanceLockPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Tessaly.lock");
    }

    void secondInstanceSaysSoAndTouchesNothing() {
        // QFile creates the file but not the folder it lies in.
        QDir().mkpath(QFileInfo(ProgramIni()).path());
        // Folders that differ from the defaults, so a start that rewrote the settings would show
        // in the byte comparison below.
        const QByteArray settings = "[Setup]\nInputFolder=/nowhere\nOutputFolder=/nowhere\n";
        {
            QFile file(ProgramIni());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        // QLockFile refuses a second object even within one process, so the test itself can stand
        // for the first copy.
        QLockFile first(InstanceLockPath());
        QVERIFY(first.tryLock(0));

        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        // Being the second copy is not an error: the exit code is 0 after the message.
        QCOMPARE(RunProgram(App()), 0);

        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Information);
        QCOMPARE(dialogs.Requests()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(dialogs.Requests()[0].text, kAlreadyRunning);
        QVERIFY(MainForm == nullptr);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QCOMPARE(ReadFile(ProgramIni()), settings);
        QVERIFY(first.isLocked());
    }

    void firstStartCreatesTheFourWindowsAndReleasesTheLockLast() {
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        RunningWindows seen;
        bool locked_while_running = false;
        // Queued ahead of InspectAndClose, so the lock is tried while the windows are still open.
        // A tryLock that fails is what is wanted: somebody holds it.
        QTimer::singleShot(0, [&locked_while_running] {
            QLockFile other(InstanceLockPath());
            locked_while_running = !other.tryLock(0);
        });
        InspectAndClose(seen);
        QCOMPARE(RunProgram(App()), 0);

        QVERIFY(dialogs.Requests().isEmpty());
        QVERIFY(seen.seen);
        QVERIFY(seen.main_visible);
        QVERIFY(seen.others_hidden);
        QCOMPARE(seen.main_caption, QString("Tessaly Ver.1.50"));
        QCOMPARE(seen.viewer_caption, QString("ViewerForm"));
        QCOMPARE(seen.animation_caption, QString("AnimationForm"));
        QCOMPARE(seen.about_caption, QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
        QVERIFY(locked_while_running);
        // The global pointers must be null again once the windows are gone.
        QVERIFY(MainForm == nullptr && ViewerForm == nullptr && AnimationForm == nullptr &&
                AboutBox == nullptr);
        QVERIFY(!QFile::exists(InstanceLockPath()));

        // Closing the main window stored the default output folder, and no input folder.
        const QByteArray ini = ReadFile(ProgramIni());
        QVERIFY2(ini.contains("OutputFolder=" + QDir::homePath().toUtf8()), ini.constData());
        QVERIFY2(!ini.contains("InputFolder"), ini.constData());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void unreadableOldLockIsTakenOver() {
        {
            QFile lock(InstanceLockPath());
            QVERIFY(lock.open(QIODevice::WriteOnly)); // empty: its writer died half way
        }
        // Nothing in the empty file names a holder, so its age decides. An hour is far past the
        // time after which QLockFile counts a lock as stale (30 seconds unless set otherwise).
        Age(InstanceLockPath());
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        RunningWindows seen;
        InspectAndClose(seen);
        QCOMPARE(RunProgram(App()), 0);
        QVERIFY(dialogs.Requests().isEmpty());
        QVERIFY(seen.seen);
    }

    void freshUnreadableLockCountsAsHeld() {
        {
            QFile lock(InstanceLockPath());
            // The same empty file with the present time: its writer may still be about to fill it
            // in, so the start is refused.
            QVERIFY(lock.open(QIODevice::WriteOnly));
        }
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        QCOMPARE(RunProgram(App()), 0);
        QCOMPARE(dialogs.Requests().size(), 1);
    }

    // The real program as the first copy: a second start meets its lock; once it was killed,
    // its stale lock is taken over at once.
    void realProgramHoldsTheLockAndItsStaleLockIsTakenOver() {
        const QString program = QString::fromStdString((test::BinDir() / "tessaly").string());
        if (!QFile::exists(program)) {
            QSKIP("the tessaly program is not built");
        }
        QProcess first;
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // The program is running before it has its lock, so the file is waited for; a start made
        // earlier could win the lock itself.
        QVERIFY2(WaitFor([] { return QFile::exists(InstanceLockPath()); }, 20000),
                 "the program made no lock");
        QVERIFY(first.state() == QProcess::Running);

        // The second turn dates the lock back an hour. This one names a living process, and that
        // counts more than its age.
        for (const bool old : {false, true}) {
            // However old the lock, its holder runs: a second start is refused.
            if (old) {
                Age(InstanceLockPath());
            }
            test::RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            QCOMPARE(RunProgram(App()), 0);
            QCOMPARE(dialogs.Requests().size(), 1);
            QCOMPARE(dialogs.Requests()[0].text, kAlreadyRunning);
            QVERIFY(QFile::exists(InstanceLockPath()));
        }

        // Killed, not closed, so the program has no chance to remove its lock.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(InstanceLockPath())); // left behind by the dead process

        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        RunningWindows seen;
        InspectAndClose(seen);
        // The dead holder's lock is fresh, so only its holder's death lets this start go on.
        QCOMPARE(RunProgram(App()), 0);
        QVERIFY(dialogs.Requests().isEmpty());
        QVERIFY(seen.seen);
        QVERIFY(!QFile::exists(InstanceLockPath()));
    }

    void firstStartOpensItsFileAsADropWould() {
        // `start` is the folder in the settings and `other` the one the file lies in, so the
        // selected folder tells whether the file was followed.
        test::TempDir start, other;
        test::WriteFileBytes(other.path() / "README.TXT", {'h', 'i'});
        const QString start_folder = ToQString(start.path());
        const QString other_folder = ToQString(other.path());
        struct Case {
            const char* name;
            QString file;
            int lines;
            QString folder;  // selected in the tree
            QString archive; // the window's ArchivePath
            QStringList messages;
        };
        // A file that is no archive still moves the tree to its folder and brings one message. A
        // missing file or a folder changes nothing and says nothing: the tree stays at the folder
        // from the settings.
        const Case cases[] = {
            {"an archive", Archive("FIXA.ALD"), 18, ArchivesFolder(), Archive("FIXA.ALD"), {}},
            {"a DAT", Archive("FIXDISK.DAT"), 2, ArchivesFolder(), Archive("FIXDISK.DAT"), {}},
            {"no archive", other_folder + "/README.TXT", 0, other_folder, {}, {kNotAnArchive}},
            {"a missing file", other_folder + "/NONE.ALD", 0, start_folder, {}, {}},
            {"a folder", other_folder, 0, start_folder, {}, {}},
        };
        for (const Case& c : cases) {
            // Written anew each time because closing the main window stores folders in the
            // settings.
            test::WriteFolderSettings(start_folder, start_folder);
            test::RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            // A count no list can have: it stays if the look did not run.
            int lines = -1;
            QString folder, archive;
            AfterStartUp([&] {
                lines = InnerLines();
                folder = SelectedFolder();
                archive = MainForm->ArchivePath;
            });
            QCOMPARE(RunProgram(App(), c.file), 0);
            QVERIFY2(lines == c.lines, c.name);
            QVERIFY2(folder == c.folder, qPrintable(QString(c.name) + ": " + folder));
            QVERIFY2(archive == c.archive, c.name);
            QStringList messages;
            for (const MessageRequest& request : dialogs.Requests()) {
                messages.append(request.text);
            }
            QVERIFY2(messages == c.messages, c.name);
        }
    }

    // The first copy here, the second the real program, started in another folder with a
    // relative name: the first opens the file, selects its folder and comes to the front, and
    // the second ends at once without a word. Malformed requests before change nothing.
    void secondStartHandsItsFileToTheFirst() {
        if (!QFile::exists(RealProgram())) {
            QSKIP("the tessaly program is not built");
        }
        test::TempDir other;
        // The name sub/FIXDISK.DAT is to be resolved against the second program's working folder,
        // not the first copy's, so the first has to receive the full path.
        std::filesystem::create_directory(other.path() / "sub");
        std::filesystem::copy_file(test::FixturePath("archives/FIXDISK.DAT"),
                                   other.path() / "sub" / "FIXDISK.DAT");
        const QString handed = ToQString(other.path() / "sub" / "FIXDISK.DAT");
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);

        // The starting values are those of a failure (minimised, not active, exit code -1), so a
        // check that did not run cannot pass.
        struct Seen {
            int lines_after_malformed = -1;
            QString archive_after_malformed;
            bool malformed_unanswered = false;
            bool second_finished = false;
            int second_exit_code = -1;
            QByteArray second_output, second_errors;
            int lines = -1;
            QString archive, folder;
            bool minimized = true;
            bool active = false;
        } seen;
        AfterStartUp([&] {
            const QByteArray cg = Archive("FIXCG.DAT").toUtf8();
            seen.malformed_unanswered = true;
            // One request is longer than the limit, the other has bytes after its zero. Both
            // contain the path of a real archive, so wrongly taking one would show as a changed
            // list.
            for (const QByteArray& bytes :
                 {QByteArray(kMaxHandOverPath, '/') + cg + '\0', cg + QByteArray("\0junk", 5)}) {
                const test::RawReply reply = test::SendRawRequest(bytes);
                seen.malformed_unanswered &= reply.closed && reply.answer.isEmpty();
            }
            // An opening queued by mistake would get its chance to run here.
            QTest::qWait(100);
            seen.lines_after_malformed = InnerLines();
            seen.archive_after_malformed = MainForm->ArchivePath;

            // Minimised so that coming to the front is a change the test can see.
            MainForm->showMinimized();
            QProcess second;
            second.setWorkingDirectory(ToQString(other.path()));
            second.start(RealProgram(), {"sub/FIXDISK.DAT"});
            // WaitFor keeps events running while the second program waits for its answer.
            // QProcess::waitForFinished would block this thread, on which the first copy's server
            // lives, and the hand-over would fail.
            seen.second_finished =
                WaitFor([&second] { return second.state() == QProcess::NotRunning; }, 30000);
            if (!seen.second_finished) {
                second.kill();
                second.waitForFinished();
            }
            // -1 for a crash, as the exit code is not valid then.
            seen.second_exit_code =
                second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
            seen.second_output = second.readAllStandardOutput();
            seen.second_errors = second.readAllStandardError();
            // The second program may end before the first has finished opening the file, so both
            // the path and the end of the opening are waited for.
            WaitFor([&] { return MainForm->ArchivePath == handed && !MainForm->Opening(); }, 10000);
            seen.lines = InnerLines();
            seen.archive = MainForm->ArchivePath;
            seen.folder = SelectedFolder();
            seen.minimized = MainForm->isMinimized();
            // Activation comes from the window system and takes a moment, so it is waited for.
            seen.active = WaitFor([] { return QApplication::activeWindow() == MainForm; }, 5000);
        });
        QCOMPARE(RunProgram(App(), Archive("FIXA.ALD")), 0);

        QVERIFY(seen.malformed_unanswered);
        QCOMPARE(seen.lines_after_malformed, 18);
        QCOMPARE(seen.archive_after_malformed, Archive("FIXA.ALD"));
        QVERIFY(seen.second_finished);
        QVERIFY2(seen.second_exit_code == 0, seen.second_errors.constData());
        QCOMPARE(seen.second_output, QByteArray());
        QCOMPARE(seen.archive, handed);
        QCOMPARE(seen.lines, 2);
        QCOMPARE(seen.folder, ToQString(other.path() / "sub"));
        QVERIFY(!seen.minimized);
        QVERIFY(seen.active);
        QVERIFY(dialogs.Requests().isEmpty());
    }

    // A file handed over while the window could not take a drop is refused, and nothing opens;
    // once the window is free again, the same request is taken.
    void busyWindowRefusesAHandedOverFile() {
        test::TempDir folder;
        std::vector<test::AldEntry> entries;
        // Enough entries for the listing to be met on its way, at row 100, further down; 2999
        // lines at the end show that it ran through.
        for (int i = 0; i < 2999; ++i) {
            entries.push_back({"E" + std::to_string(i) + ".PMS", std::vector<std::uint8_t>(4, 1)});
        }
        test::WriteFileBytes(folder.path() / "BIG.ALD", test::BuildAld(entries));
        const QByteArray request = test::HandOverRequest(Archive("FIXDISK.DAT"));
        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);

        struct Case {
            const char* name;
            std::function<std::function<void()>()> make_busy; // returns what frees it again
        };
        // These run inside the message loop, when MainForm exists. Each returned function undoes
        // what its case did, so the next case starts from a free window.
        const Case cases[] = {
            {"a modal dialog",
             [] {
                 auto* dialog = new QDialog(MainForm);
                 dialog->setModal(true);
                 dialog->show();
                 return [dialog] { delete dialog; };
             }},
            {"the window disabled",
             [] {
                 MainForm->setEnabled(false);
                 return [] { MainForm->setEnabled(true); };
             }},
            {"a popup menu",
             [] {
                 auto* menu = new QMenu(MainForm);
                 menu->addAction("x");
                 menu->popup(MainForm->mapToGlobal(QPoint(10, 10)));
                 return [menu] { delete menu; };
             }},
        };
        QStringList refused;      // the cases whose request was refused
        QStringList still_first;  // and that left the first archive open
        QByteArray while_listing; // the answer while an archive was listed
        int lines_after_listing = -1;
        QByteArray when_free;
        QString archive_when_free;
        AfterStartUp([&] {
            for (const Case& c : cases) {
                const std::function<void()> free_again = c.make_busy();
                const test::RawReply reply = test::SendRawRequest(request);
                // Waited once while busy and once after the window is free, so an opening that was
                // merely put off would show up too.
                QTest::qWait(50);
                free_again();
                QTest::qWait(50);
                if (reply.closed && reply.answer == QByteArray(1, kHandOverRefused)) {
                    refused.append(c.name);
                }
                // A refusal must also leave the open archive and its 18 lines as they were.
                if (MainForm->ArchivePath == Archive("FIXA.ALD") && InnerLines() == 18) {
                    still_first.append(c.name);
                }
            }
            QObject::connect(MainForm->Controls().InnerListBox->model(),
                             &QAbstractItemModel::rowsInserted, MainForm,
                             [&](const QModelIndex&, int first, int) {
                                 // Runs inside OpenArchive as the line with index 100 goes in, so
                                 // the request arrives in the middle of the listing. This relies
                                 // on an insertion that starts at exactly 100; without one the
                                 // answer stays empty and the comparison fails.
                                 if (first == 100) {
                                     while_listing = test::SendRawRequest(request).answer;
                                 }
                             });
            MainForm->OpenArchive(ToQString(folder.path() / "BIG.ALD"));
            QTest::qWait(50);
            lines_after_listing = InnerLines();
            // The same bytes that were refused four times before: what has changed is the window's
            // state.
            when_free = test::SendRawRequest(request).answer;
            WaitFor([] { return InnerLines() == 2; }, 10000);
            archive_when_free = MainForm->ArchivePath;
        });
        QCOMPARE(RunProgram(App(), Archive("FIXA.ALD")), 0);

        QCOMPARE(refused, QStringList({"a modal dialog", "the window disabled", "a popup menu"}));
        QCOMPARE(still_first, refused);
        QCOMPARE(while_listing, QByteArray(1, kHandOverRefused));
        QCOMPARE(lines_after_listing, 2999);
        QCOMPARE(when_free, QByteArray(1, kHandOverTaken));
        QCOMPARE(archive_when_free, Archive("FIXDISK.DAT"));
        QVERIFY(dialogs.Requests().isEmpty());
    }

    // The real program as the first copy: a second start with a file hands it over and shows
    // nothing. Once the first was killed, its stale lock and socket are taken over, and the
    // start opens its file itself and listens in its turn.
    void secondStartWithAFileReachesTheRealProgram() {
        if (!QFile::exists(RealProgram())) {
            QSKIP("the tessaly program is not built");
        }
        QProcess first;
        first.start(RealProgram(), {});
        QVERIFY(first.waitForStarted());
        // The socket, not the lock, is waited for: with the lock alone, the hand-over could come
        // before anybody listens.
        QVERIFY2(WaitFor([] { return QFile::exists(InstanceSocketPath()); }, 20000),
                 "the program made no socket");
        {
            test::RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            // Here the test process is the second start and the program the first, the other way
            // round from secondStartHandsItsFileToTheFirst.
            QCOMPARE(RunProgram(App(), Archive("FIXDISK.DAT")), 0);
            QVERIFY(dialogs.Requests().isEmpty());
            QVERIFY(MainForm == nullptr);
            QVERIFY(QApplication::topLevelWidgets().isEmpty());
        }
        QVERIFY(first.state() == QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(InstanceLockPath()));
        QVERIFY(QFile::exists(InstanceSocketPath()));

        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        int lines = -1;
        QByteArray answer;
        int lines_handed = -1;
        AfterStartUp([&] {
            lines = InnerLines();
            // An answer shows that this start did not just clear away the dead copy's socket but
            // listens on its own; the four lines of FIXCG.DAT then show that the file was opened.
            answer = test::SendRawRequest(test::HandOverRequest(Archive("FIXCG.DAT"))).answer;
            WaitFor([] { return InnerLines() == 4; }, 10000);
            lines_handed = InnerLines();
        });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(RunProgram(App(), Archive("FIXDISK.DAT")), 0);
        QVERIFY(dialogs.Requests().isEmpty());
        // Bounds the whole run, with start-up, hand-over and closing together, so waiting for the
        // stale files to grow old would exceed it.
        QVERIFY2(timer.elapsed() < 10000, "the stale lock or socket was not taken over at once");
        QCOMPARE(lines, 2);
        QCOMPARE(answer, QByteArray(1, kHandOverTaken));
        QCOMPARE(lines_handed, 4);
        QVERIFY(!QFile::exists(InstanceSocketPath()));
        QVERIFY(!QFile::exists(InstanceLockPath()));
    }

    // A second start whose running copy does not take its file says what a second start
    // without a file says; only a copy that takes it keeps it quiet.
    void secondStartWithAFileThatIsNotTakenSaysSo() {
        // Held through all cases, so every RunProgram below is a second start and what differs is
        // who answers at the socket.
        QLockFile held(InstanceLockPath());
        QVERIFY(held.tryLock(0));
        enum class Other { Nobody, Refusing, Silent, Taking };
        struct Case {
            const char* name;
            Other other;
            bool message;
        };
        const Case cases[] = {
            {"nobody listens", Other::Nobody, true},
            {"the running copy refuses", Other::Refusing, true},
            {"no answer comes", Other::Silent, true},
            {"the running copy takes it", Other::Taking, false},
        };
        const QString file = Archive("FIXA.ALD");
        for (const Case& c : cases) {
            // RunProgram blocks this thread during the hand-over, so an answering server needs a
            // thread of its own. The silent one can stay here: the system completes the connection
            // without it, and nobody reads. Both are made inside the loop, so they are gone before
            // the next case listens.
            std::unique_ptr<test::InstanceServerThread> server;
            QLocalServer silent;
            if (c.other == Other::Refusing || c.other == Other::Taking) {
                server = std::make_unique<test::InstanceServerThread>(c.other == Other::Taking);
                QVERIFY(server->Listening());
            } else if (c.other == Other::Silent) {
                QVERIFY(silent.listen(InstanceSocketPath()));
            }
            test::RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            QCOMPARE(RunProgram(App(), file), 0);
            QVERIFY2(dialogs.Requests().size() == (c.message ? 1 : 0), c.name);
            if (c.message) {
                QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Information);
                QCOMPARE(dialogs.Requests()[0].text, kAlreadyRunning);
            }
            if (server) {
                // The refusing copy has received the path as well; it is its answer that brings
                // the message.
                QVERIFY2(server->Received() == QStringList{file}, c.name);
            }
            QVERIFY(MainForm == nullptr);
            QVERIFY(held.isLocked());
        }
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::ProgramEntryTest)
#include "ProgramEntry_test.moc"
