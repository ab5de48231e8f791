#include "widgets/FolderBrowseDialog.h"

#include "widgets/ErrorGuard.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaly {
namespace {

constexpr std::uint32_t kOptionFlags[] = {0x1000, 0x2000, 0x2, 0x8, 0x1, 0x4};

const char kWindowTitle[] = "フォルダーの参照";

QString DisplayNameOf(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

} // namespace

std::uint32_t BrowseFlags(TBrowseOptions options) {
    std::uint32_t flags = 0;
    for (int ordinal = 0; ordinal < 6; ++ordinal) {
        if (options.Has(static_cast<TBrowseOption>(ordinal))) {
            flags |= kOptionFlags[ordinal];
        }
    }
    return flags;
}

TBrowseDialog::TBrowseDialog(QObject* owner) : QObject(owner) {}

TBrowseDialog::~TBrowseDialog() = default;

QString TBrowseDialog::StartFolder(const QString& directory) {
    if (directory.size() > 3 && directory.endsWith(u'/')) {
        return directory.chopped(1);
    }
    return directory;
}

QString TBrowseDialog::SelectedFolder() const {
    const QModelIndexList selected = tree_->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : model_->filePath(selected.front());
}

void TBrowseDialog::SelectFolder(const QString& path) {
    if (tree_ == nullptr) {
        return;
    }
    const QModelIndex index = model_->index(QDir::cleanPath(path));
    if (!index.isValid()) {
        return;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        tree_->expand(up);
    }
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
}

void TBrowseDialog::Raise(const TBrowseDialogEvent& event, const QString& path) {
    QString text;
    TOKButtonState state = okNoChange;
    if (event) {
        event(*this, window_, path, text, state);
    }
    status_->setText(text);
    if (state != okNoChange) {
        buttons_->button(QDialogButtonBox::Ok)->setEnabled(state == okEnable);
    }
}

bool TBrowseDialog::Execute() {
    QWidget* owner = QApplication::activeWindow();
    QDialog dialog(owner);
    dialog.setWindowTitle(QString::fromUtf8(kWindowTitle));
    dialog.resize(320, 400);
    auto* layout = new QVBoxLayout(&dialog);
    caption_line_ = new QLabel(caption_, &dialog);
    caption_line_->setWordWrap(true);
    layout->addWidget(caption_line_);

    model_ = new QFileSystemModel(&dialog);
    model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    model_->setReadOnly(true);
    const QString root_folder =
        !root_.isEmpty() && QFileInfo(root_).isDir() ? QDir::cleanPath(root_) : QStringLiteral("/");
    model_->setRootPath(root_folder);

    tree_ = new QTreeView(&dialog);
    tree_->setObjectName(QStringLiteral("FolderTree"));
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) {
        tree_->hideColumn(column);
    }
    tree_->header()->hide();
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With the top folder "/" the tree shows "/" itself; under another top, its subfolders.
    const QModelIndex top = model_->index(root_folder);
    tree_->setRootIndex(root_folder == QStringLiteral("/") ? QModelIndex() : top);
    tree_->expand(top);
    layout->addWidget(tree_, 1);

    status_ = new QLabel(&dialog);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setVisible(options_.Has(biStatusText));
    layout->addWidget(status_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
    const bool only_folders = options_.Has(biReturnOnlyFSDirs);
    ok->setEnabled(!only_folders);

    window_ = &dialog;
    // The form's event may raise; the error is shown and the dialog stays open.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog,
            Guarded(&dialog, [&] {
                const QString path = SelectedFolder();
                if (only_folders) {
                    ok->setEnabled(!path.isEmpty());
                }
                Raise(OnSelectionChanged, path);
            }));

    const QString start = directory_.isEmpty() ? QString() : StartFolder(directory_);
    if (!start.isEmpty()) {
        SelectFolder(start);
    }
    Raise(OnInitialized, start);

    const bool confirmed = dialog.exec() == QDialog::Accepted;
    const QString chosen = confirmed ? SelectedFolder() : QString();
    window_ = nullptr;
    tree_ = nullptr;
    status_ = nullptr;
    caption_line_ = nullptr;
    buttons_ = nullptr;
    model_ = nullptr;
    if (!confirmed) {
        return false;
    }
    directory_ = chosen;
    display_name_ = chosen.isEmpty() ? QString() : DisplayNameOf(chosen);
    return true;
}

} // namespace tessaly
