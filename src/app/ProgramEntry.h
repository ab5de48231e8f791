#pragma once

#include <QLockFile>
#include <QString>

class QApplication;

namespace tessaly {

// The marker that one copy of the program runs: the lock file "Tessaly.lock" in the user's
// runtime folder. A lock left behind by a dead process is taken over at once; the lock is
// released when this goes away.
class SingleInstanceLock {
public:
    SingleInstanceLock();
    // False when another running copy holds the lock. A lock file that cannot be made at all
    // (no runtime folder) is no sign of another copy: then this is true and marks nothing.
    bool TryAcquire();

private:
    QLockFile lock_;
};

QString InstanceLockPath();

// The program: its language (app/Translations.h), one copy only, the four windows in their order,
// the message loop, and the lock released last. Returns the exit code.
//
// `file` is the absolute path named on the command line, or empty. The first copy selects its
// folder and opens it once the window is up, as a drop of it would. A second copy hands it to the
// running one through the instance socket and ends; one that names no file, or whose file the
// running copy does not take, says that a copy runs and ends without touching anything.
int RunProgram(QApplication& app, const QString& file = {});

} // namespace tessaly
