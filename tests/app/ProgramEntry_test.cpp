#include "app/ProgramEntry.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "windows/AboutDialog.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"
#include "windows/ViewerWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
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

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QApplication& App() {
    return *qobject_cast<QApplication*>(qApp);
}

// What the windows looked like while the program ran.
struct RunningWindows {
    bool seen = false;
    bool main_visible = false;
    bool others_hidden = false;
    QString main_caption, viewer_caption, animation_caption, about_caption;
};

// Once the message loop runs, notes the windows and closes the main window.
void InspectAndClose(RunningWindows& seen) {
    QTimer::singleShot(0, [&seen] {
        if (MainForm == nullptr || ViewerForm == nullptr || AnimationForm == nullptr ||
            AboutBox == nullptr) {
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

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class ProgramEntryTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QFile::remove(ProgramIni());
        QFile::remove(InstanceLockPath());
    }

    void lockLivesInTheRuntimeFolder() {
        QCOMPARE(InstanceLockPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Tessaly.lock");
    }

    void secondInstanceSaysSoAndTouchesNothing() {
        QDir().mkpath(QFileInfo(ProgramIni()).path());
        const QByteArray settings = "[Setup]\nInputFolder=/nowhere\nOutputFolder=/nowhere\n";
        {
            QFile file(ProgramIni());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QLockFile first(InstanceLockPath());
        QVERIFY(first.tryLock(0));

        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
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
        QVERIFY2(WaitFor([] { return QFile::exists(InstanceLockPath()); }, 20000),
                 "the program made no lock");
        QVERIFY(first.state() == QProcess::Running);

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

        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(InstanceLockPath())); // left behind by the dead process

        test::RecordingDialogs dialogs;
        ScopedDialogSeam use(dialogs);
        RunningWindows seen;
        InspectAndClose(seen);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(RunProgram(App()), 0);
        QVERIFY(dialogs.Requests().isEmpty());
        QVERIFY(seen.seen);
        QVERIFY2(timer.elapsed() < 5000, "the stale lock was not taken over at once");
        QVERIFY(!QFile::exists(InstanceLockPath()));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::ProgramEntryTest)
#include "ProgramEntry_test.moc"
