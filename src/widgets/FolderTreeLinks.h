#pragma once

#include "widgets/RawPaths.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace tessaly {

class TFolderView;

// What the folder tree needs of the views that follow it and of the menu it shows. The file
// list, the path combo and the shell context menu implement these.
//
// Shell item names: an absolute name (the shell's absolute item-ID list) is an absolute path,
// "/" naming the top folder; a name within a folder (a one-item relative list) is one file name
// without any "/". Names are lent for the call; a view copies what it keeps.
//
// The tree hands paths over raw (RawPaths.h), by the Raw methods; a view that does not take them
// raw gets them as shown, by the others.
//
// An implementation that is also a QObject (the usual case) is unlinked by the tree when it is
// destroyed; any other must unlink itself before it goes away.

class FileViewLink {
public:
    virtual ~FileViewLink() = default;
    // Show the contents of this folder.
    virtual void SetFolder(const QString& folder) = 0;
    virtual void SetRawFolder(const QByteArray& folder) { SetFolder(PathText(folder)); }
    // The tree this list follows, or none; set by the tree when it links or unlinks the list.
    virtual void SetLinkedTree(TFolderView* tree) = 0;
};

class ComboViewLink {
public:
    virtual ~ComboViewLink() = default;
    // Show the chain of folders down to this folder.
    virtual void ShowFolder(const QString& folder) = 0;
    virtual void ShowRawFolder(const QByteArray& folder) { ShowFolder(PathText(folder)); }
};

class ContextMenuLink {
public:
    virtual ~ContextMenuLink() = default;
    // Shows the menu for the items (names within folder) at point, in window's coordinates, and
    // runs the chosen command; true when a command was chosen and ran.
    virtual bool Popup(QWidget* window, const QString& folder, const QPoint& point,
                       const QStringList& items) = 0;
    virtual bool PopupRaw(QWidget* window, const QByteArray& folder, const QPoint& point,
                          const QList<QByteArray>& items) {
        QStringList names;
        for (const QByteArray& item : items) {
            names << NameText(item);
        }
        return Popup(window, PathText(folder), point, names);
    }
};

} // namespace tessaly
