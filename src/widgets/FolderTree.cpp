#include "widgets/FolderTree.h"

#include "widgets/FolderIcons.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/RawPaths.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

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

bool IsPlainRawName(const QByteArray& name) {
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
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

TFolderView::TFolderView(QWidget* parent) : QTreeView(parent), model_(new FolderTreeModel(this)) {
    resize(200, 200);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    setModel(model_);
    setItemDelegate(new NodeIconDelegate(this));
    SetIconProvider(nullptr);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFolderView::OnSelectionChanged);
    connect(model_, &FolderTreeModel::FolderLoaded, this, &TFolderView::OnFolderLoaded);
    connect(model_, &FolderTreeModel::FolderRenamed, this, &TFolderView::OnFolderRenamed);
    connect(model_, &FolderTreeModel::ExpandButtonsChanged, this, [this] {
        scheduleDelayedItemsLayout();
        ScheduleFit();
    });
    connect(model_, &FolderTreeModel::FolderContentsChanged, this, [this](const QModelIndex& node) {
        if (node.isValid() && node == SelectedNode()) {
            emit SelectedFolderContentsChanged();
        }
    });
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { ++busy_; });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        --busy_;
        ScheduleFit();
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TFolderView::ScheduleFit);
    connect(model_, &QAbstractItemModel::rowsMoved, this, &TFolderView::ScheduleFit);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TFolderView::ScheduleFit);
    connect(model_, &QAbstractItemModel::modelReset, this, &TFolderView::ScheduleFit);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& node) {
        model_->SetExpanded(node, true);
        ScheduleFit();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& node) {
        model_->SetExpanded(node, false);
        ScheduleFit();
    });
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

QByteArray TFolderView::NodeRawPath(const QModelIndex& node) const {
    return model_->RawPath(node);
}

QIcon TFolderView::NodeIcon(const QModelIndex& node) const {
    if (!node.isValid()) {
        return {};
    }
    if (selectionModel()->isSelected(node)) {
        return OpenIconOf(*icons_, NodeRawPath(node), true);
    }
    return qvariant_cast<QIcon>(node.data(Qt::DecorationRole));
}

void TFolderView::SetIconProvider(ShellIconProvider* icons) {
    icons_ = icons != nullptr ? icons : &DefaultShellIcons();
    model_->SetIconProvider(icons_);
    viewport()->update();
}

QString TFolderView::SelectedPath() const {
    return NodePath(SelectedNode());
}

QByteArray TFolderView::SelectedRawPath() const {
    return NodeRawPath(SelectedNode());
}

void TFolderView::SetSelectedPath(const QString& text) {
    Loaded();
    if (text.isEmpty()) {
        SelectNode({});
        return;
    }
    if (QDir::isAbsolutePath(text)) {
        SetSelectedRawPath(RawPathOf(text));
    }
}

void TFolderView::SetSelectedRawPath(const QByteArray& raw) {
    Loaded();
    if (raw.isEmpty()) {
        SelectNode({});
        return;
    }
    const QByteArray path = CleanRawPath(raw);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(FsPathOf(path), error);
    if (path.isEmpty() || !std::filesystem::exists(status)) {
        return;
    }
    SelectNode(std::filesystem::is_directory(status) ? FindNodeByRawIDList(path) : QModelIndex());
}

void TFolderView::SelectChildByID(const QString& name) {
    Loaded();
    SelectNode(IsPlainName(name) ? FindChildNode(SelectedNode(), RawPathOf(name), name)
                                 : QModelIndex());
}

void TFolderView::SelectChildByRawName(const QByteArray& name) {
    Loaded();
    SelectNode(FindChildNode(SelectedNode(), name, {}));
}

void TFolderView::SelectByIDList(const QString& path) {
    Loaded();
    SelectNode(FindNodeByIDList(path));
}

void TFolderView::SelectByRawIDList(const QByteArray& path) {
    Loaded();
    SelectNode(FindNodeByRawIDList(path));
}

void TFolderView::RenameChild(const QString& old_name, const QString& new_name) {
    Loaded();
    const QModelIndex selected = SelectedNode();
    if (!IsPlainName(new_name) || !IsPlainName(old_name) || !selected.isValid()) {
        return;
    }
    expand(selected);
    if (!model_->ChildByText(selected, old_name).isValid()) {
        return;
    }
    // Listing the folder again replaces the old child by the new one.
    model_->Relist(selected);
    if (ComboViewLink* combo = ComboView()) {
        combo->ShowRawFolder(NodeRawPath(selected));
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
    model_->SetPinned(node);
    model_->Relook(node);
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
    const QByteArray path = NodeRawPath(node);
    if (FileViewLink* view = FileView()) {
        view->SetRawFolder(path);
    }
    if (ComboViewLink* combo = ComboView()) {
        combo->ShowRawFolder(path);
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
        combo->ShowRawFolder(NodeRawPath(selected));
    }
}

void TFolderView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The selected node, or a folder above it, goes: the parent of what goes is selected
    // instead (the view itself would pick a sibling).
    for (QModelIndex up = SelectedNode(); up.isValid(); up = up.parent()) {
        if (up.parent() == parent && up.row() >= start && up.row() <= end) {
            if (parent.isValid()) {
                selectionModel()->setCurrentIndex(parent, QItemSelectionModel::ClearAndSelect);
            } else {
                selectionModel()->clear();
            }
            break;
        }
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

QModelIndex TFolderView::FindChildNode(const QModelIndex& node, const QByteArray& name,
                                       const QString& text) {
    if (!node.isValid()) {
        return {};
    }
    expand(node);
    QModelIndex child = IsPlainRawName(name) ? model_->Child(node, name) : QModelIndex();
    if (!child.isValid() && IsPlainName(text)) {
        child = model_->ChildByText(node, text);
    }
    return child;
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
        node = FindChildNode(node, RawPathOf(name), name);
        if (!node.isValid()) {
            return {};
        }
    }
    return node;
}

QModelIndex TFolderView::FindNodeByRawIDList(const QByteArray& path) {
    const QByteArray clean = CleanRawPath(path);
    QModelIndex node = model_->index(0, 0);
    if (clean.isEmpty() || !node.isValid()) {
        return {};
    }
    expand(node);
    for (const QByteArray& name : clean.split('/')) {
        if (name.isEmpty()) {
            continue;
        }
        node = FindChildNode(node, name, {});
        if (!node.isValid()) {
            return {};
        }
    }
    return node;
}

void TFolderView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The scroll ranges must know the column's width first.
    if (fit_pending_ && index.isValid()) {
        FitColumn();
    }
    QTreeView::scrollTo(index, hint);
    if (!index.isValid()) {
        return;
    }
    const QRect item = visualRect(index);
    if (!item.isValid()) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int content = itemDelegate()->sizeHint(option, index).width();
    // From the expand button to the end of the name.
    const int left = item.left() - indentation();
    const int right = item.left() + content;
    const int width = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    if (left < 0 || right - left > width) {
        bar->setValue(bar->value() + left);
    } else if (right > width) {
        bar->setValue(bar->value() + right - width);
    }
    // A horizontal scroll bar that the column's new width brings or takes away is laid out
    // later, and changes the height to scroll in: once it is, the node is scrolled to again.
    const bool bar_wanted =
        bar->maximum() > 0 && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    if (!rescrolling_ && bar_wanted != bar->isVisibleTo(this)) {
        QMetaObject::invokeMethod(
            this,
            [this, later = QPersistentModelIndex(index), hint] {
                if (later.isValid()) {
                    rescrolling_ = true;
                    scrollTo(later, hint);
                    rescrolling_ = false;
                }
            },
            Qt::QueuedConnection);
    }
}

void TFolderView::ScheduleFit() {
    if (fit_pending_) {
        return;
    }
    fit_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (fit_pending_) {
            FitColumn();
        }
    });
}

void TFolderView::FitColumn() {
    fit_pending_ = false;
    const int wanted = std::max(sizeHintForColumn(0), viewport()->width());
    if (header()->sectionSize(0) != wanted) {
        header()->resizeSection(0, wanted);
    }
    updateGeometries();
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
        menu->PopupRaw(viewport(), NodeRawPath(node.parent()), point, {model_->RawName(node)});
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

bool TFolderView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        ScheduleFit();
    }
    return QTreeView::viewportEvent(event);
}

} // namespace tessaly
