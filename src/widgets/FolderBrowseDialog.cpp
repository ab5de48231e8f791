/*
 * Runs a modal folder chooser in which a path field, a folder tree and the OK button follow one
 * another. Execute builds the widgets, connects them, selects the start folder, raises
 * OnInitialized and then waits for the user; the helpers work on the member pointers it sets,
 * which are null outside that call. A selection in the tree writes the field and raises
 * OnSelectionChanged, while typing moves the selection through FollowField. The chosen folder is
 * stored only after a confirmation.
 */
#include "widgets/FolderBrowseDialog.h"

#include "widgets/ErrorGuard.h"
#include "widgets/FolderEntries.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/RawPaths.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaly {
namespace {

// Indexed by the ordinal of TBrowseOption, so the order here must match the enum.
constexpr std::uint32_t kOptionFlags[] = {0x1000, 0x2000, 0x2, 0x8, 0x1, 0x4};

// The macro only marks the text for translation; Execute looks it up, and must use the same
// context string.
const char kWindowTitle[] = QT_TRANSLATE_NOOP("tessaly::TBrowseDialog", "フォルダーの参照");

QString DisplayNameOf(const QByteArray& folder) {
    const QByteArray name = RawFileName(folder);
    return name.isEmpty() ? PathText(folder) : NameText(name);
}

} // namespace

// The default set holds only ordinal 4 and gives 0x1; with biStatusText, ordinal 5, added it gives
// 0x1 | 0x4 = 0x5.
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

void TBrowseDialog::SetDirectory(const QString& directory) {
    directory_ = directory;
    raw_directory_ = RawPathOf(directory);
}

// The text is derived from the bytes here. Execute stores its choice this way, so a name that is
// no UTF-8 keeps its real bytes.
void TBrowseDialog::SetRawDirectory(const QByteArray& directory) {
    raw_directory_ = directory;
    directory_ = PathText(directory);
}

QString TBrowseDialog::StartFolder(const QString& directory) {
    // "/tmp/" has five characters and becomes "/tmp"; "/a/" has three and stays as it is, as does
    // "/".
    if (directory.size() > 3 && directory.endsWith(u'/')) {
        return directory.chopped(1);
    }
    return directory;
}

QString TBrowseDialog::SelectedFolder() const {
    return PathText(SelectedRawFolder());
}

QByteArray TBrowseDialog::SelectedRawFolder() const {
    // Needs the tree and model that Execute sets. The tree allows a single selection, so the first
    // row is the only one.
    const QModelIndexList selected = tree_->selectionModel()->selectedRows();
    return selected.isEmpty() ? QByteArray() : model_->RawPath(selected.front());
}

void TBrowseDialog::SelectFolder(const QString& path) {
    SelectRawFolder(RawPathOf(path));
}

void TBrowseDialog::SelectRawFolder(const QByteArray& path) {
    if (tree_ == nullptr) {
        return;
    }
    // Expanding a folder lists it again, which moves its rows when folders came or went since
    // it was first read: the index must follow its folder, not keep its old row.
    const QPersistentModelIndex index = model_->IndexOfRawPath(path);
    if (!index.isValid()) {
        return;
    }
    // For /a/b/c this expands /a/b, then /a, and so on up to the top. The parent index is
    // persistent as well, since each expansion may move rows.
    for (QPersistentModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        tree_->expand(up);
    }
    // The listing may have found the folder gone, which makes the persistent index invalid.
    if (!index.isValid()) {
        return;
    }
    // This also selects the row, so during Execute the selectionChanged handler runs before the
    // call returns.
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
}

// With the home folder /home/u, "~/docs" becomes "/home/u/docs". A text such as "~name" is not
// expanded and is then refused as a relative path, like any other text that is not absolute.
QByteArray TBrowseDialog::FieldFolder(const QString& text) {
    QString path = text.trimmed();
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    const QByteArray folder = CleanRawPath(RawPathOf(path));
    return IsFolder(folder) ? folder : QByteArray();
}

void TBrowseDialog::FollowField(const QString& text) {
    const QByteArray folder = FieldFolder(text);
    if (folder.isEmpty() || folder == SelectedRawFolder()) {
        return;
    }
    // The selection handler runs inside the call below, so the flag must be set around it. Without
    // it, a typed "~/docs" would be replaced by the full path under the user's cursor.
    following_field_ = true;
    SelectRawFolder(folder);
    following_field_ = false;
}

bool TBrowseDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the field confirms only a text that names a folder; otherwise it stays open.
    if (watched == path_field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            FieldFolder(path_field_->text()).isEmpty()) {
            // Returning true swallows the key, so it never reaches the dialog's default button.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TBrowseDialog::Raise(const TBrowseDialogEvent& event, const QString& path) {
    // The text starts empty on each call, so the status line is cleared when there is no event or
    // the event sets nothing. The button is touched only when the event asks for it.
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
    dialog.setWindowTitle(QCoreApplication::translate("tessaly::TBrowseDialog", kWindowTitle));
    dialog.resize(320, 400);
    // The widgets are children of the dialog on the stack and are destroyed with it when this
    // method returns.
    auto* layout = new QVBoxLayout(&dialog);
    caption_line_ = new QLabel(caption_, &dialog);
    caption_line_->setWordWrap(true);
    layout->addWidget(caption_line_);

    path_field_ = new QLineEdit(&dialog);
    path_field_->setObjectName(QStringLiteral("PathField"));
    path_field_->installEventFilter(this);
    layout->addWidget(path_field_);

    model_ = new FolderTreeModel(&dialog);
    model_->SetReadOnly(true);
    const QByteArray root = CleanRawPath(RawPathOf(root_));
    const bool root_is_folder = !root_.isEmpty() && !root.isEmpty() && IsFolder(root);
    model_->Start(root_is_folder ? root : QByteArrayLiteral("/"));

    tree_ = new QTreeView(&dialog);
    tree_->setObjectName(QStringLiteral("FolderTree"));
    tree_->setModel(model_);
    tree_->header()->hide();
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // These connections must exist before the top folder is expanded below, or the model would not
    // be told of it.
    connect(tree_, &QTreeView::expanded, model_,
            [this](const QModelIndex& folder) { model_->SetExpanded(folder, true); });
    connect(tree_, &QTreeView::collapsed, model_,
            [this](const QModelIndex& folder) { model_->SetExpanded(folder, false); });
    // Queued, so that the layout is redone after the model has finished what it was doing when it
    // sent the signal.
    connect(model_, &FolderTreeModel::ExpandButtonsChanged, tree_, &QTreeView::doItemsLayout,
            Qt::QueuedConnection);
    // With the top folder "/" the tree shows "/" itself; under another top, its subfolders.
    const QModelIndex top = model_->index(0, 0);
    if (model_->RawPath(top) == "/") {
        tree_->expand(top);
    } else {
        tree_->setRootIndex(top);
        // The top row is not shown in this case and cannot be expanded by the user, so the model
        // is told directly.
        model_->SetExpanded(top, true);
    }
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
    // When only folders may be returned, OK stays disabled until a selection has a path.
    ok->setEnabled(!only_folders);

    // Set before the first selection, because Raise passes the window to the events.
    window_ = &dialog;
    // The form's event may raise; the error is shown and the dialog stays open.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog,
            Guarded(&dialog, [&] {
                const QModelIndexList selected = tree_->selectionModel()->selectedRows();
                const QModelIndex folder = selected.isEmpty() ? QModelIndex() : selected.front();
                model_->SetPinned(folder);
                model_->Relook(folder);
                // The path is read from the selection again, not from the index taken above, which
                // would not follow rows that moved in the model calls.
                const QString path = SelectedFolder();
                if (!following_field_) {
                    // setText does not emit textEdited, so this does not come back through
                    // FollowField.
                    path_field_->setText(path);
                }
                if (only_folders) {
                    ok->setEnabled(!path.isEmpty());
                }
                // Raised last, so the event's wish for the OK button overrides the state set just
                // above.
                Raise(OnSelectionChanged, path);
            }));
    connect(path_field_, &QLineEdit::textEdited, &dialog,
            [this](const QString& text) { FollowField(text); });

    // The start folder is selected after the handlers are connected, so it fills the field and
    // raises OnSelectionChanged like a user's choice.
    const QString start = directory_.isEmpty() ? QString() : StartFolder(directory_);
    if (!start.isEmpty()) {
        QByteArray raw_start = raw_directory_;
        // The raw path loses its slash only when the shown one did, which keeps the two forms
        // alike.
        if (start.size() < directory_.size() && raw_start.endsWith('/')) {
            raw_start.chop(1);
        }
        SelectRawFolder(raw_start);
    }
    Raise(OnInitialized, start);
    // The start folder is brought into view once the dialog has its size.
    QTimer::singleShot(0, tree_, [this] {
        if (tree_->currentIndex().isValid()) {
            tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    });

    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // The selection must be read while the tree and model pointers are still set.
    const QByteArray chosen = confirmed ? SelectedRawFolder() : QByteArray();
    window_ = nullptr;
    tree_ = nullptr;
    status_ = nullptr;
    caption_line_ = nullptr;
    path_field_ = nullptr;
    buttons_ = nullptr;
    model_ = nullptr;
    if (!confirmed) {
        return false;
    }
    SetRawDirectory(chosen);
    // Without biReturnOnlyFSDirs, OK can be pressed with nothing selected; the directory and
    // display name are then both empty.
    display_name_ = chosen.isEmpty() ? QString() : DisplayNameOf(chosen);
    return true;
}

} // namespace tessaly
