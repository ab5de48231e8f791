/*
 * Checks which picture the icon provider gives for an opened folder, by comparing rendered pixels.
 * Two small icon themes are written to a temporary folder, one with a green open folder and one
 * without, and each is made current in turn. The provider must follow the current theme, and a
 * plain file must get the same picture from OpenIcon as from icon.
 */
#include "support/gui/GuiTest.h"
#include "widgets/FolderIcons.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTemporaryDir>

using tessaly::ShellIconProvider;

namespace {

// One size and one pixel format for all pictures, so that comparing two images compares their
// pixels.
QImage Picture(const QIcon& icon) {
    return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An icon theme on disk, with a solid green "folder-open" of 16 pixels when asked for.
void WriteTheme(const QString& folder, const QString& name, bool with_open_folder) {
    const QString top = folder + QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(top + "/16x16/places"));
    QFile index(top + "/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    // Qt looks for an icon only in the directories that index.theme lists, so the file is needed
    // even for the theme without icons.
    index.write("[Icon Theme]\nName=" + name.toUtf8() +
                "\nDirectories=16x16/places\n\n[16x16/places]\nSize=16\nType=Fixed\n");
    index.close();
    if (with_open_folder) {
        QImage green(16, 16, QImage::Format_ARGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(top + "/16x16/places/folder-open.png"));
    }
}

} // namespace

class ShViewIconsTest : public QObject {
    Q_OBJECT

private slots:
    // A folder's open icon is the theme's "folder-open", else the style's open folder; anything
    // else opens to its normal icon.
    void openIconComesFromTheThemeElseTheStyle() {
        QTemporaryDir themes;
        WriteTheme(themes.path(), "withopen", true);
        WriteTheme(themes.path(), "without", false);
        QDir(themes.path()).mkpath("folder");
        QFile file(themes.filePath("file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Search paths and theme name are global to the application, so they are kept here and put
        // back at the end.
        const QStringList old_paths = QIcon::themeSearchPaths();
        const QString old_theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes.path()});

        QImage green(16, 16, QImage::Format_ARGB32);
        green.fill(Qt::green);
        struct Case {
            const char* name;
            QString theme;
            bool theme_open_folder;
        };
        const Case cases[] = {
            {"no theme", "", false},
            {"a theme with an open folder", "withopen", true},
            {"a theme without one", "without", false},
        };
        // The provider is created once, before the theme changes, so an icon remembered from an
        // earlier theme would fail a later case.
        const ShellIconProvider icons;
        const QFileInfo folder(themes.filePath("folder"));
        const QFileInfo plain(themes.filePath("file.txt"));
        for (const Case& c : cases) {
            QIcon::setThemeName(c.theme);
            const QImage open = Picture(icons.OpenIcon(folder));
            const QImage want =
                c.theme_open_folder
                    ? green
                    : Picture(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
            QVERIFY2(!open.isNull() && open == want, c.name);
            // Without this check a provider that returned its normal folder icon could go
            // unnoticed wherever the style draws both alike.
            QVERIFY2(open != Picture(icons.icon(folder)), c.name);
            QVERIFY2(Picture(icons.OpenIcon(plain)) == Picture(icons.icon(plain)), c.name);
        }
        QIcon::setThemeSearchPaths(old_paths);
        QIcon::setThemeName(old_theme);
    }
};

TESSALY_GUI_TEST_MAIN(ShViewIconsTest)
#include "FolderIcons_test.moc"
