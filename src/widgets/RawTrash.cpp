/*
 * Moves an item into the user's trash by its raw bytes, using POSIX calls so that its name passes
 * unconverted. MoveRawPathToTrash cleans the path, makes sure of the trash folders and then tries
 * one name after another: it writes the info record, renames the item, and removes the record
 * again if the rename fails.
 */
#include "widgets/RawTrash.h"

#include "widgets/RawPaths.h"

#include <QDateTime>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tessaly {
namespace {

QByteArray TrashFolder() {
    QByteArray data_home = qgetenv("XDG_DATA_HOME");
    // A relative value counts as unset; otherwise the trash would depend on the current directory.
    if (data_home.isEmpty() || !data_home.startsWith('/')) {
        data_home = QFile::encodeName(QDir::homePath()) + "/.local/share";
    }
    return data_home + "/Trash";
}

bool MakeFolder(const QByteArray& path) {
    return QDir().mkpath(QFile::decodeName(path)) || QDir(QFile::decodeName(path)).exists();
}

// Writes the whole text to a new file; false when the name is taken or the write fails.
bool WriteNewFile(const QByteArray& path, const QByteArray& text) {
    // O_EXCL makes a taken name fail with EEXIST, which MoveRawPathToTrash reads from errno to try
    // the next name.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    qsizetype done = 0;
    // write() may take only part of the text, so the loop continues from done.
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.constData() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            ::close(fd);
            ::unlink(path.constData());
            return false;
        }
        done += wrote;
    }
    return ::close(fd) == 0;
}

} // namespace

bool MoveRawPathToTrash(const QByteArray& raw) {
    const QByteArray path = CleanRawPath(raw);
    const QByteArray name = RawFileName(path);
    // "/" has no last name and a relative path cleans to nothing, so both stop here.
    if (name.isEmpty()) {
        return false;
    }
    const QByteArray trash = TrashFolder();
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    if (!MakeFolder(files) || !MakeFolder(info)) {
        return false;
    }
    // Percent-encoding also keeps a line break in a name from splitting the Path line.
    const QByteArray record =
        "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() +
        "\n";
    // The info file is made first and with O_EXCL: it reserves the name in the trash.
    for (int n = 1; n < 10000; ++n) {
        const QByteArray trashed = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray info_file = info + '/' + trashed + ".trashinfo";
        if (!WriteNewFile(info_file, record)) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        const QByteArray target = files + '/' + trashed;
        // rename() would silently replace an existing file, so an item under files/ that has no
        // record makes the name count as taken too.
        if (::access(target.constData(), F_OK) == 0) {
            ::unlink(info_file.constData());
            continue;
        }
        if (std::rename(path.constData(), target.constData()) == 0) {
            return true;
        }
        ::unlink(info_file.constData());
        return false;
    }
    return false;
}

} // namespace tessaly
