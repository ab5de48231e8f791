/*
 * Keeps a combo box of folders in step with a linked folder tree. The lines live twice, in
 * entries_ and in the combo's own items, and a line number must mean the same folder in both, so
 * lines are added through InsertEntry and dropped through ClearEntries. A folder to show arrives
 * at ShowRawFolder, which rebuilds the roots and has AddRawIDList insert the chain below the best
 * one. A user's choice goes the other way, through Change to the tree, with busy_ blocking the
 * echo.
 */
#include "widgets/PathCombo.h"

#include "widgets/FolderIcons.h"
#include "widgets/FolderTree.h"
#include "widgets/RawPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QStorageInfo>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <algorithm>

namespace tessaly {

namespace {

constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kOpenIconRole = Qt::UserRole + 2;
// Pixels per level: a line at level 3 is shifted by 30.
constexpr int kIndentPerLevel = 10;

// Indents the icon and text of each line of the drop-down by its depth. The line's background
// and highlight still span the whole line, the indentation drawn like a tree's branch area.
class LevelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The added width reaches the view's column hint, from which showPopup works out how much
    // wider the list must be.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += Indent(index);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Capped at the line's width, so a deep line in a narrow list leaves an empty rectangle,
        // not one of negative width.
        const int indent = std::min(Indent(index), option.rect.width());
        if (indent > 0) {
            QStyleOptionViewItem gap = option;
            initStyleOption(&gap, index);
            gap.rect.setWidth(indent);
            const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_PanelItemViewRow, &gap, painter, option.widget);
        }
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + indent);
        QStyledItemDelegate::paint(painter, indented, index);
    }

private:
    static int Indent(const QModelIndex& index) {
        // A line without the role reads as 0, and a negative level is clamped to 0.
        return std::max(kIndentPerLevel * index.data(kLevelRole).toInt(), 0);
    }
};

// Whether folder lies at or below root, by whole names.
bool Holds(const QByteArray& root, const QByteArray& folder) {
    // "/" needs its own case: with a separator appended it would be "//", which no clean path
    // starts with.
    if (root == "/") {
        return folder.startsWith('/');
    }
    // The appended separator keeps /mnt/a from holding /mnt/ab.
    return folder == root || folder.startsWith(root + '/');
}

// Lines at level 0 or 1 show the whole path; deeper ones show just the last name, as the lines
// above them spell out the rest.
QString LineText(const QByteArray& path, int level) {
    if (level <= 1) {
        return PathText(path);
    }
    return NameText(RawFileName(path));
}

} // namespace

TComboView::TComboView(QWidget* parent) : QComboBox(parent), icons_(&DefaultShellIcons()) {
    resize(200, height());
    setMaxVisibleItems(8);
    // A view does not own its delegate, so the delegate is made a child of the view to be deleted
    // with it.
    view()->setItemDelegate(new LevelDelegate(view()));
    // activated fires when the user picks a line, not on setCurrentIndex, so ShowRawFolder does
    // not come back through Change.
    connect(this, &QComboBox::activated, this, &TComboView::Change);
    FillRoots();
    setCurrentIndex(0);
}

TComboView::~TComboView() {
    // The link is undone only if the tree still points here, since another combo may have taken
    // its place. folder_view_ is a QPointer and reads null once the tree is gone.
    if (folder_view_ != nullptr && folder_view_->ComboView() == this) {
        folder_view_->SetComboView(nullptr);
    }
}

void TComboView::SetFolderView(TFolderView* tree) {
    if (folder_view_ != nullptr && folder_view_ != tree && folder_view_->ComboView() == this) {
        folder_view_->SetComboView(nullptr);
    }
    folder_view_ = tree;
    if (tree != nullptr) {
        tree->SetComboView(this);
    }
}

void TComboView::ClearEntries() {
    entries_.clear();
    clear();
}

// The icons are stored in the items, so a new provider means fetching them again for the existing
// lines.
void TComboView::SetIconProvider(ShellIconProvider* icons) {
    icons_ = icons != nullptr ? icons : &DefaultShellIcons();
    for (int line = 0; line < count(); ++line) {
        SetLineIcons(line);
    }
    update();
}

// entries_ grows before the combo's items because SetLineIcons looks up the path there by line
// number. Lines from this position on move down by one in both lists.
void TComboView::InsertEntry(int line, const QByteArray& path, int level) {
    entries_.insert(entries_.begin() + line, TComboData{PathText(path), level, path});
    insertItem(line, LineText(path, level));
    setItemData(line, level, kLevelRole);
    SetLineIcons(line);
}

void TComboView::SetLineIcons(int line) {
    const QByteArray& folder = entries_[line].RawIDList;
    setItemIcon(line, NormalIconOf(*icons_, folder, true));
    setItemData(line, OpenIconOf(*icons_, folder, true), kOpenIconRole);
}

void TComboView::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    // Without a current line the variant is invalid and the base's icon stays.
    const QVariant open = itemData(currentIndex(), kOpenIconRole);
    if (open.isValid()) {
        option->currentIcon = qvariant_cast<QIcon>(open);
    }
}

void TComboView::FillRoots() {
    ClearEntries();
    InsertEntry(0, QByteArrayLiteral("/"), 0);
    QStringList roots = {QDir::cleanPath(QDir::homePath())};
    QStringList volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        volumes << QDir::cleanPath(volume.rootPath());
    }
    // Only the volumes are sorted, so home stays ahead of them. A volume mounted at the home
    // folder is then skipped as already known.
    std::sort(volumes.begin(), volumes.end());
    roots << volumes;
    for (const QString& root : roots) {
        const bool known =
            std::any_of(entries_.begin(), entries_.end(),
                        [&](const TComboData& entry) { return entry.IDList == root; });
        if (!known && root != QLatin1String("/") && QFileInfo(root).isDir()) {
            InsertEntry(static_cast<int>(entries_.size()), RawPathOf(root), 1);
        }
    }
}

int TComboView::AddIDList(const QString& folder) {
    if (!QDir::isAbsolutePath(folder)) {
        return -1;
    }
    return AddRawIDList(RawPathOf(folder));
}

// Inserts the chain without searching for lines it added earlier; ShowRawFolder calls FillRoots
// first, so there the chain is laid on fresh roots.
int TComboView::AddRawIDList(const QByteArray& folder) {
    const QByteArray path = CleanRawPath(folder);
    if (path.isEmpty()) {
        return -1;
    }
    // The root line: the longest one that holds the folder ("/" holds everything).
    int root_line = 0;
    for (int line = 0; line < static_cast<int>(entries_.size()); ++line) {
        const TComboData& entry = entries_[line];
        if (entry.Level <= 1 && Holds(entry.RawIDList, path) &&
            entry.RawIDList.size() > entries_[root_line].RawIDList.size()) {
            root_line = line;
        }
    }
    // A copy, because InsertEntry below changes entries_ and may move its elements.
    const QByteArray root = entries_[root_line].RawIDList;
    if (path == root) {
        return root_line;
    }
    // Each folder of the chain goes right after its parent's line.
    const QList<QByteArray> names = path.mid(root == "/" ? 1 : root.size() + 1).split('/');
    // With the root /mnt/a at level 1, /mnt/a/b/c leaves the names b and c, which go to the next
    // two lines at levels 2 and 3. Directly under "/" the first name gets level 1, so it shows as
    // a whole path.
    int line = root_line;
    QByteArray prefix = root;
    for (const QByteArray& name : names) {
        prefix = JoinRawPath(prefix, name);
        ++line;
        InsertEntry(line, prefix, entries_[line - 1].Level + 1);
    }
    return line;
}

void TComboView::ShowFolder(const QString& folder) {
    if (folder.isEmpty() || busy_) {
        return;
    }
    ShowRawFolder(RawPathOf(folder));
}

void TComboView::ShowRawFolder(const QByteArray& folder) {
    if (folder.isEmpty() || busy_) {
        return;
    }
    FillRoots();
    const int line = AddRawIDList(folder);
    // A path that is not absolute gives -1 and selects the "/" line.
    setCurrentIndex(line < 0 ? 0 : line);
}

void TComboView::showPopup() {
    QComboBox::showPopup();
    // The base makes the drop-down as wide as the widest name; an indented line needs its
    // indentation on top, or its name is cut short.
    QAbstractItemView* list = view();
    QWidget* popup = list->window();
    const int shortfall = list->sizeHintForColumn(0) - list->viewport()->width();
    // If the list's window is the combo's own window, there is no separate popup, and widening it
    // would resize the application's window.
    if (shortfall <= 0 || popup == window()) {
        return;
    }
    QRect place = popup->geometry();
    place.setWidth(place.width() + shortfall);
    if (const QScreen* screen = popup->screen()) {
        const QRect area = screen->availableGeometry();
        place.setWidth(std::min(place.width(), area.width()));
        // The width is already limited to the screen's, so moving the right edge back cannot push
        // the left edge off the screen.
        if (place.right() > area.right()) {
            place.moveRight(area.right());
        }
    }
    popup->setGeometry(place);
}

void TComboView::Change(int line) {
    emit OnChange(this);
    // The listeners of OnChange have run by now and may have changed the lines or the link, so
    // both are checked after the signal.
    if (line < 0 || line >= static_cast<int>(entries_.size()) || folder_view_ == nullptr) {
        return;
    }
    // While this is set, ShowFolder and ShowRawFolder return at once, so a tree that reports its
    // new folder back cannot rebuild the lines while one of their paths is being passed.
    busy_ = true;
    folder_view_->SelectByRawIDList(entries_[line].RawIDList);
    busy_ = false;
}

} // namespace tessaly
