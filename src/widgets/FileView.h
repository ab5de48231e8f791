#pragma once

#include "widgets/FolderTree.h"
#include "widgets/FolderTreeLinks.h"

#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <array>
#include <functional>

namespace tessaly {

class FileListModel;

// The file list: the entries of one folder (hidden ones included) in four columns, name with
// icon, size in kilobytes, type and date of last change. A folder tree that links it hands it
// every folder it selects, by its raw path (RawPaths.h), so names that are no UTF-8 show and
// open too; the folder is watched, so what changes on disk shows. The size column draws the
// sizes without their padding, right-aligned, and is widened to fit the widest. Mask restricts the
// files shown to some extensions; folders always show. A click on a column header sorts by it, each
// click turning its direction, the first click after a folder was shown sorting descending. A
// double click on a folder selects it in the linked tree; on a file (or on a folder with no tree)
// it opens it with the desktop's default application when FileExecute is set. A label is edited (a
// click on the selected item, or F2) to rename the entry on disk, and the tree's node with it.
class TFileView : public QTreeView, public FileViewLink {
    Q_OBJECT

public:
    using ReadableCheck = std::function<bool(const QByteArray& path)>;

    explicit TFileView(QWidget* parent = nullptr);
    ~TFileView() override;

    // Shows this folder (an absolute path); a path that names no folder shows "/". A folder that
    // cannot be read leaves the entries shown as they were and makes a linked tree go back to
    // its previous folder.
    void SetFolder(const QString& folder) override;
    void SetRawFolder(const QByteArray& folder) override;
    void SetLinkedTree(TFolderView* tree) override { linked_tree_ = tree; }
    TFolderView* LinkedTree() const { return linked_tree_; }

    // The folder shown, as shown and raw; empty before the first SetFolder.
    QString Folder() const;
    QByteArray RawFolder() const;
    const QStringList& Mask() const;
    // One extension per line, each with its dot (".BMP").
    void SetMask(const QStringList& mask);
    bool FileExecute() const { return file_execute_; }
    void SetFileExecute(bool on) { file_execute_ = on; }
    ContextMenuLink* ContextMenu() const { return context_menu_.Get(); }
    void SetContextMenu(ContextMenuLink* menu) { context_menu_.Set(menu); }

    // The sort direction of each column, +1 or -1; all +1 after a folder is shown.
    const std::array<int, 4>& SortDirections() const { return sort_directions_; }

    FileListModel* ListModel() const { return model_; }
    // Replaceable so tests can make a folder unreadable without depending on permissions.
    void SetReadableCheck(ReadableCheck check);

signals:
    // After an entry was handed to the desktop by a double click.
    void OnDblClick(QObject* source);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Fill();
    void FitSizeColumn();
    void ColumnClick(int column);
    void DblClick(const QModelIndex& index);
    void OnRenamed(const QString& old_name, const QString& new_name, bool is_folder);

    FileListModel* model_;
    QPointer<TFolderView> linked_tree_;
    detail::WatchedLink<ContextMenuLink> context_menu_;
    std::array<int, 4> sort_directions_{1, 1, 1, 1};
    ReadableCheck readable_;
    bool file_execute_ = true;
    bool going_back_ = false;
};

} // namespace tessaly
