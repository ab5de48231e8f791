/*
 * Shows the entries of one folder as a flat list and keeps it in step with a linked folder tree. A
 * new folder passes through SetRawFolder, which checks that it can be read, hands it to the model,
 * makes the returned index the view's root and lets Fill reset the sorting and the size column.
 * Double clicks on folders and renames of folders go to the tree when one is linked. Both links
 * may be absent, so each use checks for null first.
 */
#include "widgets/FileView.h"

#include "widgets/FileListModel.h"
#include "widgets/FolderEntries.h"
#include "widgets/RawPaths.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace tessaly {

namespace {

struct ColumnLayout {
    int width;
};

// Starting widths, indexed by the model's column numbers. For the size column the number is also
// the minimum that FitSizeColumn keeps.
constexpr ColumnLayout kColumns[FileListModel::kColumns] = {{120}, {60}, {120}, {120}};

// Draws a size without the spaces that pad its text to eight digits: the column's elision would
// count them, and cut a size of a few digits short.
class SizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills in the text, so trimming must follow it. The delegate's size hint is
        // built from the same option, so FitSizeColumn measures the trimmed text too.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = option->text.trimmed();
    }
};

} // namespace

TFileView::TFileView(QWidget* parent)
    : QTreeView(parent), model_(new FileListModel(this)), readable_(FolderIsReadable) {
    resize(200, 200);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(false);
    // With the view's own sorting off, a header click sorts only through ColumnClick, which picks
    // the direction.
    setSortingEnabled(false);
    setModel(model_);
    setItemDelegateForColumn(FileListModel::kSize, new SizeDelegate(this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    for (int column = 0; column < FileListModel::kColumns; ++column) {
        header()->resizeSection(column, kColumns[column].width);
    }
    // The view itself would show the model's root; nothing shows before the first folder.
    setRootIndex(QModelIndex());

    connect(header(), &QHeaderView::sectionClicked, this, &TFileView::ColumnClick);
    connect(this, &QAbstractItemView::doubleClicked, this, &TFileView::DblClick);
    connect(model_, &FileListModel::Renamed, this, &TFileView::OnRenamed);
    // Entries that appear or change on disk may need a wider size column.
    const auto refit = [this] { QTimer::singleShot(0, this, &TFileView::FitSizeColumn); };
    // The zero timer puts the measuring off until control returns to the event loop, when the view
    // has finished handling the change.
    connect(model_, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model_, &QAbstractItemModel::dataChanged, this, refit);
}

TFileView::~TFileView() {
    // The tree may have been linked to another view since, so only a link that still points here
    // is cleared.
    if (linked_tree_ != nullptr && linked_tree_->FileView() == this) {
        linked_tree_->SetFileView(nullptr);
    }
}

QString TFileView::Folder() const {
    return model_->Folder();
}

QByteArray TFileView::RawFolder() const {
    return model_->RawFolder();
}

const QStringList& TFileView::Mask() const {
    return model_->Mask();
}

void TFileView::SetMask(const QStringList& mask) {
    model_->SetMask(mask);
}

void TFileView::SetReadableCheck(ReadableCheck check) {
    // Calling an empty std::function throws, so an empty check brings back the default.
    readable_ = check ? std::move(check) : ReadableCheck(FolderIsReadable);
}

void TFileView::SetFolder(const QString& folder) {
    SetRawFolder(RawPathOf(folder));
}

void TFileView::SetRawFolder(const QByteArray& folder) {
    if (folder.isEmpty()) {
        return;
    }
    const QByteArray path = IsFolder(folder) ? folder : QByteArrayLiteral("/");
    if (!readable_(path)) {
        // Going back once only: when the previous folder cannot be read either, the list stays.
        if (linked_tree_ != nullptr && !going_back_) {
            going_back_ = true;
            linked_tree_->SelectByRawIDList(
                linked_tree_->NodeRawPath(linked_tree_->PreviousNode()));
            going_back_ = false;
        }
        return;
    }
    // The root must be set before Fill runs, because the size column is measured from the rows
    // under it.
    setRootIndex(model_->SetRawFolder(path));
    Fill();
}

void TFileView::Fill() {
    sort_directions_.fill(1);
    model_->sort(FileListModel::kName, Qt::AscendingOrder);
    header()->setSortIndicator(FileListModel::kName, Qt::AscendingOrder);
    FitSizeColumn();
}

void TFileView::FitSizeColumn() {
    const int column = FileListModel::kSize;
    // With a minimum of 60, a hint of 45 gives 60 and a hint of 85 gives 85. A later fit can
    // narrow the column again.
    const int width = std::max(kColumns[column].width, sizeHintForColumn(column));
    if (header()->sectionSize(column) != width) {
        header()->resizeSection(column, width);
    }
}

void TFileView::ColumnClick(int column) {
    if (column < 0 || column >= FileListModel::kColumns) {
        return;
    }
    // The flip comes before the sort: after Fill a first click turns 1 into -1 and sorts
    // descending, a second turns it back. The other columns keep their directions.
    sort_directions_[column] = -sort_directions_[column];
    const Qt::SortOrder order =
        sort_directions_[column] > 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    model_->sort(column, order);
    header()->setSortIndicator(column, order);
}

void TFileView::DblClick(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // The list does not change its folder here: the tree selects the child and hands that folder
    // back through the link.
    if (linked_tree_ != nullptr && model_->IsFolder(index)) {
        linked_tree_->SelectChildByRawName(model_->RawFileName(index));
        return;
    }
    if (!file_execute_) {
        return;
    }
    // The click may have landed on any column, so the path is taken from the row's first one.
    QDesktopServices::openUrl(UrlOfRawPath(model_->RawFilePath(index.siblingAtColumn(0))));
    emit OnDblClick(this);
}

void TFileView::OnRenamed(const QString& old_name, const QString& new_name, bool is_folder) {
    if (is_folder && linked_tree_ != nullptr) {
        linked_tree_->RenameChild(old_name, new_name);
    }
}

void TFileView::contextMenuEvent(QContextMenuEvent* event) {
    ContextMenuLink* menu = ContextMenu();
    const QModelIndex current = currentIndex();
    // The current item can be valid without being selected; the menu opens only for one that is
    // both. Otherwise the base class handles the event.
    if (menu != nullptr && !Folder().isEmpty() && current.isValid() &&
        selectionModel()->isSelected(current)) {
        // A menu asked for by keyboard has no useful mouse position, so it opens at the middle of
        // the item. Both points are in viewport coordinates, which is why the viewport is passed
        // along.
        const QPoint point = event->reason() == QContextMenuEvent::Mouse
                                 ? event->pos()
                                 : visualRect(current).center();
        menu->PopupRaw(viewport(), RawFolder(), point, {model_->RawFileName(current)});
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

} // namespace tessaly
