#include "app/ProgramEntry.h"

#include "app/InstanceSocket.h"
#include "app/Translations.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorGuard.h"
#include "windows/AboutDialog.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

static void InitResources() {
    Q_INIT_RESOURCE(tessaly);
}

namespace tessaly {
namespace {

const char kAlreadyRunning[] = QT_TRANSLATE_NOOP(
    "tessaly::ProgramEntry", "Tessalyはすでに起動されています。\n\r２つ同時での起動はできません。");

// Points `global` at `window` while this lives.
template <typename Window> class WindowGlobal {
public:
    WindowGlobal(Window*& global, Window& window) : global_(global) { global_ = &window; }
    ~WindowGlobal() { global_ = nullptr; }
    WindowGlobal(const WindowGlobal&) = delete;
    WindowGlobal& operator=(const WindowGlobal&) = delete;

private:
    Window*& global_;
};

void BringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// The file named on the command line, opened once the message loop runs, as a drop would be.
void OpenFileLater(TMainForm& form, const QString& file, bool to_front) {
    QTimer::singleShot(0, &form, [&form, file, to_front] {
        if (to_front) {
            BringToFront(form);
        }
        RunGuarded(&form, [&form, &file] { form.OpenCommandLineFile(file); });
    });
}

// A file handed over by a later start: taken when the main window could take a drop now.
bool TakeHandedOverFile(const QString& file) {
    if (MainForm == nullptr || !MainForm->TakesDrops()) {
        return false;
    }
    OpenFileLater(*MainForm, file, true);
    return true;
}

} // namespace

QString InstanceLockPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/Tessaly.lock");
}

// A lock whose holder is dead is stale at once. Age alone (Qt's default of 30 s) frees only a
// lock that nobody holds: a running copy keeps a file lock on it, which stops its removal, so
// a copy that runs for days keeps its lock, and an unreadable lock file left by a crash while it
// was written does not block every later start.
SingleInstanceLock::SingleInstanceLock() : lock_(InstanceLockPath()) {}

bool SingleInstanceLock::TryAcquire() {
    if (lock_.tryLock(0)) {
        return true;
    }
    return lock_.error() != QLockFile::LockFailedError;
}

int RunProgram(QApplication& /*app*/, const QString& file) {
    InitResources();
    UseLanguage(ChooseLanguage());

    SingleInstanceLock lock;
    if (!lock.TryAcquire()) {
        if (!file.isEmpty() && HandOverToRunningCopy(file)) {
            return 0;
        }
        ShowMessage(nullptr, MessageKind::Information,
                    QCoreApplication::translate("tessaly::ProgramEntry", kAlreadyRunning));
        return 0;
    }
    // Listening before the windows exist leaves no moment in which a later start finds the lock
    // but no socket; its request waits for the message loop.
    InstanceServer server(TakeHandedOverFile);
    server.Listen();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessaly/tessaly.png")));

    int exit_code = 0;
    {
        TMainForm main_form;
        WindowGlobal main_global(MainForm, main_form);
        TViewerForm viewer_form;
        WindowGlobal viewer_global(ViewerForm, viewer_form);
        TAnimationForm animation_form;
        WindowGlobal animation_global(AnimationForm, animation_form);
        TAboutBox about_box;
        WindowGlobal about_global(AboutBox, about_box);

        main_form.show();
        if (!file.isEmpty()) {
            OpenFileLater(main_form, file, false);
        }
        exit_code = QApplication::exec();
    }
    return exit_code;
}

} // namespace tessaly
