#pragma once

#include <QByteArray>
#include <QFileIconProvider>
#include <QIcon>

class QFileInfo;

namespace tessaly {

// The icons of the folder tree, the file list and the path combo. Every item has its normal icon,
// the one the file icon provider gives (the icon theme's, else the style's). A folder also has
// an open icon, shown where that folder is the one open: on the tree's selected node and on the
// closed combo's current line. It is the icon theme's "folder-open" where the theme has one, else
// the style's open folder.
//
// Tests give the views a provider of their own to tell the two icons apart; it must outlive the
// views that use it. The icons are asked for on the GUI thread.
class ShellIconProvider : public QFileIconProvider {
public:
    // The open icon of a folder; the normal icon of anything else.
    virtual QIcon OpenIcon(const QFileInfo& item) const;
    // The open icon of any folder.
    virtual QIcon OpenFolderIcon() const;
};

// The provider the views use unless they are given another; it lives as long as the program.
ShellIconProvider& DefaultShellIcons();

// The icons of an item given by its raw path (see RawPaths.h): the provider's icon for the path
// where it is UTF-8, else its icon for any folder (or any file).
QIcon NormalIconOf(const ShellIconProvider& icons, const QByteArray& path, bool folder);
QIcon OpenIconOf(const ShellIconProvider& icons, const QByteArray& path, bool folder);

} // namespace tessaly
