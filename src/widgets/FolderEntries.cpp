/*
 * Lists, tests and renames folder entries with POSIX calls on raw byte paths, so a name need not
 * be valid UTF-8. The listing functions hold the folder open through FolderHandle and look at its
 * entries relative to that descriptor; FilesWithExtension filters and sorts what ReadFolder
 * returns. A failed call is reported through the return value: no value, false or an empty list.
 */
#include "widgets/FolderEntries.h"

#include "widgets/RawPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessaly {

namespace {

// An open folder, closed on every way out.
class FolderHandle {
public:
    // opendir gives null on failure. Callers must check IsOpen before using Descriptor or Next,
    // which rely on an open stream.
    explicit FolderHandle(const QByteArray& path) : dir_(::opendir(path.constData())) {}
    ~FolderHandle() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    // A copy would close the same stream a second time.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool IsOpen() const { return dir_ != nullptr; }
    int Descriptor() const { return ::dirfd(dir_); }
    // The next entry other than "." and "..", or null at the end.
    const dirent* Next() {
        // The returned entry belongs to the stream and may be overwritten by the next read, so a
        // caller copies what it wants to keep.
        for (const dirent* entry = ::readdir(dir_); entry != nullptr; entry = ::readdir(dir_)) {
            const char* name = entry->d_name;
            // Tests for exactly "." and ".."; names such as ".git" or "..." pass.
            if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
                return entry;
            }
        }
        return nullptr;
    }

private:
    DIR* dir_;
};

// The type in the entry usually answers without a further call. Links, and file systems that
// report no type, need a stat that follows the link; a broken link fails it and counts as no
// folder.
bool IsFolderEntry(const FolderHandle& folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat target {};
    return ::fstatat(folder.Descriptor(), entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

QDateTime ModifiedTime(const struct stat& status) {
    // Whole milliseconds: 5 s and 250000000 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.st_mtim.tv_sec) * 1000 +
                                          status.st_mtim.tv_nsec / 1000000);
}

bool EndsWithIgnoringCase(QByteArrayView name, QByteArrayView ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    // The length check above is needed because last() must not be asked for more bytes than there
    // are.
    const QByteArrayView tail = name.last(ending.size());
    for (qsizetype i = 0; i < ending.size(); ++i) {
        // Only A to Z are folded, whatever the locale, and other bytes must match exactly: "A.ZIP"
        // ends in ".zip".
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(tail[i]) != fold(ending[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<FolderEntry>> ReadFolder(const QByteArray& folder, EntryKinds kinds) {
    FolderHandle dir(folder);
    if (!dir.IsOpen()) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    for (const dirent* entry = dir.Next(); entry != nullptr; entry = dir.Next()) {
        FolderEntry item;
        if (kinds == EntryKinds::Folders) {
            if (!IsFolderEntry(dir, *entry)) {
                continue;
            }
            item.is_folder = true;
        } else {
            struct stat status {};
            // The entry itself is looked at first, since following a link at once would hide that
            // it is one.
            if (::fstatat(dir.Descriptor(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone since it was listed
            }
            item.is_link = S_ISLNK(status.st_mode);
            struct stat target {};
            if (item.is_link && ::fstatat(dir.Descriptor(), entry->d_name, &target, 0) == 0) {
                // From here the type, size and time are the target's. A broken link keeps its own
                // status, so it is still listed, as neither a folder nor a file.
                status = target;
            }
            item.is_folder = S_ISDIR(status.st_mode);
            item.is_file = S_ISREG(status.st_mode);
            item.size = static_cast<qint64>(status.st_size);
            item.modified = ModifiedTime(status);
        }
        item.name = QByteArray(entry->d_name);
        item.text = NameText(item.name);
        entries.push_back(std::move(item));
    }
    return entries;
}

std::optional<bool> HasSubfolder(const QByteArray& folder) {
    FolderHandle dir(folder);
    if (!dir.IsOpen()) {
        return std::nullopt;
    }
    for (const dirent* entry = dir.Next(); entry != nullptr; entry = dir.Next()) {
        if (IsFolderEntry(dir, *entry)) {
            return true;
        }
    }
    return false;
}

bool FolderIsReadable(const QByteArray& folder) {
    return FolderHandle(folder).IsOpen();
}

bool IsFolder(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

bool RenameEntry(const QByteArray& folder, const QByteArray& old_name, const QByteArray& new_name) {
    const QByteArray from = JoinRawPath(folder, old_name);
    const QByteArray to = JoinRawPath(folder, new_name);
    // With RENAME_NOREPLACE the kernel checks the new name and renames in one step, so an entry
    // created in between cannot be overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two errors can mean that the flag or the call is not supported. Any other, such as
    // EEXIST for a name already taken, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace flag: the check and the rename are two steps.
    return !PathExists(to) && std::rename(from.constData(), to.constData()) == 0;
}

std::vector<FolderEntry> FilesWithExtension(const QByteArray& folder, QByteArrayView extension) {
    std::optional<std::vector<FolderEntry>> entries = ReadFolder(folder, EntryKinds::Everything);
    if (!entries) {
        return {};
    }
    std::vector<FolderEntry> files;
    for (FolderEntry& entry : *entries) {
        // is_file is also true for a link to a regular file, because ReadFolder took the target's
        // status.
        if (entry.is_file && !entry.name.startsWith('.') &&
            EndsWithIgnoringCase(entry.name, extension)) {
            files.push_back(std::move(entry));
        }
    }
    std::sort(files.begin(), files.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        if (order != 0) {
            return order < 0;
        }
        // Names that differ only in case, such as "a.zip" and "A.zip", are ordered by their exact
        // text, and different bytes shown as the same text by the raw name. This keeps the order
        // the same from one reading to the next.
        return a.text != b.text ? a.text < b.text : a.name < b.name;
    });
    return files;
}

} // namespace tessaly
