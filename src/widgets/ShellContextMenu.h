#pragma once

#include "widgets/FolderTreeLinks.h"

#include <QObject>

class QAction;
class QMenu;

namespace tessaly {

// The context menu of a file or folder: open it with the desktop's default application, open
// the folder that holds it, copy its path, rename it (by the label edit of the view it was
// shown on) or move it to the trash. A folder tree or a file list shows it on a right click once
// it is linked to them.
class TShellContextMenu : public QObject, public ContextMenuLink {
    Q_OBJECT

public:
    explicit TShellContextMenu(QObject* owner = nullptr);
    ~TShellContextMenu() override;

    // Shows the menu for the first of items (names within folder) at point of window and runs
    // the chosen command; true when one was chosen and ran. Nothing shows for an item that does
    // not exist.
    bool Popup(QWidget* window, const QString& folder, const QPoint& point,
               const QStringList& items) override;
    // The same with raw paths (RawPaths.h): the commands work on the real bytes, moving to the
    // trash too.
    bool PopupRaw(QWidget* window, const QByteArray& folder, const QPoint& point,
                  const QList<QByteArray>& items) override;

signals:
    // The menu is about to show (for tests and for adding entries); it lives until Popup returns.
    void AboutToPopup(QMenu* menu);
};

} // namespace tessaly
