#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <functional>

class QFileSystemModel;

namespace tessaly {

// The folder tree's model: a QFileSystemModel that lists folders only (hidden ones included),
// seen through a proxy that
// - keeps the name column alone;
// - sorts the children of a folder by name, ignoring case;
// - gives a folder an expand button only when it has subfolders. The file-system model says yes
//   for every folder; here a folder that was never listed is looked into once (stopping at its
//   first subfolder), a folder whose listing came back empty loses its button, and a folder that
//   cannot be read keeps it, its next expansion listing it again;
// - refuses to rename the top folder "/".
// Folders are listed lazily, on the first expansion, by the file-system model's own thread.
class SubfolderProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // Whether a folder can be listed (opened for reading); replaceable so tests can make a
    // folder unreadable without depending on permissions.
    using ReadableCheck = std::function<bool(const QString& path)>;

    explicit SubfolderProxyModel(QObject* parent = nullptr);
    ~SubfolderProxyModel() override;

    QFileSystemModel* FileSystem() const { return file_system_; }

    // Starts the file system model at "/"; until then the model holds nothing.
    void Start();

    // The absolute path of a folder of this model, or empty for no folder.
    QString FilePath(const QModelIndex& index) const;
    // The index of an existing folder given by its absolute path, or an invalid index. The
    // nodes along the path are made on the way, without listing the folders they lie in.
    QModelIndex IndexOfPath(const QString& path) const;

    // Lists a folder again, although it was listed before (after a failed read, or to see a
    // change made where no watcher reports it).
    void Relist(const QString& path);

    void SetReadableCheck(ReadableCheck check);

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A folder's listing has arrived; readable is false when the folder could not be read.
    void FolderLoaded(const QModelIndex& folder, bool readable);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsColumn(int source_column, const QModelIndex& source_parent) const override;

private:
    enum class Listing { HasSubfolders, NoSubfolders, Unreadable, Loading };

    Listing Peek(const QString& path) const;
    void OnDirectoryLoaded(const QString& path);
    void ForgetBelow(const QString& path);

    QFileSystemModel* file_system_;
    ReadableCheck readable_;
    // What is known of each folder that was looked into or listed, by absolute path.
    mutable QHash<QString, Listing> listing_;
};

// Opens the folder for reading and closes it again.
bool FolderIsReadable(const QString& path);

} // namespace tessaly
