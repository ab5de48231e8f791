#include "support/gui/GuiTest.h"
#include "support/gui/ShellIcons.h"
#include "widgets/FolderEntries.h"
#include "widgets/FolderTree.h"
#include "widgets/FolderTreeModel.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

using tessaly::ComboViewLink;
using tessaly::ContextMenuLink;
using tessaly::FileViewLink;
using tessaly::FolderTreeModel;
using tessaly::TFolderView;
using tessaly::test::CountColoured;
using tessaly::test::SolidShellIcons;

namespace {

// A temporary folder tree; paths given relative to its top, folders ending in "/".
class FolderTree {
public:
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
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(Path(entry.chopped(1)));
            return;
        }
        QDir().mkpath(QFileInfo(Path(entry)).path());
        QFile file(Path(entry));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }

private:
    QTemporaryDir dir_;
    QString top_;
};

// What the linked views and the owner hear, in order.
class Recorder : public QObject, public FileViewLink, public ComboViewLink, public ContextMenuLink {
public:
    void SetFolder(const QString& folder) override { log << QStringLiteral("folder:") + folder; }
    void SetLinkedTree(TFolderView* tree) override { linked_tree = tree; }
    void ShowFolder(const QString& folder) override { log << QStringLiteral("combo:") + folder; }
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
        tree.resize(400, 600);
        QObject::connect(
            tree.FolderModel(), &FolderTreeModel::FolderLoaded, &tree,
            [this](const QModelIndex& folder, bool) { loaded << tree.NodePath(folder); });
        QObject::connect(
            &tree, &TFolderView::OnChange, &tree, [this](QObject* source, const QModelIndex& node) {
                sources << source;
                changes << (node.isValid() ? tree.NodePath(node) : QStringLiteral("<none>"));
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
    QPersistentModelIndex Node(const QString& path) const {
        return tree.FolderModel()->IndexOfPath(path);
    }
    QString Name(const QModelIndex& node) const { return node.data(Qt::DisplayRole).toString(); }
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

QLineEdit* Editor(TFolderView& tree) {
    return tree.viewport()->findChild<QLineEdit*>();
}

} // namespace

class FolderViewTest : public QObject {
    Q_OBJECT

private slots:
    void buildsTheTopFolderSelected() {
        TreeUnderTest t;
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.Loaded();
        QVERIFY(t.Show());
        QCOMPARE(t.changes, QStringList{QStringLiteral("/")});
        QCOMPARE(t.sources.value(0), &t.tree);
        const QPersistentModelIndex root = t.Node(QStringLiteral("/"));
        QCOMPARE(t.tree.model()->index(0, 0), root);
        QCOMPARE(t.Name(root), QStringLiteral("/"));
        QCOMPARE(t.tree.SelectedPath(), QStringLiteral("/"));
        QCOMPARE(t.tree.CurrentNode(), root);
        QVERIFY(t.tree.isExpanded(root));
        QTRY_VERIFY(t.loaded.contains(QStringLiteral("/")));
        QVERIFY(t.tree.model()->rowCount(root) > 0);
        QVERIFY(t.ChildNames(root).contains(QStringLiteral("tmp")));
        QVERIFY(!(t.tree.model()->flags(root) & Qt::ItemIsEditable));

        // Built once: a second call selects nothing anew.
        t.tree.Loaded();
        QCOMPARE(t.changes.size(), 1);
    }

    void selectedPathCases() {
        const FolderTree disk({"alpha/sub/", "gamma/", "gamma/f.txt", ".hidden/", "file.txt"});
        enum Want { Selects, Clears, Unchanged };
        struct Case {
            const char* name;
            QString text; // "@" stands for the temporary folder
            Want want;
            QString want_path;
        };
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
            const QString text = QString(c.text).replace(QLatin1Char('@'), disk.Path());
            t.tree.SetSelectedPath(start);
            QCOMPARE(t.tree.SelectedPath(), start);
            t.changes.clear();

            t.tree.SetSelectedPath(text);
            switch (c.want) {
            case Selects: {
                const QString want = QString(c.want_path).replace(QLatin1Char('@'), disk.Path());
                QVERIFY2(t.tree.SelectedPath() == want, c.name);
                QVERIFY2(t.changes == QStringList{want}, c.name);
                QVERIFY2(t.tree.CurrentNode() == t.Node(want), c.name);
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
        QVERIFY(QFile::link(disk.Path("file.txt"), disk.Path("link.txt")));
        QVERIFY(QFile::link(disk.Path("apple"), disk.Path("Link-to-apple")));
        TreeUnderTest t;
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        const QStringList want = {".dot",          "apple", "Banana", "cherry",
                                  "Link-to-apple", "zebra", "Zed"};
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), want);

        // A folder holding files only has nothing to list.
        QVERIFY(!t.tree.model()->hasChildren(t.Node(disk.Path("cherry"))));

        // A folder made later takes its place in the order.
        disk.Make("Apricot/");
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
        for (const Case& c : cases) {
            const FolderTree disk(c.entries);
            TreeUnderTest t;
            QVERIFY(t.Show());
            t.tree.SetSelectedPath(disk.Path());
            EXPAND_AND_WAIT(t, disk.Path());
            const QString folder = disk.Path("f");
            const QPersistentModelIndex node = t.Node(folder);
            QVERIFY2(node.isValid(), c.name);
            QVERIFY2(t.tree.model()->hasChildren(node) == c.want_before, c.name);
            if (!c.remove.isEmpty()) {
                QVERIFY2(QDir(disk.Path(c.remove)).removeRecursively(), c.name);
            }
            if (c.want_before) {
                EXPAND_AND_WAIT(t, folder);
            }
            QVERIFY2(t.tree.model()->hasChildren(node) == c.want_after, c.name);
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
        t.tree.FolderModel()->SetReadableCheck([&](const QByteArray& path) {
            return path == locked.toUtf8() ? readable : tessaly::FolderIsReadable(path);
        });
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        const QPersistentModelIndex node = t.Node(locked);
        QVERIFY(t.tree.model()->hasChildren(node));

        EXPAND_AND_WAIT(t, locked);
        QVERIFY(t.tree.model()->hasChildren(node));
        QVERIFY(!t.tree.isExpanded(node));
        QCOMPARE(t.tree.model()->rowCount(node), 0);

        // Readable again, and with a subfolder: the next expansion lists it.
        readable = true;
        disk.Make("locked/inner/");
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
        t.recorder = &views;
        t.tree.SetFileView(&views);
        t.tree.SetComboView(&views);
        t.tree.Loaded();
        QVERIFY(t.Show());
        QCOMPARE(views.log, (QStringList{"change:/", "folder:/", "combo:/"}));

        // By SelectedPath.
        views.log.clear();
        t.tree.SetSelectedPath(disk.Path());
        const QString top = disk.Path();
        QCOMPARE(views.log, (QStringList{"change:" + top, "folder:" + top, "combo:" + top}));
        EXPAND_AND_WAIT(t, top);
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
        QCOMPARE(t.tree.PreviousNode(), t.Node(top));
        QTest::keyClick(&t.tree, Qt::Key_Down);
        QCOMPARE(t.changes.last(), disk.Path("Beta"));
        QCOMPARE(t.tree.PreviousNode(), alpha);

        // By a failed load: the node last reported is selected again, and told again.
        const QString locked = disk.Path("locked");
        t.tree.FolderModel()->SetReadableCheck(
            [&](const QByteArray& path) { return path != locked.toUtf8(); });
        views.log.clear();
        EXPAND_AND_WAIT(t, locked);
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
        t.tree.SetComboView(&combo);
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path("alpha"));
        const QPersistentModelIndex node = t.Node(disk.Path("alpha"));
        QTRY_COMPARE(t.tree.model()->rowCount(node.parent()), 2);

        // A double click (here on a node not yet selected, so no click on the selected node
        // starts an edit either) does not edit.
        const QPersistentModelIndex beta = t.Node(disk.Path("beta"));
        t.tree.scrollTo(beta);
        QSignalSpy double_clicks(&t.tree, &QAbstractItemView::doubleClicked);
        DoubleClick(t.tree.viewport(), t.tree.visualRect(beta).center());
        QCOMPARE(double_clicks.count(), 1);
        QCOMPARE(t.tree.SelectedPath(), disk.Path("beta"));
        QVERIFY(Editor(t.tree) == nullptr);

        t.tree.SetSelectedPath(disk.Path("alpha"));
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
        QTRY_COMPARE(t.Name(node), QStringLiteral("omega"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("omega"));
        QCOMPARE(combo.log, QStringList{"combo:" + disk.Path("omega")});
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
            const FolderTree disk({"alpha/keep.txt", "beta/", "note.txt"});
            TreeUnderTest t;
            QVERIFY(t.Show());
            t.tree.SetSelectedPath(disk.Path("alpha"));
            const QPersistentModelIndex node = t.Node(disk.Path("alpha"));
            t.tree.setFocus();
            QTest::keyClick(&t.tree, Qt::Key_F2);
            const QPointer<QLineEdit> editor = Editor(t.tree);
            QVERIFY2(editor != nullptr, c.name);
            if (c.delete_first) {
                QVERIFY2(QDir(disk.Path("alpha")).removeRecursively(), c.name);
            }
            QVERIFY2(editor != nullptr, c.name);
            editor->setText(c.typed);
            QTest::keyClick(editor, Qt::Key_Return);

            QTRY_VERIFY2(Editor(t.tree) == nullptr, c.name);
            QVERIFY2(QDir(disk.Path("beta")).isEmpty(), c.name);
            QVERIFY2(QFileInfo(disk.Path("note.txt")).isFile(), c.name);
            QVERIFY2(!disk.Exists("omega") && !disk.Exists("x"), c.name);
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
        QVERIFY(!t.tree.model()->setData(t.Node(QStringLiteral("/")), QStringLiteral("x")));
    }

    void selectsByNamesAndFollowsRenames() {
        const FolderTree disk({"alpha/", "gamma/", "file.txt"});
        TreeUnderTest t;
        QVERIFY(t.Show());
        Recorder combo;
        t.tree.SetComboView(&combo);
        t.tree.SetSelectedPath(disk.Path());

        t.tree.SelectChildByID(QStringLiteral("alpha"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("alpha"));
        t.tree.SelectChildByID(QStringLiteral("nope"));
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.SelectByIDList(disk.Path("gamma"));
        QCOMPARE(t.tree.SelectedPath(), disk.Path("gamma"));
        t.tree.SelectByIDList(disk.Path("file.txt"));
        QCOMPARE(t.tree.SelectedPath(), QString());
        t.tree.SelectByIDList(QStringLiteral("/"));
        QCOMPARE(t.tree.SelectedPath(), QStringLiteral("/"));

        // The file list renamed a subfolder of the selected folder.
        t.tree.SetSelectedPath(disk.Path());
        EXPAND_AND_WAIT(t, disk.Path());
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), (QStringList{"alpha", "gamma"}));
        QVERIFY(QDir(disk.Path()).rename(QStringLiteral("gamma"), QStringLiteral("delta")));
        combo.log.clear();
        t.tree.RenameChild(QStringLiteral("gamma"), QStringLiteral("delta"));
        QCOMPARE(combo.log, QStringList{"combo:" + disk.Path()});
        QTRY_COMPARE(t.ChildNames(t.Node(disk.Path())), (QStringList{"alpha", "delta"}));
        QCOMPARE(t.tree.SelectedPath(), disk.Path());
    }

    void linksAndContextMenu() {
        const FolderTree disk({"alpha/"});
        TreeUnderTest t;
        auto views = std::make_unique<Recorder>();
        t.tree.SetFileView(views.get());
        QCOMPARE(views->linked_tree, &t.tree);
        t.tree.SetFileView(nullptr);
        QVERIFY(views->linked_tree == nullptr);
        QVERIFY(t.tree.FileView() == nullptr);

        // A destroyed view or menu is unlinked.
        t.tree.SetFileView(views.get());
        t.tree.SetComboView(views.get());
        QVERIFY(!t.tree.RightClickSelect());
        t.tree.SetContextMenu(views.get());
        QVERIFY(t.tree.RightClickSelect());
        t.tree.SetContextMenu(nullptr);
        QVERIFY(t.tree.RightClickSelect());
        views.reset();
        QVERIFY(t.tree.FileView() == nullptr);
        QVERIFY(t.tree.ComboView() == nullptr);
        t.tree.SetSelectedPath(disk.Path());

        Recorder menu;
        t.tree.SetContextMenu(&menu);
        QVERIFY(t.Show());
        t.tree.SetSelectedPath(disk.Path("alpha"));
        const QPoint point = t.tree.visualRect(t.Node(disk.Path("alpha"))).center();
        QContextMenuEvent on_alpha(QContextMenuEvent::Mouse, point,
                                   t.tree.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.tree.viewport(), &on_alpha);
        QCOMPARE(menu.log, QStringList{"menu:" + disk.Path() + "|alpha"});
        QCOMPARE(menu.popup_window, t.tree.viewport());
        QCOMPARE(menu.popup_point, point);

        // The top folder has no menu.
        menu.log.clear();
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
        SolidShellIcons icons(Qt::red, Qt::blue);
        const QColor normal(Qt::red);
        const QColor open(Qt::blue);
        TreeUnderTest t;
        t.tree.SetIconProvider(&icons);
        QVERIFY(t.Show());
        const auto drawn = [&](const QString& path, const QColor& colour) {
            const QModelIndex node = t.Node(path);
            t.tree.scrollTo(node);
            const QImage shot = t.tree.viewport()->grab().toImage();
            return CountColoured(shot, t.tree.visualRect(node), colour);
        };
        const QString parent = disk.Path();
        for (const QString& chosen : {disk.Path("a"), disk.Path("b")}) {
            t.tree.SetSelectedPath(chosen);
            QCOMPARE(t.tree.SelectedPath(), chosen);
            for (const QString& path : {parent, disk.Path("a"), disk.Path("b")}) {
                const QColor want = path == chosen ? open : normal;
                const QColor other = path == chosen ? normal : open;
                QTRY_VERIFY2(drawn(path, want) > 100, qPrintable(chosen + " : " + path));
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
        QVERIFY(!open.isNull() && open != normal);
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("a")))), open);
        QTRY_COMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("b")))), normal);
        t.tree.SetSelectedPath(disk.Path("b"));
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("a")))), normal);
        QCOMPARE(picture(t.tree.NodeIcon(t.Node(disk.Path("b")))), open);
    }
};

TESSALY_GUI_TEST_MAIN(FolderViewTest)
#include "FolderTree_test.moc"
