#include "widgets/FolderIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace tessaly {

QIcon ShellIconProvider::OpenIcon(const QFileInfo& item) const {
    if (!item.isDir()) {
        return icon(item);
    }
    static const QString kThemeName = QStringLiteral("folder-open");
    if (QIcon::hasThemeIcon(kThemeName)) {
        return QIcon::fromTheme(kThemeName);
    }
    return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
}

ShellIconProvider& DefaultShellIcons() {
    // Never destroyed: the file-system models' threads may still ask it for icons while the
    // program ends.
    static ShellIconProvider* const icons = new ShellIconProvider;
    return *icons;
}

} // namespace tessaly
