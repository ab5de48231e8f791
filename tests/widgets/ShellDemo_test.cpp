/*
 * Shows the demo dialog, checks that its folder tree, file view and path combo are linked to one
 * another and that both views have a context menu, then selects a folder in the tree and expects
 * the other two to follow.
 */
#include "support/gui/GuiTest.h"
#include "widgets/FileView.h"
#include "widgets/FolderTree.h"
#include "widgets/PathCombo.h"
#include "widgets/ShellDemo.h"

#include <QDir>
#include <QTemporaryDir>

using tessaly::TShellDemoDialog;

class ShellDemoTest : public QObject {
    Q_OBJECT

private slots:
    void componentsFollowTheTree() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a"));
        TShellDemoDialog demo;
        demo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&demo));
        // The tree starts at the home folder, so the later selection is a real change.
        QCOMPARE(demo.FolderView()->SelectedPath(), QDir::homePath());
        QCOMPARE(demo.FolderView()->FileView(), demo.FileView());
        QCOMPARE(demo.FileView()->LinkedTree(), demo.FolderView());
        QCOMPARE(demo.FolderView()->ComboView(), demo.ComboView());
        QVERIFY(demo.FolderView()->ContextMenu() != nullptr);
        QVERIFY(demo.FileView()->ContextMenu() != nullptr);

        demo.FolderView()->SetSelectedPath(top + "/a");
        QCOMPARE(demo.FileView()->Folder(), top + "/a");
        // The combo's current index is also the index into Entries().
        const int line = demo.ComboView()->currentIndex();
        QCOMPARE(demo.ComboView()->Entries()[line].IDList, top + "/a");
    }
};

TESSALY_GUI_TEST_MAIN(ShellDemoTest)
#include "ShellDemo_test.moc"
