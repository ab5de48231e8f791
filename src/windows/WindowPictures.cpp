/*
 * Serves the windows' pictures from the Qt resources compiled into the program; each public
 * function first makes sure those resources are registered, then builds its picture from a
 * resource path.
 */
#include "windows/WindowPictures.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares a function, which inside tessaly
// would be looked up under the wrong name.
static void InitPictureResources() {
    Q_INIT_RESOURCE(tessaly);
}

namespace tessaly {
namespace {

// The resources live in a static library: register them before the first picture is read.
void EnsureResources() {
    // The static's initialiser runs once, so later calls cost only a check.
    static const bool registered = [] {
        InitPictureResources();
        return true;
    }();
    (void)registered;
}

QIcon SteppingPicture(const QString& name) {
    EnsureResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/tessaly/%1.png").arg(name), {}, QIcon::Normal);
    icon.addFile(QStringLiteral(":/tessaly/%1_disabled.png").arg(name), {}, QIcon::Disabled);
    return icon;
}

} // namespace

QPixmap AboutPicture() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/tessaly/about.bmp"));
}

QIcon ProgramIcon() {
    EnsureResources();
    return QIcon(QStringLiteral(":/tessaly/tessaly.png"));
}

QIcon PreviousPicture() {
    return SteppingPicture(QStringLiteral("previous"));
}

QIcon NextPicture() {
    return SteppingPicture(QStringLiteral("next"));
}

} // namespace tessaly
