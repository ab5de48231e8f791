#include "widgets/FileView.h"

#include "widgets/FileListModel.h"
#include "widgets/SubfolderProxyModel.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

namespace tessaly {

namespace {

struct ColumnLayout {
    int width;
};

constexpr ColumnLayout kColumns[FileListModel::kColumns] = {{120}, {60}, {120}, {120}};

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
    setSortingEnabled(false);
    setModel(model_);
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
}

TFileView::~TFileView() {
    if (linked_tree_ != nullptr && linked_tree_->FileView() == this) {
        linked_tree_->SetFileView(nullptr);
    }
}

QString TFileView::Folder() const {
    return model_->Folder();
}

const QStringList& TFileView::Mask() const {
    return model_->Mask();
}

void TFileView::SetMask(const QStringList& mask) {
    model_->SetMask(mask);
}

void TFileView::SetReadableCheck(ReadableCheck check) {
    readable_ = check ? std::move(check) : ReadableCheck(FolderIsReadable);
}

void TFileView::SetFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    const QString path = QFileInfo(folder).isDir() ? folder : QStringLiteral("/");
    if (!readable_(path)) {
        // Going back once only: when the previous folder cannot be read either, the list stays.
        if (linked_tree_ != nullptr && !going_back_) {
            going_back_ = true;
            linked_tree_->SelectByIDList(linked_tree_->NodePath(linked_tree_->PreviousNode()));
            going_back_ = false;
        }
        return;
    }
    setRootIndex(model_->SetFolder(path));
    Fill();
}

void TFileView::Fill() {
    sort_directions_.fill(1);
    model_->sort(FileListModel::kName, Qt::AscendingOrder);
    header()->setSortIndicator(FileListModel::kName, Qt::AscendingOrder);
}

void TFileView::ColumnClick(int column) {
    if (column < 0 || column >= FileListModel::kColumns) {
        return;
    }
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
    if (linked_tree_ != nullptr && model_->IsFolder(index)) {
        linked_tree_->SelectChildByID(model_->FileName(index));
        return;
    }
    if (!file_execute_) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(model_->FilePath(index.siblingAtColumn(0))));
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
    if (menu != nullptr && !Folder().isEmpty() && current.isValid() &&
        selectionModel()->isSelected(current)) {
        const QPoint point = event->reason() == QContextMenuEvent::Mouse
                                 ? event->pos()
                                 : visualRect(current).center();
        menu->Popup(viewport(), Folder(), point, {model_->FileName(current)});
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

} // namespace tessaly
