#include "widgets/FolderTree.h"

#include "widgets/FolderIcons.h"
#include "widgets/SubfolderProxyModel.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace tessaly {

namespace {

// Counts the stretches in which the tree is busy; they may nest.
class BusyScope {
public:
    explicit BusyScope(int& busy) : busy_(busy) { ++busy_; }
    ~BusyScope() { --busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& busy_;
};

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Draws each node with the icon the tree gives it, so the selected one with its open icon.
class NodeIconDelegate : public QStyledItemDelegate {
public:
    explicit NodeIconDelegate(TFolderView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = tree_->NodeIcon(index);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

private:
    TFolderView* tree_;
};

} // namespace

TFolderView::TFolderView(QWidget* parent)
    : QTreeView(parent), model_(new SubfolderProxyModel(this)) {
    resize(200, 200);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setModel(model_);
    setItemDelegate(new NodeIconDelegate(this));
    SetIconProvider(nullptr);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFolderView::OnSelectionChanged);
    connect(model_, &SubfolderProxyModel::FolderLoaded, this, &TFolderView::OnFolderLoaded);
    QFileSystemModel* file_system = model_->FileSystem();
    connect(file_system, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { ++busy_; });
    connect(file_system, &QAbstractItemModel::rowsInserted, this, [this] { --busy_; });
    connect(file_system, &QFileSystemModel::fileRenamed, this, &TFolderView::OnFolderRenamed);
}

TFolderView::~TFolderView() {
    if (FileViewLink* view = FileView()) {
        view->SetLinkedTree(nullptr);
    }
}

void TFolderView::Loaded() {
    if (!built_) {
        BuildRoot();
    }
}

void TFolderView::BuildRoot() {
    if (Busy()) {
        return;
    }
    built_ = true;
    {
        BusyScope busy(busy_);
        model_->Start();
    }
    const QModelIndex root = model_->index(0, 0);
    if (!root.isValid()) {
        return;
    }
    SelectNode(root);
    expand(root);
}

QString TFolderView::NodePath(const QModelIndex& node) const {
    return model_->FilePath(node);
}

QIcon TFolderView::NodeIcon(const QModelIndex& node) const {
    if (!node.isValid()) {
        return {};
    }
    if (selectionModel()->isSelected(node)) {
        return icons_->OpenIcon(model_->FileSystem()->fileInfo(model_->mapToSource(node)));
    }
    return qvariant_cast<QIcon>(node.data(Qt::DecorationRole));
}

void TFolderView::SetIconProvider(ShellIconProvider* icons) {
    icons_ = icons != nullptr ? icons : &DefaultShellIcons();
    model_->FileSystem()->setIconProvider(icons_);
    viewport()->update();
}

QString TFolderView::SelectedPath() const {
    return NodePath(SelectedNode());
}

void TFolderView::SetSelectedPath(const QString& text) {
    Loaded();
    if (text.isEmpty()) {
        SelectNode({});
        return;
    }
    if (!QDir::isAbsolutePath(text)) {
        return;
    }
    const QString path = QDir::cleanPath(text);
    const QFileInfo info(path);
    if (!info.exists()) {
        return;
    }
    SelectNode(info.isDir() ? FindNodeByIDList(path) : QModelIndex());
}

void TFolderView::SelectChildByID(const QString& name) {
    Loaded();
    SelectNode(FindChildNode(SelectedNode(), name));
}

void TFolderView::SelectByIDList(const QString& path) {
    Loaded();
    SelectNode(FindNodeByIDList(path));
}

void TFolderView::RenameChild(const QString& old_name, const QString& new_name) {
    Loaded();
    const QModelIndex selected = SelectedNode();
    if (!IsPlainName(new_name) || !FindChildNode(selected, old_name).isValid()) {
        return;
    }
    // The file system model has no way to rename a node without renaming the file; listing the
    // folder again replaces the old child by the new one.
    model_->Relist(NodePath(selected));
    if (ComboViewLink* combo = ComboView()) {
        combo->ShowFolder(NodePath(selected));
    }
}

void TFolderView::SetFileView(FileViewLink* view) {
    FileViewLink* old_view = FileView();
    if (old_view != nullptr && old_view != view) {
        old_view->SetLinkedTree(nullptr);
    }
    file_view_.Set(view);
    if (view != nullptr) {
        view->SetLinkedTree(this);
    }
}

void TFolderView::SetContextMenu(ContextMenuLink* menu) {
    context_menu_.Set(menu);
    if (menu != nullptr) {
        right_click_select_ = true;
    }
}

QModelIndex TFolderView::SelectedNode() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void TFolderView::SelectNode(const QModelIndex& node) {
    if (!node.isValid()) {
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    scrollTo(node);
}

void TFolderView::OnSelectionChanged() {
    const QModelIndex node = SelectedNode();
    if (current_node_ == node) {
        return;
    }
    Change(node);
}

void TFolderView::Change(const QModelIndex& node) {
    emit OnChange(this, node);
    previous_node_ = current_node_;
    current_node_ = node;
    UpdateLinkedViews(node);
}

void TFolderView::UpdateLinkedViews(const QModelIndex& node) {
    if (!node.isValid() || Busy()) {
        return;
    }
    const QString path = NodePath(node);
    if (FileViewLink* view = FileView()) {
        view->SetFolder(path);
    }
    if (ComboViewLink* combo = ComboView()) {
        combo->ShowFolder(path);
    }
}

void TFolderView::OnFolderLoaded(const QModelIndex& folder, bool readable) {
    if (!folder.isValid()) {
        return;
    }
    if (!model_->hasChildren(folder) || !readable) {
        // Collapsed, so that the next expansion asks for the folder again; the view also
        // redraws the button, which it otherwise keeps from its last layout.
        collapse(folder);
        scheduleDelayedItemsLayout();
    }
    if (readable) {
        return;
    }
    // The folder could not be read: the selection goes back to the node last reported, and the
    // owner hears of it again even when the selection did not move.
    const QModelIndex current = current_node_;
    if (current.isValid() && SelectedNode() != current) {
        SelectNode(current);
    } else if (current.isValid()) {
        emit OnChange(this, current);
        UpdateLinkedViews(current);
    }
}

void TFolderView::OnFolderRenamed() {
    ComboViewLink* combo = ComboView();
    const QModelIndex selected = SelectedNode();
    if (combo != nullptr && selected.isValid()) {
        combo->ShowFolder(NodePath(selected));
    }
}

QModelIndex TFolderView::FindChildNode(const QModelIndex& node, const QString& name) {
    if (!node.isValid() || !IsPlainName(name)) {
        return {};
    }
    expand(node);
    const QFileSystemModel* file_system = model_->FileSystem();
    const int rows = model_->rowCount(node);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model_->index(row, 0, node);
        if (file_system->fileName(model_->mapToSource(child)) == name) {
            return child;
        }
    }
    // Not listed yet (the listing runs in the background): the node is made from the path.
    const QString path = JoinPath(NodePath(node), name);
    if (!QFileInfo(path).isDir()) {
        return {};
    }
    const QModelIndex child = model_->IndexOfPath(path);
    return child.isValid() && child.parent() == node ? child : QModelIndex();
}

QModelIndex TFolderView::FindNodeByIDList(const QString& path) {
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    QModelIndex node = model_->index(0, 0);
    if (!node.isValid()) {
        return {};
    }
    expand(node);
    const QStringList names = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        node = FindChildNode(node, name);
        if (!node.isValid()) {
            return {};
        }
    }
    return node;
}

void TFolderView::showEvent(QShowEvent* event) {
    Loaded();
    QTreeView::showEvent(event);
}

void TFolderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && !right_click_select_) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TFolderView::contextMenuEvent(QContextMenuEvent* event) {
    ContextMenuLink* menu = ContextMenu();
    const QModelIndex node = SelectedNode();
    if (menu != nullptr && node.isValid() && node.parent().isValid()) {
        const QPoint point =
            event->reason() == QContextMenuEvent::Mouse ? event->pos() : visualRect(node).center();
        menu->Popup(viewport(), NodePath(node.parent()), point,
                    {model_->FileSystem()->fileName(model_->mapToSource(node))});
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

} // namespace tessaly
