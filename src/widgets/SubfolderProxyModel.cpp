/*
 * Shows folders through a proxy over a file-system model and remembers, in a hash keyed by path,
 * what is known of their subfolders. hasChildren fills the hash with a quick look at the disk,
 * fetchMore marks a folder as loading, and OnDirectoryLoaded replaces the mark with the result and
 * tells the views. Renames and removals drop the entries they make stale.
 */
#include "widgets/SubfolderProxyModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileSystemModel>
#include <dirent.h>

namespace tessaly {

namespace {

constexpr QDir::Filters kFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;

// The top folder already ends in a slash, so "/" and "home" give "/home" and not "//home". An
// empty name gives the folder with a closing slash, which ForgetBelow uses as a prefix.
QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

bool FolderIsReadable(const QString& path) {
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (folder == nullptr) {
        return false;
    }
    ::closedir(folder);
    return true;
}

SubfolderProxyModel::SubfolderProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent), file_system_(new QFileSystemModel(this)),
      readable_(FolderIsReadable) {
    file_system_->setFilter(kFolderFilter);
    file_system_->setReadOnly(false);
    setSourceModel(file_system_);
    setDynamicSortFilter(true);
    // Dynamic sorting starts only once a sort column is chosen; without this call the rows keep
    // the source's order.
    sort(0, Qt::AscendingOrder);

    connect(file_system_, &QFileSystemModel::directoryLoaded, this,
            &SubfolderProxyModel::OnDirectoryLoaded);
    connect(file_system_, &QFileSystemModel::fileRenamed, this,
            [this](const QString& folder, const QString& old_name, const QString&) {
                ForgetBelow(JoinPath(folder, old_name));
                // The file system model renames a node in place without reporting a change
                // of its data, so its place among its siblings is found again here.
                invalidate();
            });
    connect(file_system_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent_index, int first, int last) {
                // The signal comes before the removal, while the rows can still be asked for their
                // paths.
                for (int row = first; row <= last; ++row) {
                    ForgetBelow(file_system_->filePath(file_system_->index(row, 0, parent_index)));
                }
            });
}

SubfolderProxyModel::~SubfolderProxyModel() = default;

void SubfolderProxyModel::Start() {
    file_system_->setRootPath(QStringLiteral("/"));
}

QString SubfolderProxyModel::FilePath(const QModelIndex& index) const {
    if (!index.isValid()) {
        return {};
    }
    return file_system_->filePath(mapToSource(index));
}

QModelIndex SubfolderProxyModel::IndexOfPath(const QString& path) const {
    return mapFromSource(file_system_->index(path));
}

void SubfolderProxyModel::Relist(const QString& path) {
    // The file system model lists a folder once and then only follows what its watcher reports;
    // it forgets that a folder was listed when the folder stops being its root path. So the
    // folder becomes the root for a moment, and "/" again, which lists "/" anew as well.
    const QString top = file_system_->rootPath();
    QString away = path;
    // Setting the root path it already has would do nothing, so the top folder needs another root
    // in between: the home folder, or the temporary one if home is the top itself.
    if (path == top) {
        away = QDir::homePath() != top ? QDir::homePath() : QDir::tempPath();
    }
    file_system_->setRootPath(away);
    file_system_->setRootPath(top);
    if (path != top) {
        file_system_->fetchMore(file_system_->index(path));
    }
}

void SubfolderProxyModel::SetReadableCheck(ReadableCheck check) {
    // An empty function brings the default check back. The hash is emptied because its entries
    // rest on the old check's answers.
    readable_ = check ? std::move(check) : ReadableCheck(FolderIsReadable);
    listing_.clear();
}

SubfolderProxyModel::Listing SubfolderProxyModel::Peek(const QString& path) const {
    // This test goes first because an unreadable folder yields no entries and would pass for one
    // without subfolders.
    if (!readable_(path)) {
        return Listing::Unreadable;
    }
    QDirIterator entries(path, kFolderFilter);
    return entries.hasNext() ? Listing::HasSubfolders : Listing::NoSubfolders;
}

bool SubfolderProxyModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return QSortFilterProxyModel::hasChildren(parent);
    }
    const QModelIndex source = mapToSource(parent);
    if (!file_system_->isDir(source)) {
        return false;
    }
    // Rows already in the model settle the question without touching the disk, and they outweigh
    // an older entry in the hash.
    if (file_system_->rowCount(source) > 0) {
        return true;
    }
    const QString path = file_system_->filePath(source);
    auto known = listing_.find(path);
    if (known == listing_.end()) {
        known = listing_.insert(path, Peek(path));
    }
    // Unreadable and Loading both count as yes, so the button stays until a listing proves the
    // folder empty.
    return *known != Listing::NoSubfolders;
}

bool SubfolderProxyModel::canFetchMore(const QModelIndex& parent) const {
    // The source model has nothing more to fetch once a folder was listed, even if the read
    // failed. Saying yes here makes a view call fetchMore again.
    if (parent.isValid() &&
        listing_.value(FilePath(parent), Listing::Loading) == Listing::Unreadable) {
        return true;
    }
    return QSortFilterProxyModel::canFetchMore(parent);
}

void SubfolderProxyModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) {
        QSortFilterProxyModel::fetchMore(parent);
        return;
    }
    const QModelIndex source = mapToSource(parent);
    const QString path = file_system_->filePath(source);
    if (file_system_->canFetchMore(source)) {
        listing_[path] = Listing::Loading;
        file_system_->fetchMore(source);
    } else if (listing_.value(path, Listing::Loading) == Listing::Unreadable) {
        // With the Loading mark set, canFetchMore stops offering the folder as unreadable until
        // OnDirectoryLoaded stores a new result.
        listing_[path] = Listing::Loading;
        Relist(path);
    }
}

Qt::ItemFlags SubfolderProxyModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QSortFilterProxyModel::flags(index);
    if (index.isValid() && !index.parent().isValid()) {
        result &= ~Qt::ItemIsEditable;
    }
    return result;
}

bool SubfolderProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString a = file_system_->fileName(left);
    const QString b = file_system_->fileName(right);
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    // Names that differ only in case get a fixed order: "Docs" and "docs" compare equal above, and
    // then "Docs" goes first because capitals have the lower codes.
    return order != 0 ? order < 0 : a < b;
}

bool SubfolderProxyModel::filterAcceptsColumn(int source_column, const QModelIndex&) const {
    return source_column == 0;
}

void SubfolderProxyModel::OnDirectoryLoaded(const QString& path) {
    const QModelIndex source = file_system_->index(path);
    if (!source.isValid()) {
        return;
    }
    bool readable = true;
    if (file_system_->rowCount(source) > 0) {
        listing_[path] = Listing::HasSubfolders;
    } else {
        // No rows can mean an empty folder or a failed read, so the check decides which.
        readable = readable_(path);
        listing_[path] = readable ? Listing::NoSubfolders : Listing::Unreadable;
    }
    const QModelIndex folder = mapFromSource(source);
    // The hash is updated before this signal, so a view that asks hasChildren in response gets the
    // new answer.
    emit dataChanged(folder, folder);
    emit FolderLoaded(folder, readable);
}

void SubfolderProxyModel::ForgetBelow(const QString& path) {
    // An empty path would give the prefix "/" and so wipe the whole hash.
    if (path.isEmpty()) {
        return;
    }
    const QString prefix = JoinPath(path, QString());
    for (auto entry = listing_.begin(); entry != listing_.end();) {
        // The slash in the prefix keeps siblings apart: forgetting "/a/b" drops "/a/b/c" but
        // leaves "/a/bc".
        if (entry.key() == path || entry.key().startsWith(prefix)) {
            entry = listing_.erase(entry);
        } else {
            ++entry;
        }
    }
}

} // namespace tessaly
