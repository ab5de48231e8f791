/*
 * Exercises the folder tree widget and its model on folders made on disk: selection, expansion,
 * renaming, watching, icons and linked views. FolderTree makes and removes the folders,
 * TreeUnderTest owns the widget and logs arrived listings and change events, and Recorder plays
 * the linked views and the context menu. Pointing a TreeUnderTest at a Recorder merges change
 * events into the recorder's log, which makes their order testable. A typical test shows the
 * widget, selects a path, expands folders with EXPAND_AND_WAIT and then compares the logs, polling
 * where a result may come only from the event loop.
 */
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "support/gui/ShellIcons.h"
#include "widgets/FolderEntries.h"
#include "widgets/FolderTree.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/RawPaths.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>

using tessaly::ComboViewLink;
using tessaly::ContextMenuLink;
using tessaly::FileViewLink;
using tessaly::FolderTreeModel;
using tessaly::JoinRawPath;
using tessaly::TFolderView;
using tessaly::test::CountColoured;
using tessaly::test::kBadName;
using tessaly::test::MakeRawFolder;
using tessaly::test::RawExists;
using tessaly::test::Sjis;
using tessaly::test::SolidShellIcons;

namespace {

// A temporary folder tree; paths given relative to its top, folders ending in "/".
class FolderTree {
public:
    // The temporary path may run through a symbolic link. It is resolved first because the tests
    // compare path strings with those the tree reports.
    explicit FolderTree(const QStringList& entries) {
        top_ = QDir(dir_.path()).canonicalPath();
        for (const QString& entry : entries) {
            Make(entry);
        }
    }
    QString Path(const QString& relative = QString()) const {
        return relative.isEmpty() ? top_ : top_ + QLatin1Char('/') + relative;
    }
    void Make(const QString& entry) const {
        // mkpath makes the missing parents as well, so "alpha/sub/" yields two folders. The last
        // character is cut off to drop the separator.
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(Path(entry.chopped(1)));
            return;
        }
        // The parent folders must exist before the file can be opened for writing.
        QDir().mkpath(QFileInfo(Path(entry)).path());
        QFile file(Path(entry));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }
    // Entries with raw names, which QTemporaryDir cannot remove, go too.
    ~FolderTree() {
        // The overload with an error code does not throw on a failed removal, which matters
        // because this runs in a destructor.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(top_.toStdString()), error);
    }

private:
    // Destroyed after the destructor body has run, so entries it cannot remove are gone before its
    // own clean-up.
    QTemporaryDir dir_;
    QString top_;
};

// What the linked views and the owner hear, in order.
class Recorder : public QObject, public FileViewLink, public ComboViewLink, public ContextMenuLink {
public:
    // The prefix names the receiver: a folder sent to the file view is logged as "folder:/x", one
    // sent to the combo view as "combo:/x".
    void SetFolder(const QString& folder) override { log << QStringLiteral("folder:") + folder; }
    // Also called with null when the tree lets go of this view.
    void SetLinkedTree(TFolderView* tree) override { linked_tree = tree; }
    void ShowFolder(const QString& folder) override { log << QStringLiteral("combo:") + folder; }
    // Folder and item names go into one log line: a menu on "alpha" in "/x" reads "menu:/x|alpha".
    // Window and point are kept apart for their own checks.
    bool Popup(QWidget* window, const QString& folder, const QPoint& point,
               const QStringList& items) override {
        log << QStringLiteral("menu:") + folder + QLatin1Char('|') + items.join(QLatin1Char('|'));
        popup_window = window;
        popup_point = point;
        return false;
    }

    QStringList log;
    TFolderView* linked_tree = nullptr;
    QWidget* popup_window = nullptr;
    QPoint popup_point;
};

// A tree with a record of the folders whose listing has arrived and of its OnChange events.
struct TreeUnderTest {
    TreeUnderTest() {
        // A fixed size gives the tests a known area for clicks and pictures.
        tree.resize(400, 600);
        // Connected before a test can touch the tree, so no listing is missed. Failed listings are
        // logged too, because the flag that comes with the signal is ignored.
        QObject::connect(
            tree.FolderModel(), &FolderTreeModel::FolderLoaded, &tree,
            [this](const QModelIndex& folder, bool) { loaded << tree.NodePath(folder); });
        QObject::connect(
            &tree, &TFolderView::OnChange, &tree, [this](QObject* source, const QModelIndex& node) {
                sources << source;
                changes << (node.isValid() ? tree.NodePath(node) : QStringLiteral("<none>"));
                // Writing into the recorder's own log gives one sequence of change, folder and
                // combo lines, from which the order can be read.
                if (recorder != nullptr) {
                    recorder->log << QStringLiteral("change:") + changes.last();
                }
            });
    }
    // A hidden view does not lay out its items, so expanding a node there lists nothing.
    bool Show() {
        tree.show();
        return QTest::qWaitForWindowExposed(&tree);
    }
    // A persistent index follows its node when rows are added, removed or reordered, and becomes
    // invalid when the node goes. Tests keep it across changes on disk.
    QPersistentModelIndex Node(const QString& path) const {
        return tree.FolderModel()->IndexOfPath(path);
    }
    QString Name(const QModelIndex& node) const { return node.data(Qt::DisplayRole).toString(); }
    // Reads what the model holds at this moment, in the order shown. It does not wait, so callers
    // poll it when a listing is still due.
    QStringList ChildNames(const QModelIndex& node) const {
        QStringList names;
        for (int row = 0; row < tree.model()->rowCount(node); ++row) {
            names << Name(tree.model()->index(row, 0, node));
        }
        return names;
    }

    TFolderView tree;
    QStringList loaded;
    QStringList changes;
    QList<QObject*> sources;
    // Not owned, and null unless a test wants both logs in one.
    Recorder* recorder = nullptr;
    bool exposed = false;
};

// Expands a folder that has not been listed yet and waits for its listing.
#define EXPAND_AND_WAIT(under_test, path)                                                          \
    do {                                                                                           \
        const QPersistentModelIndex expand_node = (under_test).Node(path);                         \
        QVERIFY2(expand_node.isValid(), qPrintable(path));                                         \
        (under_test).tree.expand(expand_node);                                                     \
        QTRY_VERIFY2((under_test).loaded.contains(path), qPrintable(path));                        \
    } while (false)

// A real double click: Qt Test's own double click sends no first click, which item views need
// to see before the double click.
void DoubleClick(QWidget* viewport, const QPoint& point) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
}

// Item views place a label editor inside the viewport. Null means that no label is being edited,
// which tests use to check both that an edit started and that it ended.
QLineEdit* Editor(TFolderView& tree) {
    return tree.viewport()->findChild<QLineEdit*>();
}

// The pixels of a node's expand button area, left of its icon, that stand out from the area's
// background: none where the tree draws no button.
int ButtonInk(TFolderView& tree, const QModelIndex& node) {
    tree.scrollTo(node);
    const QRect item = tree.visualRect(node);
    // -1 stands for a node without a place on screen, such as one below a collapsed folder. It
    // satisfies neither "> 0" nor "== 0", so a hidden node cannot pass as one without a button.
    if (!item.isValid()) {
        return -1;
    }
    const QImage shot = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With an item at x = 60 and an indentation of 20, the area covers columns 40 to 59. Only this
    // part is examined, so the icon and text of the row add nothing.
    const QRect area =
        QRect(item.left() - tree.indentation(), item.top(), tree.indentation(), item.height()) &
        shot.rect();
    const QRgb background = shot.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // Small shade differences, up to 60 grey levels, are taken as background, so a slight
            // tint does not count as a button.
            ink += std::abs(qGray(pixel) - qGray(background)) > 60;
        }
    }
    return ink;
}

} // namespace

class FolderViewTest : public QObject {
    Q_OBJECT

private slots:
    void buildsTheTopFolderSelected() {
        TreeUnderTest t;
        // Before Loaded or a first showing nothing is built, so there is no selection.
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.Loaded();
        QVERIFY(t.Show());
        // Loaded and the showing that follows must report the top folder once between them.
        QCOMPARE(t.changes, QStringList{QStringLiteral("/")});
        // value(0) gives null for an empty list instead of stopping the program, so a missing
        // event fails as a plain comparison.
        QCOMPARE(t.sources.value(0), &t.tree);
        const QPersistentModelIndex root = t.Node(QStringLiteral("/"));
        QCOMPARE(t.tree.model()->index(0, 0), root);
        QCOMPARE(t.Name(root), QStringLiteral("/"));
        QCOMPARE(t.tree.SelectedPath(), QStringLiteral("/"));
        QCOMPARE(t.tree.CurrentNode(), root);
        QVERIFY(t.tree.isExpanded(root));
        // The top is expanded at once, but its listing may arrive later, so the row checks wait
        // for it.
        QTRY_VERIFY(t.loaded.contains(QStringLiteral("/")));
        QVERIFY(t.tree.model()->rowCount(root) > 0);
        // Relies on the machine having a "/tmp" folder.
        QVERIFY(t.ChildNames(root).contains(QStringLiteral("tmp")));
        QVERIFY(!(t.tree.model()->flags(root) & Qt::ItemIsEditable));

        // Built once: a second call selects nothing anew.
        t.tree.Loaded();
        QCOMPARE(t.changes.size(), 1);
    }

    void selectedPathCases() {
        const FolderTree disk({"alpha/sub/", "gamma/", "gamma/f.txt", ".hidden/", "file.txt"});
        // The three outcomes: a folder is selected, the selection is cleared, or the call has no
        // effect at all.
        enum Want { Selects, Clears, Unchanged };
        struct Case {
            const char* name;
            QString text; // "@" stands for the temporary folder
            Want want;
            QString want_path;
        };
        // What exists but is no folder clears the selection, as does an empty text. What does not
        // exist, or is no absolute path, leaves the selection alone; "@/file.txt/sub" belongs here
        // because nothing can exist below a file.
        const Case cases[] = {
            {"folder", "@/gamma", Selects, "@/gamma"},
            {"nested folder", "@/alpha/sub", Selects, "@/alpha/sub"},
            {"trailing separator and dot", "@/./gamma/", Selects, "@/gamma"},
            {"hidden folder", "@/.hidden", Selects, "@/.hidden"},
            {"top folder", "/", Selects, "/"},
            {"file", "@/file.txt", Clears, ""},
            {"file in a subfolder", "@/gamma/f.txt", Clears, ""},
            {"empty text", "", Clears, ""},
            {"relative path", "alpha", Unchanged, ""},
            {"missing folder", "@/nope", Unchanged, ""},
            {"below a file", "@/file.txt/sub", Unchanged, ""},
            {"not a path", "no such thing", Unchanged, ""},
        };
        TreeUnderTest t;
        QVERIFY(t.Show());
        const QString start = disk.Path("alpha");
        for (const Case& c : cases) {
            // The temporary path is known only at run time, so "@/gamma" is turned into the full
            // path here.
            const QString text = QString(c.text).replace(QLatin1Char('@'), disk.Path());
            // Each case starts from the same selected folder; without one, cleared and unchanged
            // would look the same.
            t.tree.SetSelectedPath(start);
            QCOMPARE(t.tree.SelectedPath(), start);
            // Drops the event of the starting selection, so that only the tested call is counted.
            t.changes.clear();

            t.tree.SetSelectedPath(text);
            switch (c.want) {
            case Selects: {
                const QString want = QString(c.want_path).replace(QLatin1Char('@'), disk.Path());
                QVERIFY2(t.tree.SelectedPath() == want, c.name);
                QVERIFY2(t.changes == QStringList{want}, c.name);
                QVERIFY2(t.tree.CurrentNode() == t.Node(want), c.name);
                // Walks up from the selected node: every ancestor must be expanded, or the node
                // would be selected out of sight.
                for (QModelIndex up = t.Node(want).parent(); up.isValid(); up = up.parent()) {
                    QVERIFY2(t.tree.isExpanded(up), c.name);
                }
                break;
            }
            case Clears:
                QVERIFY2(t.tree.SelectedPath().isEmpty(), c.name);
                QVERIFY2(t.changes == QStringList{QStringLiteral("<none>")}, c.name);
                QVERIFY2(!t.tree.CurrentNode().isValid(), c.name);
                break;
            case Unchanged:
                QVERIFY2(t.tree.SelectedPath() == start, c.name);
                QVERIFY2(t.changes.isEmpty(), c.name);
                break;
            }
        }
    }

    void showsFoldersOnlyIgnoringCase() {
        const FolderTree disk({"zebra/", "Banana/", ".dot/", "apple/", "Zed/", "cherry/",
                               "file.txt", ".hiddenfile", "cherry/inner.txt"});
        // Links are judged by their target: the one to a file must not appear, the one to a folder
        // is listed under its own name.
        QVERIFY(QFile::link(disk.Path("file.txt"), disk.Path("link.txt")));
        QVERIFY(QFile::link(disk.Path("apple"), disk.Path("Link-to-apple")));
        TreeUnderTest t;
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        // With case ignored, "Banana" follows "apple" and "zebra" precedes "Zed". Comparing by
        // character codes would put the capitals first.
        const QStringList want = {".dot",          "apple", "Banana", "cherry",
                                  "Link-to-apple", "zebra", "Zed"};
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), want);

        // A folder holding files only has nothing to list.
        QVERIFY(!t.tree.model()->hasChildren(t.Node(disk.Path("cherry"))));

        // A folder made later takes its place in the order.
        disk.Make("Apricot/");
        // "Apricot" lands behind "apple", as "r" follows the second "p" when case is ignored.
        const QStringList grown = {".dot",   "apple",         "Apricot", "Banana",
                                   "cherry", "Link-to-apple", "zebra",   "Zed"};
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), grown);
    }

    void expandButtons() {
        struct Case {
            const char* name;
            QStringList entries; // below the case's folder "f"
            QString remove;      // removed after the button was shown, before the listing
            bool want_before;    // before the first expansion
            bool want_after;     // once the listing has arrived
        };
        const Case cases[] = {
            {"with a subfolder", {"f/sub/"}, "", true, true},
            {"with a hidden subfolder only", {"f/.sub/"}, "", true, true},
            {"with a subfolder among files", {"f/a.txt", "f/b/", "f/c.txt"}, "", true, true},
            {"empty", {"f/"}, "", false, false},
            {"files only", {"f/a.txt", "f/.b"}, "", false, false},
            {"subfolder gone before the listing", {"f/sub/"}, "f/sub", true, false},
        };
        // Disk and tree are made anew for each case, as a folder that has been listed once no
        // longer shows the state before listing.
        for (const Case& c : cases) {
            const FolderTree disk(c.entries);
            TreeUnderTest t;
            QVERIFY(t.Show());
            t.tree.SetSelectedPath(disk.Path());
            EXPAND_AND_WAIT(t, disk.Path());
            const QString folder = disk.Path("f");
            const QPersistentModelIndex node = t.Node(folder);
            QVERIFY2(node.isValid(), c.name);
            // Asked before the folder has been expanded, so the answer comes from a look for
            // subfolders and not from listed rows.
            QVERIFY2(t.tree.model()->hasChildren(node) == c.want_before, c.name);
            // The removal falls between the first answer and the listing, so the tree expands a
            // folder that has just become empty.
            if (!c.remove.isEmpty()) {
                QVERIFY2(QDir(disk.Path(c.remove)).removeRecursively(), c.name);
            }
            // A folder without a button has nothing to expand, so waiting for its listing would
            // run into the timeout.
            if (c.want_before) {
                EXPAND_AND_WAIT(t, folder);
            }
            QVERIFY2(t.tree.model()->hasChildren(node) == c.want_after, c.name);
            // A listing that finds no subfolder also leaves the node collapsed, in step with the
            // missing button.
            QVERIFY2(t.tree.isExpanded(node) == c.want_after, c.name);
        }
    }

    void unreadableFolderKeepsItsButtonAndIsReadAgain() {
        const FolderTree disk({"locked/", "other/"});
        TreeUnderTest t;
        // Without a watcher only a new listing can show what appears later.
        t.tree.FolderModel()->SetWatching(false);
        const QString locked = disk.Path("locked");
        bool readable = false;
        // The answer for one folder is replaced and every other folder gets the usual check.
        // Unlike file permissions this works for root too. The flag is captured by reference, so
        // setting it later changes the answer.
        t.tree.FolderModel()->SetReadableCheck([&](const QByteArray& path) {
            return path == locked.toUtf8() ? readable : tessaly::FolderIsReadable(path);
        });
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        const QPersistentModelIndex node = t.Node(locked);
        // Whether subfolders exist is not known for an unreadable folder, and the button is shown
        // all the same.
        QVERIFY(t.tree.model()->hasChildren(node));

        EXPAND_AND_WAIT(t, locked);
        // After the failed listing the node has a button, no rows and is collapsed again, so it
        // can be expanded another time.
        QVERIFY(t.tree.model()->hasChildren(node));
        QVERIFY(!t.tree.isExpanded(node));
        QCOMPARE(t.tree.model()->rowCount(node), 0);

        // Readable again, and with a subfolder: the next expansion lists it.
        readable = true;
        disk.Make("locked/inner/");
        // The failed attempt has already logged this path. Without the clearing, the next wait
        // would end on that old entry.
        t.loaded.clear();
        EXPAND_AND_WAIT(t, locked);
        QTRY_COMPARE(t.ChildNames(node), QStringList{QStringLiteral("inner")});
        QVERIFY(t.tree.isExpanded(node));

        // A readable empty folder beside it never had one.
        QVERIFY(!t.tree.model()->hasChildren(t.Node(disk.Path("other"))));
    }

    void onChangeComesBeforeTheLinkedViews() {
        const FolderTree disk({"alpha/", "Beta/", "gamma/", "locked/"});
        TreeUnderTest t;
        Recorder views;
        // From here on the change events and both views write into one log.
        t.recorder = &views;
        t.tree.SetFileView(&views);
        t.tree.SetComboView(&views);
        t.tree.Loaded();
        QVERIFY(t.Show());
        // The order matters to owners of the tree: OnChange runs first, then the file view is
        // told, then the combo view.
        QCOMPARE(views.log, (QStringList{"change:/", "folder:/", "combo:/"}));

        // By SelectedPath.
        views.log.clear();
        t.tree.SetSelectedPath(disk.Path());
        const QString top = disk.Path();
        QCOMPARE(views.log, (QStringList{"change:" + top, "folder:" + top, "combo:" + top}));
        EXPAND_AND_WAIT(t, top);
        // All four folders must be listed before the mouse is used, because rows still arriving
        // would move the one to be clicked.
        QTRY_COMPARE(t.tree.model()->rowCount(t.Node(top)), 4);

        // By the user: a click, then the down key.
        views.log.clear();
        const QPersistentModelIndex alpha = t.Node(disk.Path("alpha"));
        t.tree.scrollTo(alpha);
        QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.tree.visualRect(alpha).center());
        const QString alpha_path = disk.Path("alpha");
        QCOMPARE(views.log, (QStringList{"change:" + alpha_path, "folder:" + alpha_path,
                                         "combo:" + alpha_path}));
        QCOMPARE(t.tree.CurrentNode(), alpha);
        // PreviousNode is the node that was selected before the current one, here the parent
        // chosen by path.
        QCOMPARE(t.tree.PreviousNode(), t.Node(top));
        QTest::keyClick(&t.tree, Qt::Key_Down);
        // The next row down is "Beta", as the order ignores case.
        QCOMPARE(t.changes.last(), disk.Path("Beta"));
        QCOMPARE(t.tree.PreviousNode(), alpha);

        // By a failed load: the node last reported is selected again, and told again.
        const QString locked = disk.Path("locked");
        // From now on a listing of "locked" fails, although the folder itself is intact.
        t.tree.FolderModel()->SetReadableCheck(
            [&](const QByteArray& path) { return path != locked.toUtf8(); });
        views.log.clear();
        EXPAND_AND_WAIT(t, locked);
        // The selection did not move, yet the owner and both views are told once more, in the
        // usual order.
        QCOMPARE(views.log,
                 (QStringList{"change:" + disk.Path("Beta"), "folder:" + disk.Path("Beta"),
                              "combo:" + disk.Path("Beta")}));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("Beta"));

        // A cleared selection reaches the owner, not the views.
        views.log.clear();
        t.tree.SetSelectedPath(QString());
        QCOMPARE(views.log, QStringList{"change:<none>"});
    }

    void renamesByLabelEdit() {
        const FolderTree disk({"alpha/sub/", "beta/"});
        TreeUnderTest t;
        Recorder combo;
        // Only the combo view is linked and t.recorder stays null, so this log can hold nothing
        // but combo lines.
        t.tree.SetComboView(&combo);
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path("alpha"));
        const QPersistentModelIndex node = t.Node(disk.Path("alpha"));
        // Both siblings have to be listed, since the rename is later checked by their order.
        QTRY_COMPARE(t.tree.model()->rowCount(node.parent()), 2);

        // A double click (here on a node not yet selected, so no click on the selected node
        // starts an edit either) does not edit.
        const QPersistentModelIndex beta = t.Node(disk.Path("beta"));
        t.tree.scrollTo(beta);
        // The spy shows that the double click arrived; otherwise the missing editor would prove
        // nothing.
        QSignalSpy double_clicks(&t.tree, &QAbstractItemView::doubleClicked);
        DoubleClick(t.tree.viewport(), t.tree.visualRect(beta).center());
        QCOMPARE(double_clicks.count(), 1);
        QCOMPARE(t.tree.SelectedPath(), disk.Path("beta"));
        QVERIFY(Editor(t.tree) == nullptr);

        t.tree.SetSelectedPath(disk.Path("alpha"));
        // Drops what the selections so far have logged, so that only the rename is left to see.
        combo.log.clear();
        t.tree.setFocus();
        QTest::keyClick(&t.tree, Qt::Key_F2);
        QLineEdit* editor = Editor(t.tree);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("alpha"));
        editor->setText(QStringLiteral("omega"));
        QTest::keyClick(editor, Qt::Key_Return);

        // The editor hands its text over once control is back in the event loop.
        QTRY_VERIFY(disk.Exists("omega/sub"));
        QVERIFY(!disk.Exists("alpha"));
        // The persistent index still refers to the same node, which now carries the new name; it
        // was not replaced by another one.
        QTRY_COMPARE(t.Name(node), QStringLiteral("omega"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("omega"));
        // The selected folder has a new path, and the combo view is told of it exactly once.
        QCOMPARE(combo.log, QStringList{"combo:" + disk.Path("omega")});
        // The node moves to its new place: "alpha" stood before "beta", "omega" stands after it.
        QTRY_COMPARE(t.ChildNames(node.parent()), (QStringList{"beta", "omega"}));
    }

    void refusedRenameShowsTheOldName() {
        struct Case {
            const char* name;
            QString typed;
            bool delete_first; // the folder goes away behind the tree's back
        };
        const Case cases[] = {
            {"name of an existing empty folder", "beta", false},
            {"name of an existing file", "note.txt", false},
            {"name with a separator", "x/y", false},
            {"parent folder", "..", false},
            {"folder deleted behind the tree", "omega", true},
        };
        for (const Case& c : cases) {
            // The file inside "alpha" shows afterwards whether the folder was left as it was.
            const FolderTree disk({"alpha/keep.txt", "beta/", "note.txt"});
            TreeUnderTest t;
            QVERIFY(t.Show());
            t.tree.SetSelectedPath(disk.Path("alpha"));
            const QPersistentModelIndex node = t.Node(disk.Path("alpha"));
            t.tree.setFocus();
            QTest::keyClick(&t.tree, Qt::Key_F2);
            // The pointer turns null by itself if the editor is destroyed, so it can be tested
            // again after the folder is deleted.
            const QPointer<QLineEdit> editor = Editor(t.tree);
            QVERIFY2(editor != nullptr, c.name);
            if (c.delete_first) {
                QVERIFY2(QDir(disk.Path("alpha")).removeRecursively(), c.name);
            }
            // Asked again because the deletion may have taken the editor with its node.
            QVERIFY2(editor != nullptr, c.name);
            editor->setText(c.typed);
            QTest::keyClick(editor, Qt::Key_Return);

            // The refused text is handled in the event loop, so the disk is examined only once the
            // editor has closed.
            QTRY_VERIFY2(Editor(t.tree) == nullptr, c.name);
            // An empty "beta" shows that "alpha" was neither moved into it nor put in its place.
            QVERIFY2(QDir(disk.Path("beta")).isEmpty(), c.name);
            QVERIFY2(QFileInfo(disk.Path("note.txt")).isFile(), c.name);
            QVERIFY2(!disk.Exists("omega") && !disk.Exists("x"), c.name);
            // The checks below need "alpha" on disk, which this case has deleted.
            if (c.delete_first) {
                // The node goes too, as soon as the model notices; nothing is made in its place.
                continue;
            }
            QVERIFY2(disk.Exists("alpha/keep.txt"), c.name);
            QVERIFY2(t.Name(node) == QStringLiteral("alpha"), c.name);
            QVERIFY2(t.tree.SelectedPath() == disk.Path("alpha"), c.name);
        }
    }

    void topFolderCannotBeRenamed() {
        TreeUnderTest t;
        QVERIFY(t.Show());
        QCOMPARE(t.tree.SelectedPath(), QStringLiteral("/"));
        t.tree.setFocus();
        QTest::keyClick(&t.tree, Qt::Key_F2);
        QVERIFY(Editor(t.tree) == nullptr);
        // The model refuses as well, so the name is protected even when no editor is involved.
        QVERIFY(!t.tree.model()->setData(t.Node(QStringLiteral("/")), QStringLiteral("x")));
    }

    void selectsByNamesAndFollowsRenames() {
        const FolderTree disk({"alpha/", "gamma/", "file.txt"});
        TreeUnderTest t;
        QVERIFY(t.Show());
        Recorder combo;
        t.tree.SetComboView(&combo);
        t.tree.SetSelectedPath(disk.Path());

        // The name is looked up among the children of the selected folder, so the outcome depends
        // on what is selected before the call.
        t.tree.SelectChildByID(QStringLiteral("alpha"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("alpha"));
        // Searched below "alpha", which has no children. An unknown name clears the selection,
        // whereas SetSelectedPath keeps it for a missing path.
        t.tree.SelectChildByID(QStringLiteral("nope"));
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.SelectByIDList(disk.Path("gamma"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("gamma"));
        // A file has no node in this tree, so its path clears the selection too.
        t.tree.SelectByIDList(disk.Path("file.txt"));
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.SelectByIDList(QStringLiteral("/"));
        QCOMPARE(t.tree.SelectedPath(), QStringLiteral("/"));

        // The file list renamed a subfolder of the selected folder.
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), (QStringList{"alpha", "gamma"}));
        // The disk is changed first and the tree told afterwards, as RenameChild only reports a
        // rename that has already happened.
        QVERIFY(QDir(disk.Path()).rename(QStringLiteral("gamma"), QStringLiteral("delta")));
        combo.log.clear();
        t.tree.RenameChild(QStringLiteral("gamma"), QStringLiteral("delta"));
        // The selected folder keeps its path, but the combo view is told again because a name
        // below it has changed.
        QCOMPARE(combo.log, QStringList{"combo:" + disk.Path()});
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), (QStringList{"alpha", "delta"}));
        QCOMPARE(t.tree.SelectedPath(), disk.Path());
    }

    void linksAndContextMenu() {
        const FolderTree disk({"alpha/"});
        TreeUnderTest t;
        // Held by pointer so that it can be destroyed in the middle of the test while the tree is
        // still linked to it.
        auto views = std::make_unique<Recorder>();
        t.tree.SetFileView(views.get());
        QCOMPARE(views->linked_tree, &t.tree);
        // Unlinking also reaches the view, which is told that it has no tree any more.
        t.tree.SetFileView(nullptr);
        QVERIFY(views->linked_tree == nullptr);
        QVERIFY(t.tree.FileView() == nullptr);

        // A destroyed view or menu is unlinked.
        t.tree.SetFileView(views.get());
        t.tree.SetComboView(views.get());
        QVERIFY(!t.tree.RightClickSelect());
        t.tree.SetContextMenu(views.get());
        // Setting a menu switches selection by right click on. Taking the menu away, as done next,
        // does not switch it off again.
        QVERIFY(t.tree.RightClickSelect());
        t.tree.SetContextMenu(nullptr);
        QVERIFY(t.tree.RightClickSelect());
        views.reset();
        QVERIFY(t.tree.FileView() == nullptr);
        QVERIFY(t.tree.ComboView() == nullptr);
        // Changes the selection after the views are gone; a link that was still held would now be
        // called.
        t.tree.SetSelectedPath(disk.Path());

        Recorder menu;
        t.tree.SetContextMenu(&menu);
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path("alpha"));
        const QPoint point = t.tree.visualRect(t.Node(disk.Path("alpha"))).center();
        // The event carries the point twice, in viewport and in screen coordinates. The menu is
        // checked below for the first.
        QContextMenuEvent on_alpha(QContextMenuEvent::Mouse, point,
                                   t.tree.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.tree.viewport(), &on_alpha);
        // The menu gets the parent folder and, as its item, the name of the node that was clicked.
        QCOMPARE(menu.log, QStringList{"menu:" + disk.Path() + "|alpha"});
        QCOMPARE(menu.popup_window, t.tree.viewport());
        QCOMPARE(menu.popup_point, point);

        // The top folder has no menu.
        menu.log.clear();
        // Selected first, so that the missing menu comes from the node being the top folder and
        // not from a lack of selection.
        t.tree.SetSelectedPath(QStringLiteral("/"));
        const QPoint top_point = t.tree.visualRect(t.Node(QStringLiteral("/"))).center();
        QContextMenuEvent on_top(QContextMenuEvent::Mouse, top_point,
                                 t.tree.viewport()->mapToGlobal(top_point));
        QApplication::sendEvent(t.tree.viewport(), &on_top);
        QVERIFY(menu.log.isEmpty());
    }

    // The selected node is drawn with its folder's open icon, every other node with its normal
    // icon; a node that loses the selection gets its normal icon back.
    void theSelectedNodeShowsTheOpenIcon() {
        const FolderTree disk({"a/", "b/"});
        // Two plain colours let a pixel count tell which icon was drawn: red is the normal one,
        // blue the open one.
        SolidShellIcons icons(Qt::red, Qt::blue);
        const QColor normal(Qt::red);
        const QColor open(Qt::blue);
        TreeUnderTest t;
        t.tree.SetIconProvider(&icons);
        QVERIFY(t.Show());
        // Counts the pixels of one colour within the node's own row, after scrolling the row into
        // the picture.
        const auto drawn = [&](const QString& path, const QColor& colour) {
            const QModelIndex node = t.Node(path);
            t.tree.scrollTo(node);
            const QImage shot = t.tree.viewport()->grab().toImage();
            return CountColoured(shot, t.tree.visualRect(node), colour);
        };
        const QString parent = disk.Path();
        // In the second round "a" has just lost the selection, which checks that it returns to
        // red.
        for (const QString& chosen : {disk.Path("a"), disk.Path("b")}) {
            t.tree.SetSelectedPath(chosen);
            QCOMPARE(t.tree.SelectedPath(), chosen);
            for (const QString& path : {parent, disk.Path("a"), disk.Path("b")}) {
                const QColor want = path == chosen ? open : normal;
                const QColor other = path == chosen ? normal : open;
                // A solid icon of 16 x 16 has 256 pixels, so more than 100 means that it is
                // clearly there. Polled, as the repaint may come later.
                QTRY_VERIFY2(drawn(path, want) > 100, qPrintable(chosen + " : " + path));
                // Once the wanted icon is drawn, not one pixel of the other may be left in the
                // row.
                QVERIFY2(drawn(path, other) == 0, qPrintable(chosen + " : " + path));
            }
        }
    }

    // The tree's own icons: the selected node's is the folder's open icon, not its normal one.
    void theDefaultOpenIconIsNotTheNormalOne() {
        const FolderTree disk({"a/", "b/"});
        TreeUnderTest t;
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path("a"));
        const QFileInfo folder(disk.Path("a"));
        const auto picture = [](const QIcon& icon) {
            return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage open = picture(t.tree.IconProvider()->OpenIcon(folder));
        const QImage normal = picture(t.tree.IconProvider()->icon(folder));
        // If both pictures were equal, the comparisons below could not tell an open folder from a
        // closed one.
        QVERIFY(!open.isNull() && open != normal);
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("a")))), open);
        // An icon of a node that is not selected may be filled in after the listing, so this one
        // is polled.
        QTRY_COMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("b")))), normal);
        t.tree.SetSelectedPath(disk.Path("b"));
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("a")))), normal);
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("b")))), open);
    }

    // Folders whose names are no UTF-8 (code page 932, or a byte no code page converts) show as
    // the core's converter reads them and are selected, expanded and linked by their bytes.
    void rawNamesShowAndOpen() {
        const FolderTree disk({"日本語/"});
        // The temporary path itself is valid UTF-8, so its text and its bytes can be converted
        // without loss. That does not hold for the names added below.
        const QByteArray top = disk.Path().toUtf8();
        const QByteArray game = JoinRawPath(top, Sjis("ゲーム"));
        const QByteArray bad = JoinRawPath(top, kBadName);
        QVERIFY(MakeRawFolder(game));
        QVERIFY(MakeRawFolder(JoinRawPath(game, Sjis("画像"))));
        QVERIFY(MakeRawFolder(bad));
        SolidShellIcons icons(Qt::red, Qt::blue);
        TreeUnderTest t;
        t.tree.SetIconProvider(&icons);
        // Takes the folders as bytes through the raw hooks. The text hooks of Recorder would show
        // only the converted names.
        struct RawViews : public Recorder {
            void SetRawFolder(const QByteArray& folder) override { raw << folder; }
            void ShowRawFolder(const QByteArray& folder) override { raw << "combo:" + folder; }
            QList<QByteArray> raw;
        } views;
        t.tree.SetFileView(&views);
        t.tree.SetComboView(&views);
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        QCOMPARE(t.ChildNames(t.Node(disk.Path())),
                 (QStringList{"bad%FFname", "ゲーム", "日本語"}));

        struct Case {
            QByteArray raw;
            QString text;
        };
        const Case cases[] = {
            {game, disk.Path("ゲーム")},
            {bad, disk.Path("bad%FFname")},
            {JoinRawPath(game, Sjis("画像")), disk.Path("ゲーム/画像")},
            {JoinRawPath(top, "日本語"), disk.Path("日本語")},
        };
        for (const Case& c : cases) {
            views.raw.clear();
            // The selection goes in as bytes. The same node must then be reported as bytes to the
            // views and as converted text to the owner.
            t.tree.SetSelectedRawPath(c.raw);
            QCOMPARE(t.tree.SelectedRawPath(), c.raw);
            QCOMPARE(t.tree.SelectedPath(), c.text);
            QCOMPARE(t.changes.last(), c.text);
            QCOMPARE(views.raw, (QList<QByteArray>{c.raw, "combo:" + c.raw}));
            // Drawn with the folder icons, the open one while selected.
            const QModelIndex node = t.tree.FolderModel()->IndexOfRawPath(c.raw);
            t.tree.scrollTo(node);
            QTRY_VERIFY(CountColoured(t.tree.viewport()->grab().toImage(), t.tree.visualRect(node),
                                      Qt::blue) > 100);
        }

        // Expanding lists what lies below by the real bytes.
        const QPersistentModelIndex game_node = t.tree.FolderModel()->IndexOfRawPath(game);
        // Selecting the folder below it has expanded this one, so it is collapsed first to make
        // the next expansion a new one.
        t.tree.collapse(game_node);
        t.loaded.clear();
        t.tree.expand(game_node);
        // Checked without waiting: the listing has to be there by the time expand returns.
        QVERIFY(t.loaded.contains(disk.Path("ゲーム")));
        QCOMPARE(t.ChildNames(game_node), QStringList{"画像"});
        // The child's path is put together from the stored bytes of each level, not from the shown
        // names.
        QCOMPARE(t.tree.NodeRawPath(t.tree.model()->index(0, 0, game_node)),
                 JoinRawPath(game, Sjis("画像")));

        // The shown text is no path on disk: as text it names nothing and changes nothing, and
        // the shown name of the node only finds the node.
        t.tree.SetSelectedRawPath(bad);
        t.tree.SetSelectedPath(disk.Path("ゲーム"));
        QCOMPARE(t.tree.SelectedRawPath(), bad);
        t.tree.SelectByIDList(disk.Path("ゲーム"));
        QCOMPARE(t.tree.SelectedRawPath(), game);
        t.tree.SetSelectedRawPath(top);
        // The name is matched by its bytes among the children of the selected top folder.
        t.tree.SelectChildByRawName(kBadName);
        QCOMPARE(t.tree.SelectedRawPath(), bad);
    }

    // A label edit renames by the parent's own bytes and the typed name; a label of a raw name
    // left as it shows renames nothing.
    void renamesKeepTheParentsBytes() {
        const FolderTree disk({});
        const QByteArray top = disk.Path().toUtf8();
        const QByteArray game = JoinRawPath(top, Sjis("ゲーム"));
        QVERIFY(MakeRawFolder(game));
        QVERIFY(MakeRawFolder(JoinRawPath(game, "alpha")));
        QVERIFY(MakeRawFolder(JoinRawPath(top, kBadName)));
        TreeUnderTest t;
        QVERIFY(t.Show());
        // Selects a folder by its bytes, checks the text offered for editing, types a new one and
        // waits until the editor has closed. Only then has the rename been tried, so callers may
        // look at the disk.
        const auto rename = [&](const QByteArray& folder, const QString& want_text,
                                const QString& typed) {
            t.tree.SetSelectedRawPath(folder);
            t.tree.setFocus();
            QTest::keyClick(&t.tree, Qt::Key_F2);
            QLineEdit* editor = Editor(t.tree);
            QVERIFY(editor != nullptr);
            QCOMPARE(editor->text(), want_text);
            editor->setText(typed);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(Editor(t.tree) == nullptr);
        };

        // The typed name is written as UTF-8, while the parent keeps its code page 932 bytes. A
        // path built from the shown text would name a parent that does not exist.
        rename(JoinRawPath(game, "alpha"), "alpha", "オメガ");
        QVERIFY(RawExists(JoinRawPath(game, "オメガ")));
        QVERIFY(!RawExists(JoinRawPath(game, "alpha")));
        QCOMPARE(t.tree.SelectedRawPath(), JoinRawPath(game, "オメガ"));

        // Accepting the label unchanged must not turn the raw name into the literal text
        // "bad%FFname".
        rename(JoinRawPath(top, kBadName), "bad%FFname", "bad%FFname");
        QVERIFY(RawExists(JoinRawPath(top, kBadName)));
        QVERIFY(!RawExists(JoinRawPath(top, "bad%FFname")));

        // With a different text the same folder is renamed, so the entry before was skipped for
        // being equal and not for its raw name.
        rename(JoinRawPath(top, kBadName), "bad%FFname", "good");
        QVERIFY(RawExists(JoinRawPath(top, "good")));
        QVERIFY(!RawExists(JoinRawPath(top, kBadName)));
        QCOMPARE(t.tree.SelectedRawPath(), JoinRawPath(top, "good"));
    }

    // A folder first seen empty gets its expand button once a subfolder appears: by itself
    // while it is watched, else when it is looked at again (selected, or its parent expanded
    // again); and a folder whose last subfolder goes loses it.
    void expandButtonsFollowTheDisk() {
        // What the test does to make an unwatched tree look at the folders again.
        enum Relook { kNone, kSelect, kExpandParent };
        struct Case {
            const char* name;
            bool watching;
            Relook relook;
        };
        const Case cases[] = {
            {"watched", true, kNone},
            {"not watched, selected", false, kSelect},
            {"not watched, parent expanded again", false, kExpandParent},
        };
        for (const Case& c : cases) {
            // "f" starts empty and "g" with a subfolder; the changes below swap the two, so each
            // case covers a button that appears and one that goes.
            const FolderTree disk({"p/f/", "p/g/sub/"});
            TreeUnderTest t;
            t.tree.FolderModel()->SetWatching(c.watching);
            QVERIFY(t.Show());
            const QString p = disk.Path("p");
            t.tree.SetSelectedPath(p);
            EXPAND_AND_WAIT(t, p);
            const QPersistentModelIndex f = t.Node(disk.Path("p/f"));
            const QPersistentModelIndex g = t.Node(disk.Path("p/g"));
            QTRY_VERIFY2(ButtonInk(t.tree, g) > 0, c.name);
            QVERIFY2(ButtonInk(t.tree, f) == 0, c.name);

            disk.Make("p/f/sub/");
            QVERIFY2(QDir(disk.Path("p/g/sub")).removeRecursively(), c.name);
            if (c.relook != kNone) {
                // Nothing tells the tree.
                QTest::qWait(200);
                QVERIFY2(ButtonInk(t.tree, f) == 0, c.name);
                QVERIFY2(ButtonInk(t.tree, g) > 0, c.name);
            }
            if (c.relook == kSelect) {
                // Selecting looks at one folder only, so "f" and "g" are chosen in turn.
                t.tree.SetSelectedPath(disk.Path("p/f"));
                QTRY_VERIFY2(ButtonInk(t.tree, f) > 0, c.name);
                t.tree.SetSelectedPath(disk.Path("p/g"));
            } else if (c.relook == kExpandParent) {
                // Expanding the parent again looks at both children at once.
                t.tree.collapse(t.Node(p));
                t.tree.expand(t.Node(p));
            }
            QTRY_VERIFY2(ButtonInk(t.tree, f) > 0, c.name);
            QTRY_VERIFY2(ButtonInk(t.tree, g) == 0, c.name);
            // The new button also has to work: expanding "f" lists the new subfolder.
            EXPAND_AND_WAIT(t, disk.Path("p/f"));
            QVERIFY2(t.ChildNames(f) == QStringList{"sub"}, c.name);
        }
    }

    // The folders on show are watched: a folder made appears, one removed goes, and a selected
    // folder that goes leaves its parent selected, which the linked views hear of.
    void foldersMadeAndRemovedOnDiskAppearAndGo() {
        const FolderTree disk({"p/gone/inner/", "p/stay/"});
        TreeUnderTest t;
        Recorder views;
        t.tree.SetFileView(&views);
        QVERIFY(t.Show());
        const QString p = disk.Path("p");
        // Selecting a nested folder expands its ancestors, so "p" and "gone" are on show, and
        // therefore watched, from here on.
        t.tree.SetSelectedPath(disk.Path("p/gone/inner"));
        QCOMPARE(t.ChildNames(t.Node(p)), (QStringList{"gone", "stay"}));

        disk.Make("p/new/");
        disk.Make("p/" + QString::fromUtf8("画像") + "/");
        QTRY_COMPARE(t.ChildNames(t.Node(p)), (QStringList{"gone", "new", "stay", "画像"}));

        // Cleared so that the events checked below come from the removal alone.
        views.log.clear();
        t.changes.clear();
        // The contents go before the folder itself, so the selection can step from "inner" to
        // "gone" and then to "p".
        QVERIFY(QDir(disk.Path("p/gone")).removeRecursively());
        QTRY_COMPARE(t.ChildNames(t.Node(p)), (QStringList{"new", "stay", "画像"}));
        QTRY_COMPARE(t.tree.SelectedPath(), p);
        // As the folders go one by one, each time the nearest one left.
        QCOMPARE(t.changes.last(), p);
        QCOMPARE(views.log.last(), "folder:" + p);
        // Only the remaining ancestors may be reported in between; a jump to a sibling such as
        // "stay" would fail.
        for (const QString& change : t.changes) {
            QVERIFY2(change == p || change == disk.Path("p/gone"), qPrintable(change));
        }
    }

    // Watched are the top, the folders whose parent is expanded and on show, and the selected
    // folder; nothing below a collapsed folder.
    void watchesTheFoldersOnShow() {
        const FolderTree disk({"p/a/deep/", "p/b/"});
        TreeUnderTest t;
        QVERIFY(t.Show());
        FolderTreeModel* model = t.tree.FolderModel();
        const QString p = disk.Path("p");
        // Expands "p" and "a" on the way, so all three levels are on show.
        t.tree.SetSelectedPath(disk.Path("p/a/deep"));
        const QPersistentModelIndex a = t.Node(disk.Path("p/a"));
        const QPersistentModelIndex b = t.Node(disk.Path("p/b"));
        const QPersistentModelIndex deep = t.Node(disk.Path("p/a/deep"));
        QVERIFY(model->IsWatched(t.Node("/")));
        QVERIFY(model->IsWatched(a) && model->IsWatched(b) && model->IsWatched(deep));

        // The selection moves away first, because a selected folder stays watched even when it is
        // hidden.
        t.tree.SetSelectedPath(p);
        t.tree.collapse(a);
        QVERIFY(model->IsWatched(a));
        QVERIFY(!model->IsWatched(deep));
        t.tree.SetSelectedPath(disk.Path("p/b"));
        t.tree.collapse(t.Node(p));
        QVERIFY(model->IsWatched(t.Node(p)));
        // Hiding it by collapsing the parent ends the watch on "a", while "p" is still on show and
        // keeps its own.
        QVERIFY(!model->IsWatched(a));
        QVERIFY(model->IsWatched(b)); // selected
        // "b" was watched only for being selected, so the watch ends with the selection.
        t.tree.SetSelectedPath(p);
        QVERIFY(!model->IsWatched(b));

        // Expanding again watches again, and lists what changed meanwhile.
        disk.Make("p/c/");
        t.tree.expand(t.Node(p));
        QCOMPARE(t.ChildNames(t.Node(p)), (QStringList{"a", "b", "c"}));
        QVERIFY(model->IsWatched(a) && model->IsWatched(b) && model->IsWatched(t.Node(p + "/c")));
        // "a" is on show again but still collapsed, so what lies below it stays unwatched.
        QVERIFY(!model->IsWatched(deep));

        // Switching off ends every watch, including the one on the top folder.
        model->SetWatching(false);
        QVERIFY(!model->IsWatched(t.Node("/")) && !model->IsWatched(a));
    }

    // Names wider than the tree give it a horizontal scroll bar; a node selected deep down is
    // scrolled into view sideways, its icon and name whole where they fit, else from its start.
    void deepPathsScrollSideways() {
        QString relative;
        // Ten levels, each indented further than the last, push the deepest name well beyond a
        // view 300 pixels wide.
        for (int level = 0; level < 10; ++level) {
            relative += QString("level-%1-with-a-long-name/").arg(level);
        }
        const FolderTree disk({relative, "short/"});
        SolidShellIcons icons(Qt::red, Qt::blue);
        TreeUnderTest t;
        t.tree.SetIconProvider(&icons);
        t.tree.resize(300, 300);
        QVERIFY(t.Show());
        QScrollBar* bar = t.tree.horizontalScrollBar();

        const QString deepest = disk.Path(relative.chopped(1));
        t.tree.SetSelectedPath(deepest);
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
        QVERIFY(bar->value() > 0);
        const QModelIndex node = t.Node(deepest);
        const auto drawn_whole = [&] {
            const QRect item = t.tree.visualRect(node);
            const QImage shot = t.tree.viewport()->grab().toImage();
            // The whole open icon (16 x 16, blue) shows, and the name ends before the edge.
            const int name_right =
                item.left() + 16 + t.tree.fontMetrics().horizontalAdvance(t.Name(node));
            // 256 is 16 x 16, every pixel of the blue icon. One column cut off at the edge would
            // leave 240.
            return item.left() >= 0 && CountColoured(shot, item, Qt::blue) == 256 &&
                   name_right < t.tree.viewport()->width();
        };
        QTRY_VERIFY(drawn_whole());

        // A node wider than the view shows from its start.
        t.tree.resize(150, 300);
        // Keeps the first five of the ten levels. Selecting this folder first makes the next call
        // a change of selection, which is what scrolls the view.
        t.tree.SetSelectedPath(disk.Path(relative.section('/', 0, 4)));
        t.tree.SetSelectedPath(deepest);
        // The item starts exactly one indentation from the left edge, so its expand button is in
        // view as well.
        QTRY_VERIFY(t.tree.visualRect(node).left() - t.tree.indentation() == 0);

        // Back at the top the view is scrolled back to its left edge.
        t.tree.SetSelectedPath("/");
        QCOMPARE(bar->value(), 0);

        // Short names need no scroll bar.
        const FolderTree flat({"a/"});
        TreeUnderTest narrow;
        narrow.tree.resize(400, 300);
        QVERIFY(narrow.Show());
        narrow.tree.SetSelectedPath(QDir::tempPath());
        // The single column is stretched to fill the viewport, so nothing is left to scroll.
        QTRY_COMPARE(narrow.tree.header()->sectionSize(0), narrow.tree.viewport()->width());
        QCOMPARE(narrow.tree.horizontalScrollBar()->maximum(), 0);
    }
};

TESSALY_GUI_TEST_MAIN(FolderViewTest)
#include "FolderTree_test.moc"
