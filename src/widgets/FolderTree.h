#pragma once

#include "widgets/FolderTreeLinks.h"

#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

namespace tessaly {

class ShellIconProvider;
class FolderTreeModel;

namespace detail {

// A link to a view or menu that is not owned: it reads as none once the object behind it (when
// that is a QObject) has been destroyed.
template <typename Link> class WatchedLink {
public:
    Link* Get() const { return watched_ && object_.isNull() ? nullptr : link_; }
    void Set(Link* link) {
        link_ = link;
        object_ = dynamic_cast<QObject*>(link);
        watched_ = !object_.isNull();
    }

private:
    Link* link_ = nullptr;
    QPointer<QObject> object_;
    bool watched_ = false;
};

} // namespace detail

// The folder tree: "/" at the top, below each folder its subfolders (hidden ones included, files
// never), in name order ignoring case. A folder is listed when its node is expanded; only folders
// with subfolders show an expand button, looked at again when a folder is expanded or selected.
// The folders on show are watched, so folders made, removed or renamed on disk appear, go or move
// by themselves; a selected folder that goes away leaves its parent selected.
//
// Nodes are indexes of FolderModel(); a node's name is its absolute path (see FolderTreeLinks.h for
// how shell item names map to paths). Paths are kept raw (RawPaths.h): a name that is no UTF-8
// shows in code page 932 (or with %XX), and the Raw methods give and take the real bytes, which
// the text forms (the paths as shown) cannot always carry. The tree is built by Loaded(), which
// the owner calls once it has connected OnChange; showing the tree, or any of the selecting
// operations, builds it too.
//
// Each node shows its folder's icon; the selected node shows the folder's open icon instead.
// Names longer than the width give the tree a horizontal scroll bar, and a node scrolled to is
// brought into view sideways too.
//
// Labels are edited by a click on the selected node or F2 (a double click expands): the folder is
// renamed on disk (its parent's raw path and the typed name), the top folder cannot be renamed,
// and a rename the file system refuses leaves the old name on the label.
class TFolderView : public QTreeView {
    Q_OBJECT

public:
    explicit TFolderView(QWidget* parent = nullptr);
    ~TFolderView() override;

    // Builds the tree, once: selects "/" (raising OnChange) and lists its subfolders.
    void Loaded();

    // The selected folder's absolute path, as shown and raw; empty with no selection.
    QString SelectedPath() const;
    QByteArray SelectedRawPath() const;
    // The absolute path of an existing folder expands the tree along it and selects that folder.
    // The path of anything else that exists (a file), and the empty text, clear the selection.
    // Any other text (relative, or naming nothing) changes nothing.
    void SetSelectedPath(const QString& path);
    void SetSelectedRawPath(const QByteArray& path);

    // Selects the subfolder of the selected folder with this name (raw, or as shown); none found
    // clears the selection.
    void SelectChildByID(const QString& name);
    void SelectChildByRawName(const QByteArray& name);
    // Selects the folder with this absolute path (raw, or as shown); none found clears the
    // selection.
    void SelectByIDList(const QString& path);
    void SelectByRawIDList(const QByteArray& path);
    // A subfolder of the selected folder has been renamed on disk by someone else (the file
    // list): the tree takes the new name.
    void RenameChild(const QString& old_name, const QString& new_name);

    FileViewLink* FileView() const { return file_view_.Get(); }
    void SetFileView(FileViewLink* view);
    ContextMenuLink* ContextMenu() const { return context_menu_.Get(); }
    // Linking a menu makes a right click select the node under the pointer.
    void SetContextMenu(ContextMenuLink* menu);
    // Set and cleared by the path combo when it links itself to this tree.
    ComboViewLink* ComboView() const { return combo_view_.Get(); }
    void SetComboView(ComboViewLink* combo) { combo_view_.Set(combo); }

    bool RightClickSelect() const { return right_click_select_; }
    void SetRightClickSelect(bool on) { right_click_select_ = on; }

    // The node last reported by a selection change, and the one reported before it.
    QModelIndex CurrentNode() const { return current_node_; }
    QModelIndex PreviousNode() const { return previous_node_; }
    // True while the tree is being built or nodes are being added; selection changes then
    // still raise OnChange but do not reach the linked views.
    bool Busy() const { return busy_ > 0; }

    // The absolute path of a node, as shown and raw; empty for none.
    QString NodePath(const QModelIndex& node) const;
    QByteArray NodeRawPath(const QModelIndex& node) const;
    // The icon a node shows: its folder's open icon when it is selected, else its normal icon.
    QIcon NodeIcon(const QModelIndex& node) const;
    FolderTreeModel* FolderModel() const { return model_; }

    // Where the nodes' icons come from; the default one unless replaced. The provider is not
    // owned; none goes back to the default.
    ShellIconProvider* IconProvider() const { return icons_; }
    void SetIconProvider(ShellIconProvider* icons);

    // Also brings the node's icon and name into view sideways.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // The selection has changed to node (an invalid index when it was cleared). Raised for every
    // change, before the linked views are told; CurrentNode() still gives the node before it.
    // A folder that could not be read when it was expanded also raises it, for CurrentNode().
    void OnChange(QObject* source, const QModelIndex& node);
    // The entries of the selected folder (its files too) changed on disk.
    void SelectedFolderContentsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void BuildRoot();
    QModelIndex SelectedNode() const;
    void SelectNode(const QModelIndex& node);
    void OnSelectionChanged();
    void Change(const QModelIndex& node);
    void UpdateLinkedViews(const QModelIndex& node);
    void OnFolderLoaded(const QModelIndex& folder, bool readable);
    void OnFolderRenamed();
    QModelIndex FindChildNode(const QModelIndex& node, const QByteArray& name, const QString& text);
    QModelIndex FindNodeByIDList(const QString& path);
    QModelIndex FindNodeByRawIDList(const QByteArray& path);
    // The name column is as wide as its widest shown node, and at least as the view.
    void ScheduleFit();
    void FitColumn();

    FolderTreeModel* model_;
    ShellIconProvider* icons_ = nullptr;
    detail::WatchedLink<FileViewLink> file_view_;
    detail::WatchedLink<ContextMenuLink> context_menu_;
    detail::WatchedLink<ComboViewLink> combo_view_;
    QPersistentModelIndex current_node_;
    QPersistentModelIndex previous_node_;
    int busy_ = 0;
    bool built_ = false;
    bool right_click_select_ = false;
    bool fit_pending_ = false;
    bool rescrolling_ = false;
};

} // namespace tessaly
