#include "widgets/FolderIcons.h"

#include "widgets/RawPaths.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace tessaly {

QIcon ShellIconProvider::OpenIcon(const QFileInfo& item) const {
    return item.isDir() ? OpenFolderIcon() : icon(item);
}

QIcon ShellIconProvider::OpenFolderIcon() const {
    static const QString kThemeName = QStringLiteral("folder-open");
    if (QIcon::hasThemeIcon(kThemeName)) {
        return QIcon::fromTheme(kThemeName);
    }
    return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
}

ShellIconProvider& DefaultShellIcons() {
    // Never destroyed: views may still ask it for icons while the program ends.
    static ShellIconProvider* const icons = new ShellIconProvider;
    return *icons;
}

QIcon NormalIconOf(const ShellIconProvider& icons, const QByteArray& path, bool folder) {
    if (IsUtf8(path)) {
        return icons.icon(QFileInfo(QString::fromUtf8(path)));
    }
    return icons.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
}

QIcon OpenIconOf(const ShellIconProvider& icons, const QByteArray& path, bool folder) {
    if (IsUtf8(path)) {
        return icons.OpenIcon(QFileInfo(QString::fromUtf8(path)));
    }
    return folder ? icons.OpenFolderIcon() : NormalIconOf(icons, path, folder);
}

} // namespace tessaly
