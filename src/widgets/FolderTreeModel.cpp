#include "widgets/FolderTreeModel.h"

#include "base/ScopeGuard.h"
#include "widgets/FolderEntries.h"
#include "widgets/FolderIcons.h"
#include "widgets/FolderWatcher.h"
#include "widgets/RawPaths.h"

#include <QPersistentModelIndex>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace tessaly {

namespace {

enum Look { kUnknown, kHasSubfolders, kNoSubfolders, kUnreadable };

} // namespace

struct FolderTreeModel::Node {
    QByteArray name; // the raw name; the top folder's raw path
    QString text;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    // Whether the folder has subfolders, while it is not listed.
    mutable int look = kUnknown;
    bool listed = false;
    bool expanded = false;
    int watch = -1;
    mutable bool has_icon = false;
    mutable QIcon icon;
};

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), watcher_(new FolderWatcher(this)), icons_(&DefaultShellIcons()),
      readable_(FolderIsReadable) {
    connect(watcher_, &FolderWatcher::Changed, this, &FolderTreeModel::OnChanged);
    connect(watcher_, &FolderWatcher::Overflowed, this, &FolderTreeModel::OnOverflowed);
}

FolderTreeModel::~FolderTreeModel() = default;

void FolderTreeModel::Start(const QByteArray& top) {
    beginResetModel();
    if (top_) {
        Forget(top_.get());
    }
    top_ = std::make_unique<Node>();
    top_->name = CleanRawPath(top);
    if (top_->name.isEmpty()) {
        top_->name = QByteArrayLiteral("/");
    }
    top_->text = PathText(top_->name);
    endResetModel();
    SyncWatch(top_.get());
}

FolderTreeModel::Node* FolderTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer())
                                                    : nullptr;
}

QModelIndex FolderTreeModel::IndexOf(const Node* node) const {
    return node != nullptr ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QByteArray FolderTreeModel::PathOf(const Node* node) const {
    if (node->parent == nullptr) {
        return node->name;
    }
    return JoinRawPath(PathOf(node->parent), node->name);
}

QString FolderTreeModel::FilePath(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node != nullptr ? PathText(PathOf(node)) : QString();
}

QByteArray FolderTreeModel::RawPath(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node != nullptr ? PathOf(node) : QByteArray();
}

QString FolderTreeModel::FileName(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node != nullptr ? node->text : QString();
}

QByteArray FolderTreeModel::RawName(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node != nullptr ? node->name : QByteArray();
}

QModelIndex FolderTreeModel::IndexOfPath(const QString& path) {
    return IndexOfRawPath(RawPathOf(path));
}

QModelIndex FolderTreeModel::IndexOfRawPath(const QByteArray& path) {
    const QByteArray clean = CleanRawPath(path);
    if (!top_ || clean.isEmpty()) {
        return {};
    }
    const QByteArray& top = top_->name;
    if (clean == top) {
        return IndexOf(top_.get());
    }
    const QByteArray prefix = top == "/" ? top : top + '/';
    if (!clean.startsWith(prefix)) {
        return {};
    }
    Node* node = top_.get();
    for (const QByteArray& name : clean.mid(prefix.size()).split('/')) {
        node = ChildNode(node, name);
        if (node == nullptr) {
            return {};
        }
    }
    return IndexOf(node);
}

QModelIndex FolderTreeModel::Child(const QModelIndex& folder, const QByteArray& name) {
    Node* node = NodeOf(folder);
    return node != nullptr ? IndexOf(ChildNode(node, name)) : QModelIndex();
}

QModelIndex FolderTreeModel::ChildByText(const QModelIndex& folder, const QString& name) {
    Node* node = NodeOf(folder);
    if (node == nullptr || name.isEmpty()) {
        return {};
    }
    if (Node* child = ChildNode(node, RawPathOf(name))) {
        return IndexOf(child);
    }
    for (const NodePtr& child : node->children) {
        if (child->text == name) {
            return IndexOf(child.get());
        }
    }
    return {};
}

FolderTreeModel::Node* FolderTreeModel::ChildNode(Node* node, const QByteArray& name) {
    if (name.isEmpty() || name.contains('/')) {
        return nullptr;
    }
    const auto find = [&]() -> Node* {
        for (const NodePtr& child : node->children) {
            if (child->name == name) {
                return child.get();
            }
        }
        return nullptr;
    };
    if (!node->listed) {
        Update(node, false);
    }
    Node* child = find();
    if (child == nullptr && IsFolder(JoinRawPath(PathOf(node), name))) {
        // Made since the folder was listed, and not reported yet.
        Update(node, false);
        child = find();
    }
    return child;
}

int FolderTreeModel::Peek(const Node* node) const {
    const QByteArray path = PathOf(node);
    if (!readable_(path)) {
        return kUnreadable;
    }
    const std::optional<bool> has = HasSubfolder(path);
    return !has ? kUnreadable : *has ? kHasSubfolders : kNoSubfolders;
}

bool FolderTreeModel::Before(const Node& a, const Node& b) {
    const int order = QString::compare(a.text, b.text, Qt::CaseInsensitive);
    if (order != 0) {
        return order < 0;
    }
    return a.text != b.text ? a.text < b.text : a.name < b.name;
}

bool FolderTreeModel::Update(Node* node, bool relook) {
    ++updating_;
    const ScopeGuard done([this] { --updating_; });
    const QByteArray path = PathOf(node);
    std::optional<std::vector<FolderEntry>> entries;
    if (readable_(path)) {
        entries = ReadFolder(path, EntryKinds::Folders);
    }
    if (!entries) {
        if (!node->children.empty()) {
            RemoveRows(node, 0, static_cast<int>(node->children.size()) - 1);
        }
        node->listed = false;
        node->look = kUnreadable;
        return false;
    }

    QSet<QByteArray> on_disk;
    on_disk.reserve(static_cast<qsizetype>(entries->size()));
    for (const FolderEntry& entry : *entries) {
        on_disk.insert(entry.name);
    }
    for (int last = static_cast<int>(node->children.size()) - 1; last >= 0;) {
        if (on_disk.contains(node->children[last]->name)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !on_disk.contains(node->children[first - 1]->name)) {
            --first;
        }
        RemoveRows(node, first, last);
        last = first - 1;
    }

    QSet<QByteArray> known;
    known.reserve(static_cast<qsizetype>(node->children.size()));
    for (const NodePtr& child : node->children) {
        known.insert(child->name);
    }
    std::vector<NodePtr> added;
    for (FolderEntry& entry : *entries) {
        if (!known.contains(entry.name)) {
            auto child = std::make_unique<Node>();
            child->name = std::move(entry.name);
            child->text = std::move(entry.text);
            child->parent = node;
            added.push_back(std::move(child));
        }
    }
    std::sort(added.begin(), added.end(),
              [](const NodePtr& a, const NodePtr& b) { return Before(*a, *b); });
    const QModelIndex folder = IndexOf(node);
    auto& children = node->children;
    const auto renumber = [&](std::size_t from) {
        for (std::size_t row = from; row < children.size(); ++row) {
            children[row]->row = static_cast<int>(row);
        }
    };
    if (children.empty() && !added.empty()) {
        beginInsertRows(folder, 0, static_cast<int>(added.size()) - 1);
        children = std::move(added);
        renumber(0);
        endInsertRows();
        added.clear();
        for (const NodePtr& child : children) {
            SyncWatch(child.get());
        }
    }
    for (NodePtr& child : added) {
        const auto place =
            std::lower_bound(children.begin(), children.end(), child,
                             [](const NodePtr& a, const NodePtr& b) { return Before(*a, *b); });
        const auto row = static_cast<int>(place - children.begin());
        Node* made = child.get();
        beginInsertRows(folder, row, row);
        children.insert(place, std::move(child));
        renumber(static_cast<std::size_t>(row));
        endInsertRows();
        SyncWatch(made);
    }
    node->listed = true;
    node->look = children.empty() ? kNoSubfolders : kHasSubfolders;

    if (relook) {
        for (const NodePtr& child : children) {
            if (child->listed) {
                Update(child.get(), child->expanded);
            } else {
                child->look = kUnknown;
            }
        }
    }
    return true;
}

void FolderTreeModel::RemoveRows(Node* node, int first, int last) {
    beginRemoveRows(IndexOf(node), first, last);
    auto& children = node->children;
    for (int row = first; row <= last; ++row) {
        Forget(children[row].get());
    }
    children.erase(children.begin() + first, children.begin() + last + 1);
    for (std::size_t row = first; row < children.size(); ++row) {
        children[row]->row = static_cast<int>(row);
    }
    endRemoveRows();
}

void FolderTreeModel::MoveToPlace(Node* node) {
    Node* parent = node->parent;
    auto& children = parent->children;
    const int from = node->row;
    int to = 0;
    for (const NodePtr& other : children) {
        to += other.get() != node && Before(*other, *node);
    }
    if (to == from) {
        return;
    }
    const QModelIndex folder = IndexOf(parent);
    beginMoveRows(folder, from, from, folder, to > from ? to + 1 : to);
    NodePtr moving = std::move(children[from]);
    children.erase(children.begin() + from);
    children.insert(children.begin() + to, std::move(moving));
    for (std::size_t row = 0; row < children.size(); ++row) {
        children[row]->row = static_cast<int>(row);
    }
    endMoveRows();
}

void FolderTreeModel::Forget(Node* node) {
    if (node->watch >= 0) {
        watched_.remove(node->watch, node);
        watcher_->Unwatch(node->watch);
        node->watch = -1;
    }
    if (pinned_ == node) {
        pinned_ = nullptr;
    }
    for (const NodePtr& child : node->children) {
        Forget(child.get());
    }
}

bool FolderTreeModel::IsShown(const Node* node) const {
    for (; node->parent != nullptr; node = node->parent) {
        if (!node->parent->expanded) {
            return false;
        }
    }
    return true;
}

void FolderTreeModel::SyncWatch(Node* node) {
    const bool want = watching_ && (node == pinned_ || IsShown(node));
    if (want && node->watch < 0) {
        node->watch = watcher_->Watch(PathOf(node));
        if (node->watch >= 0) {
            watched_.insert(node->watch, node);
        }
    } else if (!want && node->watch >= 0) {
        watched_.remove(node->watch, node);
        watcher_->Unwatch(node->watch);
        node->watch = -1;
    }
}

void FolderTreeModel::SyncWatches(Node* node) {
    SyncWatch(node);
    for (const NodePtr& child : node->children) {
        SyncWatches(child.get());
    }
}

void FolderTreeModel::Later(const QModelIndex& folder,
                            void (FolderTreeModel::*step)(const QModelIndex&)) {
    QTimer::singleShot(0, this, [this, step, later = QPersistentModelIndex(folder)] {
        if (later.isValid()) {
            (this->*step)(later);
        }
    });
}

void FolderTreeModel::SetExpanded(const QModelIndex& folder, bool expanded) {
    Node* node = NodeOf(folder);
    if (node == nullptr) {
        return;
    }
    if (expanded && updating_ > 0) {
        node->expanded = true;
        Later(folder, &FolderTreeModel::ExpandLater);
        return;
    }
    node->expanded = expanded;
    bool readable = true;
    if (expanded) {
        readable = Update(node, true);
    }
    SyncWatches(node);
    if (expanded) {
        emit ExpandButtonsChanged();
        emit FolderLoaded(IndexOf(node), readable);
    }
}

void FolderTreeModel::SetPinned(const QModelIndex& folder) {
    Node* old = pinned_;
    pinned_ = NodeOf(folder);
    if (old != nullptr && old != pinned_) {
        SyncWatch(old);
    }
    if (pinned_ != nullptr) {
        SyncWatch(pinned_);
    }
}

void FolderTreeModel::ExpandLater(const QModelIndex& folder) {
    if (NodeOf(folder)->expanded) {
        SetExpanded(folder, true);
    }
}

void FolderTreeModel::Relook(const QModelIndex& folder) {
    Node* node = NodeOf(folder);
    if (node == nullptr) {
        return;
    }
    if (updating_ > 0) {
        Later(folder, &FolderTreeModel::Relook);
        return;
    }
    if (node->listed) {
        Update(node, false);
    } else {
        node->look = kUnknown;
    }
    emit ExpandButtonsChanged();
}

void FolderTreeModel::Relist(const QModelIndex& folder) {
    Node* node = NodeOf(folder);
    if (node == nullptr) {
        return;
    }
    if (updating_ > 0) {
        Later(folder, &FolderTreeModel::Relist);
        return;
    }
    Update(node, true);
    emit ExpandButtonsChanged();
}

void FolderTreeModel::SetReadableCheck(ReadableCheck check) {
    readable_ = check ? std::move(check) : ReadableCheck(FolderIsReadable);
    const std::function<void(Node*)> forget_looks = [&](Node* node) {
        node->look = node->listed ? node->look : kUnknown;
        for (const NodePtr& child : node->children) {
            forget_looks(child.get());
        }
    };
    if (top_) {
        forget_looks(top_.get());
    }
}

void FolderTreeModel::SetWatching(bool on) {
    watching_ = on;
    if (top_) {
        SyncWatches(top_.get());
    }
}

bool FolderTreeModel::IsWatched(const QModelIndex& folder) const {
    const Node* node = NodeOf(folder);
    return node != nullptr && node->watch >= 0;
}

void FolderTreeModel::SetIconProvider(ShellIconProvider* icons) {
    icons_ = icons != nullptr ? icons : &DefaultShellIcons();
    const std::function<void(Node*)> forget_icons = [&](Node* node) {
        node->has_icon = false;
        node->icon = QIcon();
        for (const NodePtr& child : node->children) {
            forget_icons(child.get());
        }
    };
    if (top_) {
        forget_icons(top_.get());
    }
}

void FolderTreeModel::OnChanged(int handle) {
    if (updating_ > 0) {
        QTimer::singleShot(0, this, [this, handle] { OnChanged(handle); });
        return;
    }
    const QList<Node*> nodes = watched_.values(handle);
    QList<QPersistentModelIndex> changed;
    for (Node* node : nodes) {
        // A listing before may have taken this one away.
        if (!watched_.contains(handle, node)) {
            continue;
        }
        if (node->listed) {
            Update(node, false);
        } else {
            node->look = kUnknown;
        }
        changed << QPersistentModelIndex(IndexOf(node));
    }
    emit ExpandButtonsChanged();
    for (const QPersistentModelIndex& folder : changed) {
        if (folder.isValid()) {
            emit FolderContentsChanged(folder);
        }
    }
}

void FolderTreeModel::OnOverflowed() {
    for (const int handle : watched_.uniqueKeys()) {
        OnChanged(handle);
    }
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    const Node* node = NodeOf(parent);
    if (node == nullptr) {
        return row == 0 && top_ && !parent.isValid() ? IndexOf(top_.get()) : QModelIndex();
    }
    return row < static_cast<int>(node->children.size()) ? IndexOf(node->children[row].get())
                                                         : QModelIndex();
}

QModelIndex FolderTreeModel::parent(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node != nullptr ? IndexOf(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    const Node* node = NodeOf(parent);
    if (node == nullptr) {
        return top_ && !parent.isValid() ? 1 : 0;
    }
    return static_cast<int>(node->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (node == nullptr) {
        return top_ && !parent.isValid();
    }
    if (!node->children.empty()) {
        return true;
    }
    if (node->listed) {
        return false;
    }
    if (node->look == kUnknown) {
        node->look = Peek(node);
    }
    return node->look != kNoSubfolders;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = NodeOf(index);
    if (node == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->text;
    case Qt::DecorationRole:
        if (!node->has_icon) {
            node->icon = NormalIconOf(*icons_, PathOf(node), true);
            node->has_icon = true;
        }
        return node->icon;
    case FilePathRole:
        return PathText(PathOf(node));
    case RawPathRole:
        return PathOf(node);
    default:
        return {};
    }
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* node = NodeOf(index);
    if (node == nullptr || node->parent == nullptr || role != Qt::EditRole || read_only_) {
        return false;
    }
    const QString typed = value.toString();
    if (typed == node->text) {
        return true;
    }
    if (!IsPlainName(typed)) {
        return false;
    }
    const QByteArray new_name = RawPathOf(typed);
    if (!RenameEntry(PathOf(node->parent), node->name, new_name)) {
        return false;
    }
    node->name = new_name;
    node->text = NameText(new_name);
    node->has_icon = false;
    emit dataChanged(index, index);
    MoveToPlace(node);
    emit FolderRenamed(IndexOf(node));
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    if (node == nullptr) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!read_only_ && node->parent != nullptr) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

} // namespace tessaly
