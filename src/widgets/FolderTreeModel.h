#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QIcon>
#include <QMultiHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tessaly {

class FolderWatcher;
class ShellIconProvider;

// The model of a folder tree: one top folder ("/" unless Start is given another), below each
// folder its subfolders (hidden ones and links to folders included, files never), each folder
// kept by its raw path (RawPaths.h), so that names which are no UTF-8 show (as NameText shows
// them) and are opened by their own bytes. Children are sorted by their shown names ignoring
// case.
//
// A folder is listed when a view expands it (the view reports that through SetExpanded) or when
// a path leads through it; listings are read at once, on the calling thread. A folder shows an
// expand button only when it has subfolders: a folder never listed is looked into, no further
// than its first subfolder; one whose listing came back empty has none; one that could not be
// read keeps it, its next expansion reading it again. What is known is looked at again when a
// folder is expanded (its subfolders too) or selected (Relook), or its parent listed again
// (Relist).
//
// The folders on show (the top, every folder whose parent is expanded and on show, and the
// pinned one: the selected folder) are watched (FolderWatcher): a folder made, removed or renamed
// there appears, goes or moves without anyone asking, and a folder whose subfolders change gets
// or loses its button.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        FilePathRole = Qt::UserRole + 1, // the path as shown (QString)
        RawPathRole = Qt::UserRole + 2,  // the raw path (QByteArray)
    };
    // Whether a folder can be listed; replaceable so tests can make a folder unreadable
    // without depending on permissions.
    using ReadableCheck = std::function<bool(const QByteArray& path)>;

    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // Makes the top folder (an absolute raw path); until then the model holds nothing.
    void Start(const QByteArray& top = QByteArrayLiteral("/"));

    // The path of a folder, as shown and raw; empty for no folder.
    QString FilePath(const QModelIndex& index) const;
    QByteArray RawPath(const QModelIndex& index) const;
    // The name of a folder (the top folder's is its path), as shown and raw.
    QString FileName(const QModelIndex& index) const;
    QByteArray RawName(const QModelIndex& index) const;

    // The folder with this absolute path, or an invalid index; the folders along the path are
    // listed on the way where they were not yet.
    QModelIndex IndexOfPath(const QString& path);
    QModelIndex IndexOfRawPath(const QByteArray& path);
    // The subfolder of folder with this raw name, or shown with this text (the raw name is
    // tried first); the folder is listed first where it was not yet, and again when the name
    // names a folder that the listing does not hold yet.
    QModelIndex Child(const QModelIndex& folder, const QByteArray& name);
    QModelIndex ChildByText(const QModelIndex& folder, const QString& name);

    // A view expanded or collapsed a folder. Expanding lists the folder anew (and the listed
    // folders below it) and raises FolderLoaded; both change which folders are watched.
    void SetExpanded(const QModelIndex& folder, bool expanded);
    // The folder watched whatever is expanded (the selected one); none for no folder.
    void SetPinned(const QModelIndex& folder);
    // Looks at a folder again: lists it anew where it was listed, else looks anew whether it
    // has subfolders.
    void Relook(const QModelIndex& folder);
    // Lists a folder anew, and looks again at its subfolders' buttons.
    void Relist(const QModelIndex& folder);

    void SetReadableCheck(ReadableCheck check);
    // Watching is on unless turned off; off, only a new listing shows what changed on disk.
    void SetWatching(bool on);
    bool IsWatched(const QModelIndex& folder) const;
    // No renaming by setData.
    void SetReadOnly(bool on) { read_only_ = on; }
    // Where the folders' icons come from; none means the default one. Not owned.
    void SetIconProvider(ShellIconProvider* icons);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames the folder on disk: its parent's raw path and the typed name (UTF-8). The top
    // folder cannot be renamed; a name with a separator, ".", "..", or the name of anything
    // that exists is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // An expanded folder has been listed; readable is false when it could not be read.
    void FolderLoaded(const QModelIndex& folder, bool readable);
    // Some folder's expand button may have changed: views lay out their items again.
    void ExpandButtonsChanged();
    // A folder was renamed through setData.
    void FolderRenamed(const QModelIndex& folder);
    // The entries (files too) of a watched folder changed on disk.
    void FolderContentsChanged(const QModelIndex& folder);

private:
    struct Node;
    using NodePtr = std::unique_ptr<Node>;

    // In name order ignoring case; names equal but for case by their text, then by their bytes.
    static bool Before(const Node& a, const Node& b);
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    QByteArray PathOf(const Node* node) const;
    int Peek(const Node* node) const;
    bool Update(Node* node, bool relook);
    Node* ChildNode(Node* node, const QByteArray& name);
    void RemoveRows(Node* node, int first, int last);
    void MoveToPlace(Node* node);
    void Forget(Node* node);
    bool IsShown(const Node* node) const;
    void SyncWatch(Node* node);
    void SyncWatches(Node* node);
    // Runs a step on the folder once control is back in the event loop.
    void Later(const QModelIndex& folder, void (FolderTreeModel::*step)(const QModelIndex&));
    void ExpandLater(const QModelIndex& folder);
    void OnChanged(int handle);
    void OnOverflowed();

    std::unique_ptr<Node> top_;
    FolderWatcher* watcher_;
    QMultiHash<int, Node*> watched_;
    Node* pinned_ = nullptr;
    ShellIconProvider* icons_;
    ReadableCheck readable_;
    bool watching_ = true;
    bool read_only_ = false;
    // Listings under way: a view that asks for another one meanwhile (from a signal the first
    // raised) gets it once they are done.
    int updating_ = 0;
};

} // namespace tessaly
