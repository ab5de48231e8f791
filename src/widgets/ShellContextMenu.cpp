#include "widgets/ShellContextMenu.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

namespace tessaly {

namespace {

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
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
    view->edit(current);
    return true;
}

} // namespace

TShellContextMenu::TShellContextMenu(QObject* owner) : QObject(owner) {}

TShellContextMenu::~TShellContextMenu() = default;

bool TShellContextMenu::Popup(QWidget* window, const QString& folder, const QPoint& point,
                              const QStringList& items) {
    if (window == nullptr || items.isEmpty() || !IsPlainName(items.first())) {
        return false;
    }
    const QString path = JoinPath(folder, items.first());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return false;
    }
    QAbstractItemView* view = ItemViewOf(window);

    QMenu menu(window);
    QAction* open = menu.addAction(QStringLiteral("開く(&O)"));
    QAction* open_folder = menu.addAction(QStringLiteral("格納フォルダを開く(&I)"));
    menu.addSeparator();
    QAction* copy_path = menu.addAction(QStringLiteral("パスをコピー(&A)"));
    menu.addSeparator();
    QAction* rename = menu.addAction(QStringLiteral("名前の変更(&M)"));
    rename->setEnabled(view != nullptr && view->currentIndex().isValid() &&
                       (view->currentIndex().flags() & Qt::ItemIsEditable));
    QAction* trash = menu.addAction(QStringLiteral("ごみ箱へ移動(&D)"));

    QAction* chosen = nullptr;
    connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action; });
    emit AboutToPopup(&menu);
    QAction* returned = menu.exec(window->mapToGlobal(point));
    if (chosen == nullptr) {
        chosen = returned;
    }

    if (chosen == open) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    if (chosen == open_folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    if (chosen == copy_path) {
        QGuiApplication::clipboard()->setText(path);
        return true;
    }
    if (chosen == rename) {
        return StartLabelEdit(view);
    }
    if (chosen == trash) {
        return QFile::moveToTrash(path);
    }
    return false;
}

} // namespace tessaly
