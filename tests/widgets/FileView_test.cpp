#include "support/gui/GuiTest.h"
#include "widgets/FileListModel.h"
#include "widgets/FileView.h"
#include "widgets/FolderTree.h"
#include "widgets/FolderTreeModel.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <memory>
#include <sys/time.h>

using tessaly::FileListModel;
using tessaly::TFileView;
using tessaly::TFolderView;

namespace {

// A temporary folder; entries relative to its top, folders ending in "/".
class Folder {
public:
    explicit Folder(const QStringList& entries = {}) {
        top_ = QDir(dir_.path()).canonicalPath();
        for (const QString& entry : entries) {
            Make(entry);
        }
    }
    QString Path(const QString& relative = QString()) const {
        return relative.isEmpty() ? top_ : top_ + QLatin1Char('/') + relative;
    }
    void Make(const QString& entry, qint64 size = 1) const {
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(Path(entry.chopped(1)));
            return;
        }
        QDir().mkpath(QFileInfo(Path(entry)).path());
        QFile file(Path(entry));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size)); // sparse, so large sizes cost nothing
    }
    void SetTime(const QString& entry, const QDateTime& time) const {
        QFile file(Path(entry));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

private:
    QTemporaryDir dir_;
    QString top_;
};

class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    void Open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// A real double click: Qt Test's own double click sends no first click, which item views need
// to see before the double click.
void DoubleClick(QWidget* viewport, const QPoint& point) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
}

class MenuRecorder : public QObject, public tessaly::ContextMenuLink {
public:
    bool Popup(QWidget* shown_on, const QString& folder, const QPoint& at,
               const QStringList& items) override {
        calls << folder + QLatin1Char('|') + items.join(QLatin1Char('|'));
        window = shown_on;
        point = at;
        return false;
    }
    QStringList calls;
    QWidget* window = nullptr;
    QPoint point;
};

struct ListUnderTest {
    ListUnderTest() {
        view.resize(500, 400);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    // The names shown in order, once the listing holds count entries.
    QStringList Names() const {
        QStringList names;
        const QModelIndex root = view.rootIndex();
        for (int row = 0; row < view.model()->rowCount(root); ++row) {
            names << view.model()->index(row, 0, root).data().toString();
        }
        return names;
    }
    QString Text(const QString& name, int column) const {
        const QModelIndex root = view.rootIndex();
        for (int row = 0; row < view.model()->rowCount(root); ++row) {
            const QModelIndex index = view.model()->index(row, 0, root);
            if (index.data().toString() == name) {
                return index.siblingAtColumn(column).data().toString();
            }
        }
        return QStringLiteral("<missing>");
    }
    QModelIndex Index(const QString& name) const {
        const QModelIndex root = view.rootIndex();
        for (int row = 0; row < view.model()->rowCount(root); ++row) {
            const QModelIndex index = view.model()->index(row, 0, root);
            if (index.data().toString() == name) {
                return index;
            }
        }
        return {};
    }

    TFileView view;
    bool exposed = false;
};

} // namespace

class FileViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "Open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void columns() {
        ListUnderTest t;
        QVERIFY(t.exposed);
        struct Case {
            int column;
            QString caption;
            int width;
            Qt::Alignment alignment;
        };
        const Case cases[] = {
            {0, "名前", 120, Qt::AlignLeft},
            {1, "ｻｲｽﾞ", 60, Qt::AlignRight},
            {2, "ﾌｧｲﾙの種類", 120, Qt::AlignLeft},
            {3, "更新日時", 120, Qt::AlignLeft},
        };
        QCOMPARE(t.view.model()->columnCount(), 4);
        for (const Case& c : cases) {
            QCOMPARE(t.view.model()->headerData(c.column, Qt::Horizontal).toString(), c.caption);
            QCOMPARE(t.view.header()->sectionSize(c.column), c.width);
            const auto alignment =
                Qt::Alignment(t.view.model()
                                  ->headerData(c.column, Qt::Horizontal, Qt::TextAlignmentRole)
                                  .toInt());
            QCOMPARE(alignment & Qt::AlignHorizontal_Mask, c.alignment);
        }
    }

    void maskCases() {
        const Folder disk({"a.txt", "b.TXT", "c.bmp", "noext", ".hidden.txt", "dir.txt/", "sub/",
                           "arc.tar.Gz", "d.ｔｘｔ"});
        struct Case {
            const char* name;
            QStringList mask;
            QStringList want;
        };
        const Case cases[] = {
            {"no mask",
             {},
             {"dir.txt", "sub", ".hidden.txt", "a.txt", "arc.tar.Gz", "b.TXT", "c.bmp", "d.ｔｘｔ",
              "noext"}},
            {"one extension, any case",
             {".txt"},
             {"dir.txt", "sub", ".hidden.txt", "a.txt", "b.TXT"}},
            {"upper-case line",
             {".TXT", ".bmp"},
             {"dir.txt", "sub", ".hidden.txt", "a.txt", "b.TXT", "c.bmp"}},
            {"line without its dot", {"txt"}, {"dir.txt", "sub"}},
            {"last extension only", {".tar"}, {"dir.txt", "sub"}},
            {"last extension", {".gz"}, {"dir.txt", "sub", "arc.tar.Gz"}},
            {"full-width letters are not folded",
             {".TXT", ".txt"},
             {"dir.txt", "sub", ".hidden.txt", "a.txt", "b.TXT"}},
        };
        for (const Case& c : cases) {
            ListUnderTest t;
            t.view.SetMask(c.mask);
            t.view.SetFolder(disk.Path());
            QTRY_VERIFY2(t.Names() == c.want,
                         qPrintable(QString("%1: %2").arg(c.name, t.Names().join(','))));
        }
    }

    void sizeAndDateTexts() {
        const Folder disk;
        struct Case {
            const char* name;
            qint64 size; // -1: a folder
            QDateTime time;
            QString want_size;
            QString want_date;
        };
        const Case cases[] = {
            {"empty file", 0, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 59)), "       1KB",
             "01/02/03 04:05"},
            {"one byte", 1, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 1)), "       1KB",
             "99/12/31 23:59"},
            {"1,023 bytes", 1023, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), "       1KB",
             "20/01/01 00:00"},
            {"1,024 bytes", 1024, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), "       2KB",
             "20/01/01 00:00"},
            {"2,047 bytes", 2047, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), "       2KB",
             "20/01/01 00:00"},
            {"3 GiB", 3LL << 30, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), " 3145729KB",
             "20/01/01 00:00"},
            {"before 1980", 10, QDateTime(QDate(1975, 6, 1), QTime(12, 34, 56)), "       1KB",
             "75/06/01 12:34"},
            {"folder", -1, QDateTime(QDate(2010, 10, 10), QTime(10, 10)), "       1KB",
             "10/10/10 10:10"},
        };
        for (const Case& c : cases) {
            const QString name = QString::fromLatin1(c.name);
            if (c.size < 0) {
                disk.Make(name + "/");
                // A folder's time is set through a file handle on the folder.
                QVERIFY(QFile(disk.Path(name)).exists());
                struct timeval times[2] = {{c.time.toSecsSinceEpoch(), 0},
                                           {c.time.toSecsSinceEpoch(), 0}};
                QVERIFY(::utimes(QFile::encodeName(disk.Path(name)).constData(), times) == 0);
            } else {
                disk.Make(name, c.size);
                disk.SetTime(name, c.time);
            }
        }
        ListUnderTest t;
        t.view.SetFolder(disk.Path());
        QTRY_COMPARE(t.Names().size(), int(std::size(cases)));
        for (const Case& c : cases) {
            QTRY_VERIFY2(t.Text(c.name, FileListModel::kSize) == c.want_size,
                         qPrintable(QString(c.name) + ": " + t.Text(c.name, FileListModel::kSize)));
            QTRY_VERIFY2(t.Text(c.name, FileListModel::kDate) == c.want_date,
                         qPrintable(QString(c.name) + ": " + t.Text(c.name, FileListModel::kDate)));
        }
        QTRY_COMPARE(t.Text("folder", FileListModel::kType).isEmpty(), false);
    }

    void sortDirections() {
        const Folder disk;
        struct File {
            QString name;
            qint64 size;
            QDateTime time;
        };
        // Names, sizes (as texts "10KB" sorts before "9KB"... not here: right-aligned) and
        // dates (as texts "99/..." sorts after "00/...") each give a different order.
        const File files[] = {
            {"b.dat", 9 * 1024, QDateTime(QDate(1999, 5, 5), QTime(1, 0))},
            {"a.dat", 100 * 1024, QDateTime(QDate(2000, 5, 5), QTime(1, 0))},
            {"C.dat", 1, QDateTime(QDate(2001, 5, 5), QTime(1, 0))},
        };
        for (const File& f : files) {
            disk.Make(f.name, f.size);
            disk.SetTime(f.name, f.time);
        }
        disk.Make("zdir/");
        ListUnderTest t;
        t.view.SetFolder(disk.Path());
        QTRY_COMPARE(t.Names(), (QStringList{"zdir", "a.dat", "b.dat", "C.dat"}));
        QCOMPARE(t.view.SortDirections(), (std::array<int, 4>{1, 1, 1, 1}));

        struct Step {
            int column;
            QStringList want;
        };
        const Step steps[] = {
            {0, {"C.dat", "b.dat", "a.dat", "zdir"}}, // first click: descending
            {0, {"zdir", "a.dat", "b.dat", "C.dat"}},
            {1, {"a.dat", "b.dat", "C.dat", "zdir"}}, // by size, largest first
            {1, {"zdir", "C.dat", "b.dat", "a.dat"}},
            {3, {"zdir", "C.dat", "a.dat", "b.dat"}}, // by date, newest first
            {3, {"b.dat", "a.dat", "C.dat", "zdir"}}, // 1999 before 2000
        };
        // The folder was made last, so it is the newest entry.
        for (const Step& s : steps) {
            const QPoint point(t.view.header()->sectionViewportPosition(s.column) + 5, 5);
            QTest::mouseClick(t.view.header()->viewport(), Qt::LeftButton, {}, point);
            QVERIFY2(t.Names() == s.want, qPrintable(t.Names().join(',')));
        }
        // Showing a folder again turns every column back to ascending.
        t.view.SetFolder(disk.Path());
        QCOMPARE(t.view.SortDirections(), (std::array<int, 4>{1, 1, 1, 1}));
        QTRY_COMPARE(t.Names(), (QStringList{"zdir", "a.dat", "b.dat", "C.dat"}));
    }

    void doubleClicks() {
        const Folder disk({"sub/", "file.txt"});
        TFolderView tree;
        ListUnderTest t;
        tree.SetFileView(&t.view);
        QCOMPARE(t.view.LinkedTree(), &tree);
        tree.SetSelectedPath(disk.Path());
        QCOMPARE(t.view.Folder(), disk.Path());
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "file.txt"}));
        QSignalSpy dbl(&t.view, &TFileView::OnDblClick);

        // A folder: selected in the tree, which shows it in the list.
        catcher_.urls.clear();
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("sub")).center());
        QCOMPARE(tree.SelectedPath(), disk.Path("sub"));
        QCOMPARE(t.view.Folder(), disk.Path("sub"));
        QVERIFY(catcher_.urls.isEmpty());
        QCOMPARE(dbl.count(), 0);

        // A file: to the desktop, then OnDblClick.
        tree.SetSelectedPath(disk.Path());
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "file.txt"}));
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("file.txt")).center());
        QCOMPARE(catcher_.urls, QList<QUrl>{QUrl::fromLocalFile(disk.Path("file.txt"))});
        QCOMPARE(dbl.count(), 1);

        // Not with FileExecute off.
        t.view.SetFileExecute(false);
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("file.txt")).center());
        QCOMPARE(catcher_.urls.size(), 1);
        QCOMPARE(dbl.count(), 1);

        // A folder with no tree goes to the desktop like a file.
        t.view.SetFileExecute(true);
        tree.SetFileView(nullptr);
        QVERIFY(t.view.LinkedTree() == nullptr);
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("sub")).center());
        QCOMPARE(catcher_.urls.last(), QUrl::fromLocalFile(disk.Path("sub")));
        QCOMPARE(dbl.count(), 2);
    }

    void renameRenamesTheTreesNode() {
        const Folder disk({"sub/inner/", "file.txt"});
        TFolderView tree;
        tree.resize(300, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        ListUnderTest t;
        tree.SetFileView(&t.view);
        tree.SetSelectedPath(disk.Path());
        tree.expand(tree.FolderModel()->IndexOfPath(disk.Path()));
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "file.txt"}));
        // The index is looked up on every try: rows arriving meanwhile would leave an index
        // taken once pointing at nothing.
        QTRY_COMPARE(tree.model()->rowCount(tree.FolderModel()->IndexOfPath(disk.Path())), 1);

        struct Case {
            const char* name;
            QString from;
            QString typed;
            bool want_renamed;
        };
        const Case cases[] = {
            {"folder", "sub", "renamed", true},
            {"file", "file.txt", "note.txt", true},
            {"onto an existing name", "note.txt", "renamed", false},
        };
        for (const Case& c : cases) {
            const QModelIndex index = t.Index(c.from);
            QVERIFY2(index.isValid(), c.name);
            t.view.setCurrentIndex(index);
            QTest::keyClick(&t.view, Qt::Key_F2);
            QLineEdit* editor = t.view.viewport()->findChild<QLineEdit*>();
            QVERIFY2(editor != nullptr, c.name);
            editor->setText(c.typed);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY2(t.view.viewport()->findChild<QLineEdit*>() == nullptr, c.name);
            QVERIFY2(QFileInfo::exists(disk.Path(c.typed)), c.name);
            QVERIFY2(QFileInfo::exists(disk.Path(c.from)) != c.want_renamed, c.name);
            QTRY_VERIFY2(t.Index(c.want_renamed ? c.typed : c.from).isValid(), c.name);
        }
        QVERIFY(QFileInfo(disk.Path("renamed/inner")).isDir());
        // The tree's node follows the folder's new name.
        QTRY_COMPARE(tree.model()
                         ->index(0, 0, tree.FolderModel()->IndexOfPath(disk.Path()))
                         .data()
                         .toString(),
                     QStringLiteral("renamed"));
    }

    void failedListingGoesBack() {
        const Folder disk({"good/", "good/g.txt", "bad/", "bad/b.txt"});
        TFolderView tree;
        ListUnderTest t;
        tree.SetFileView(&t.view);
        t.view.SetReadableCheck(
            [&](const QByteArray& path) { return path != disk.Path("bad").toUtf8(); });
        tree.SetSelectedPath(disk.Path("good"));
        QTRY_COMPARE(t.Names(), QStringList{"g.txt"});
        tree.SetSelectedPath(disk.Path("bad"));
        QCOMPARE(tree.SelectedPath(), disk.Path("good"));
        QCOMPARE(t.view.Folder(), disk.Path("good"));
        QCOMPARE(t.Names(), QStringList{"g.txt"});

        // When the folder to go back to cannot be read either, the list stays as it is.
        t.view.SetReadableCheck([&](const QByteArray& path) {
            return path == disk.Path("good").toUtf8() ? false : path != disk.Path("bad").toUtf8();
        });
        tree.SetSelectedPath(disk.Path("bad"));
        QCOMPARE(t.view.Folder(), disk.Path("good"));
    }

    void linkOverlay() {
        const Folder disk({"target.txt", "dir/"});
        QVERIFY(QFile::link(disk.Path("target.txt"), disk.Path("link.txt")));
        QVERIFY(QFile::link(disk.Path("dir"), disk.Path("dirlink")));
        ListUnderTest t;
        t.view.SetFolder(disk.Path());
        QTRY_COMPARE(t.Names().size(), 4);
        const auto image = [&](const QString& name) {
            return qvariant_cast<QIcon>(t.Index(name).data(Qt::DecorationRole))
                .pixmap(16, 16)
                .toImage();
        };
        QVERIFY(t.view.ListModel()->IsLink(t.Index("link.txt")));
        QVERIFY(!t.view.ListModel()->IsLink(t.Index("target.txt")));
        QVERIFY(image("link.txt") != image("target.txt"));
        QVERIFY(image("dirlink") != image("dir"));
    }

    void typeNamesAndContextMenu() {
        const Folder disk({"a.txt", "b.txt", "sub/"});
        ListUnderTest t;
        MenuRecorder menu;
        t.view.SetContextMenu(&menu);
        t.view.SetFolder(disk.Path());
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "a.txt", "b.txt"}));
        const QMimeDatabase mime;
        QCOMPARE(t.Text("a.txt", FileListModel::kType),
                 mime.mimeTypeForName(QStringLiteral("text/plain")).comment());
        QCOMPARE(t.Text("b.txt", FileListModel::kType), t.Text("a.txt", FileListModel::kType));
        QCOMPARE(t.Text("sub", FileListModel::kType),
                 mime.mimeTypeForName(QStringLiteral("inode/directory")).comment());

        // No menu without a selected entry.
        const QPoint point = t.view.visualRect(t.Index("b.txt")).center();
        QContextMenuEvent nothing_selected(QContextMenuEvent::Mouse, point,
                                           t.view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.view.viewport(), &nothing_selected);
        QVERIFY(menu.calls.isEmpty());

        QTest::mouseClick(t.view.viewport(), Qt::RightButton, {}, point);
        QContextMenuEvent on_file(QContextMenuEvent::Mouse, point,
                                  t.view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.view.viewport(), &on_file);
        QCOMPARE(menu.calls, QStringList{disk.Path() + "|b.txt"});
        QCOMPARE(menu.window, t.view.viewport());
        QCOMPARE(menu.point, point);
    }

    void linksClearedWhenDestroyed() {
        auto tree = std::make_unique<TFolderView>();
        auto view = std::make_unique<TFileView>();
        tree->SetFileView(view.get());
        tree.reset();
        QVERIFY(view->LinkedTree() == nullptr);

        tree = std::make_unique<TFolderView>();
        tree->SetFileView(view.get());
        view.reset();
        QVERIFY(tree->FileView() == nullptr);
    }

private:
    UrlCatcher catcher_;
};

TESSALY_GUI_TEST_MAIN(FileViewTest)
#include "FileView_test.moc"
