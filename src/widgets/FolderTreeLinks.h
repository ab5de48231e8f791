#pragma once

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
// An implementation that is also a QObject (the usual case) is unlinked by the tree when it is
// destroyed; any other must unlink itself before it goes away.

class FileViewLink {
public:
    virtual ~FileViewLink() = default;
    // Show the contents of this folder.
    virtual void SetFolder(const QString& folder) = 0;
    // The tree this list follows, or none; set by the tree when it links or unlinks the list.
    virtual void SetLinkedTree(TFolderView* tree) = 0;
};

class ComboViewLink {
public:
    virtual ~ComboViewLink() = default;
    // Show the chain of folders down to this folder.
    virtual void ShowFolder(const QString& folder) = 0;
};

class ContextMenuLink {
public:
    virtual ~ContextMenuLink() = default;
    // Shows the menu for the items (names within folder) at point, in window's coordinates, and
    // runs the chosen command; true when a command was chosen and ran.
    virtual bool Popup(QWidget* window, const QString& folder, const QPoint& point,
                       const QStringList& items) = 0;
};

} // namespace tessaly
