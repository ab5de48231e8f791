#pragma once

// Reading folders by their raw paths (see RawPaths.h), for the views that list them: the folder
// tree, the file list and the main window's list of archives.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tessaly {

struct FolderEntry {
    QByteArray name;        // the raw name
    QString text;           // the name as shown (NameText)
    bool is_folder = false; // a folder, or a link to one
    bool is_file = false;   // a regular file, or a link to one
    bool is_link = false;   // a symbolic link, whatever it points at
    qint64 size = 0;        // of the file the entry names (for a link, its target)
    QDateTime modified;     // likewise
};

enum class EntryKinds {
    Folders,   // only folders and links to folders; size and time are not read
    Everything // every entry but "." and ".."
};

// The entries of a folder, in no order; none when it cannot be read.
std::optional<std::vector<FolderEntry>> ReadFolder(const QByteArray& folder, EntryKinds kinds);

// Whether the folder holds a subfolder (or a link to one), reading no further than the first;
// none when it cannot be read.
std::optional<bool> HasSubfolder(const QByteArray& folder);

// Opens the folder for reading and closes it again.
bool FolderIsReadable(const QByteArray& folder);
// Whether the path names a folder (following links).
bool IsFolder(const QByteArray& path);
// Whether something (also a broken link) has this path.
bool PathExists(const QByteArray& path);

// Renames an entry of a folder; false when the file system refuses or when something already
// has the new name (nothing is ever replaced).
bool RenameEntry(const QByteArray& folder, const QByteArray& old_name, const QByteArray& new_name);

// The regular files of a folder (links to files too, hidden ones not) whose name ends in the
// extension, ignoring the case of a to z, sorted by the shown name ignoring case; none found,
// or a folder that cannot be read, gives an empty list.
std::vector<FolderEntry> FilesWithExtension(const QByteArray& folder, QByteArrayView extension);

} // namespace tessaly
