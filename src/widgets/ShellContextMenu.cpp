/*
 * Shows a popup menu for one file or folder and carries out the chosen command. Popup turns its
 * texts into raw bytes and hands over to PopupRaw, which checks the item, builds the menu, waits
 * in exec() and then acts on the picked action. For a rename, ItemViewOf finds the view around the
 * window and StartLabelEdit opens its editor.
 */
#include "widgets/ShellContextMenu.h"

#include "widgets/FolderEntries.h"
#include "widgets/RawPaths.h"
#include "widgets/RawTrash.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

namespace tessaly {

namespace {

// A separator or a dot name would lead out of the folder once joined to it.
bool IsPlainRawName(const QByteArray& name) {
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// The item view that window belongs to (a view, or its viewport), or none.
QAbstractItemView* ItemViewOf(QWidget* window) {
    for (QWidget* widget = window; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            return view;
        }
    }
    return nullptr;
}

bool StartLabelEdit(QAbstractItemView* view) {
    if (view == nullptr) {
        return false;
    }
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable)) {
        return false;
    }
    // True means that editing was requested, not that the name has changed.
    view->edit(current);
    return true;
}

} // namespace

TShellContextMenu::TShellContextMenu(QObject* owner) : QObject(owner) {}

TShellContextMenu::~TShellContextMenu() = default;

bool TShellContextMenu::Popup(QWidget* window, const QString& folder, const QPoint& point,
                              const QStringList& items) {
    QList<QByteArray> names;
    for (const QString& item : items) {
        names << RawPathOf(item);
    }
    return PopupRaw(window, RawPathOf(folder), point, names);
}

bool TShellContextMenu::PopupRaw(QWidget* window, const QByteArray& folder, const QPoint& point,
                                 const QList<QByteArray>& items) {
    if (window == nullptr || items.isEmpty() || !IsPlainRawName(items.first())) {
        return false;
    }
    const QByteArray path = JoinRawPath(folder, items.first());
    if (!PathExists(path)) {
        return false;
    }
    QAbstractItemView* view = ItemViewOf(window);

    QMenu menu(window);
    QAction* open = menu.addAction(tr("開く(&O)"));
    QAction* open_folder = menu.addAction(tr("格納フォルダを開く(&I)"));
    menu.addSeparator();
    QAction* copy_path = menu.addAction(tr("パスをコピー(&A)"));
    menu.addSeparator();
    QAction* rename = menu.addAction(tr("名前の変更(&M)"));
    // Renaming edits the view's current index and does not look the item up, so the caller has to
    // make that item current first.
    rename->setEnabled(view != nullptr && view->currentIndex().isValid() &&
                       (view->currentIndex().flags() & Qt::ItemIsEditable));
    QAction* trash = menu.addAction(tr("ごみ箱へ移動(&D)"));

    QAction* chosen = nullptr;
    // An action triggered by code while the menu is open reaches this signal but need not come
    // back as the result of exec().
    connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action; });
    emit AboutToPopup(&menu);
    QAction* returned = menu.exec(window->mapToGlobal(point));
    if (chosen == nullptr) {
        chosen = returned;
    }

    if (chosen == open) {
        return QDesktopServices::openUrl(UrlOfRawPath(path));
    }
    if (chosen == open_folder) {
        return QDesktopServices::openUrl(UrlOfRawPath(folder));
    }
    if (chosen == copy_path) {
        // This is the display text; for a name that is no UTF-8 it differs from the path's bytes.
        QGuiApplication::clipboard()->setText(PathText(path));
        return true;
    }
    if (chosen == rename) {
        return StartLabelEdit(view);
    }
    if (chosen == trash) {
        // Qt's trash takes text paths, which lose the bytes of a name that is no UTF-8.
        return IsUtf8(path) ? QFile::moveToTrash(QString::fromUtf8(path))
                            : MoveRawPathToTrash(path);
    }
    // Reached when the menu was dismissed, and for an entry added by an AboutToPopup listener,
    // whose own handler has to do the work.
    return false;
}

} // namespace tessaly
