#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "widgets/FileListModel.h"
#include "widgets/FileView.h"
#include "widgets/FolderTree.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/RawPaths.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <sys/time.h>

using tessaly::FileListModel;
using tessaly::JoinRawPath;
using tessaly::TFileView;
using tessaly::TFolderView;
using tessaly::test::kBadName;
using tessaly::test::MakeRawFolder;
using tessaly::test::RawExists;
using tessaly::test::Sjis;
using tessaly::test::WriteRawFile;

namespace {

// A temporary folder; entries relative to its top, folders ending in "/".
class Folder {
public:
    explicit Folder(const QStringList& entries = {}) {
        // Symbolic links in the temporary path are resolved here, so that paths the widgets report
        // can be compared with Path() as plain strings.
        top_ = QDir(dir_.path()).canonicalPath();
        for (const QString& entry : entries) {
            Make(entry);
        }
    }
    QString Path(const QString& relative = QString()) const {
        return relative.isEmpty() ? top_ : top_ + QLatin1Char('/') + relative;
    }
    // Making a file that exists truncates it and gives it the new size, which is how a test
    // changes an entry. A QVERIFY that fails in here records the failure but returns from this
    // helper alone, not from the test.
    void Make(const QString& entry, qint64 size = 1) const {
        if (entry.endsWith(QLatin1Char('/'))) {
            // The trailing slash is cut off first. mkpath also makes the parents, so "sub/inner/"
            // yields both folders.
            QDir().mkpath(Path(entry.chopped(1)));
            return;
        }
        QDir().mkpath(QFileInfo(Path(entry)).path());
        QFile file(Path(entry));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size)); // sparse, so large sizes cost nothing
    }
    // Entries with raw names, which QTemporaryDir cannot remove, go too.
    ~Folder() {
        // The error_code overload reports failures without throwing, which a destructor must not
        // do. This body runs before dir_ is destroyed, so QTemporaryDir finds the work already
        // done.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(top_.toStdString()), error);
    }
    void SetTime(const QString& entry, const QDateTime& time) const {
        // ReadWrite keeps the contents; WriteOnly alone would truncate the file and lose the size
        // that Make gave it.
        QFile file(Path(entry));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

private:
    QTemporaryDir dir_;
    QString top_;
};

// Receives the URLs that QDesktopServices would otherwise open. The handler is called by its name
// as a string, so Open has to stay a slot taking a QUrl; renaming it would still compile.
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

// The first and last columns of area in which some pixel is dark (text), or {-1, -1}.
std::pair<int, int> InkColumns(const QImage& image, const QRect& area) {
    // Clipping keeps pixel() inside the image. When area and image do not meet, the loops do not
    // run and the result stays {-1, -1}.
    const QRect inside = area & image.rect();
    int first = -1;
    int last = -1;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            // 128 is the middle of the grey scale, so the faint edge pixels of smoothed glyphs do
            // not count as ink. One dark pixel settles a column, hence the break.
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// How wide the text is drawn in the font, from its first to its last dark column.
int InkWidth(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    // The 20 extra columns leave 10 on either side of the text, so glyphs that reach past their
    // advance width are not cut off.
    QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(10, 2 + metrics.ascent(), text);
    }
    const auto [first, last] = InkColumns(image, image.rect());
    // Both end columns count: ink from column 12 to column 40 is 29 wide. A text that leaves no
    // ink gives 0.
    return first < 0 ? 0 : last - first + 1;
}

// Stands in for the context menu and keeps what it was asked to show. A call is stored as the
// folder and the items joined by bars, as in "/tmp/x|b.txt"; window and point hold the latest
// call's values.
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

// A file list in a shown window, because the tests click at positions and grab pixels, which need
// a laid-out view. The outcome of waiting for the window is kept in exposed, since a QVERIFY in
// the constructor could not end the test.
struct ListUnderTest {
    ListUnderTest() {
        view.resize(500, 400);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    // The names shown in order, once the listing holds count entries.
    QStringList Names() const {
        QStringList names;
        // Rows are counted below the view's root index, not the model's top, so the names are
        // those of the folder being shown.
        const QModelIndex root = view.rootIndex();
        for (int row = 0; row < view.model()->rowCount(root); ++row) {
            names << view.model()->index(row, 0, root).data().toString();
        }
        return names;
    }
    // An absent entry gives "<missing>" and not an empty text, so a failure message tells the two
    // apart. The row is searched anew on each call, which lets polling checks see rows that arrive
    // or move.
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
    // Gives an invalid index when the name is not listed. Fetch the index again after the listing
    // may have changed, since a plain QModelIndex does not follow its row.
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
        // From here on file URLs go to catcher_, so double clicks in the tests start no programs.
        // The handler is global to the process and is taken out again in cleanupTestCase, while
        // catcher_ still exists.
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
            // The model may add a vertical flag to the alignment, so the horizontal part alone is
            // compared.
            QCOMPARE(alignment & Qt::AlignHorizontal_Mask, c.alignment);
        }
    }

    // The mask is matched against the last extension, dot included and ASCII case ignored:
    // "arc.tar.Gz" passes ".gz" but not ".tar", and "txt" without its dot matches no file. Folders
    // are listed first whatever the mask says, even "dir.txt" when nothing matches. The wanted
    // lists also fix the order, which ignores case within the files.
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
            // Each case gets its own view, so no mask or listing is carried over from the case
            // before.
            ListUnderTest t;
            t.view.SetMask(c.mask);
            t.view.SetFolder(disk.Path());
            QTRY_VERIFY2(t.Names() == c.want,
                         qPrintable(QString("%1: %2").arg(c.name, t.Names().join(','))));
        }
    }

    // The size shown is the bytes divided by 1024, rounded down, plus one: 1023 gives 1KB, 1024
    // gives 2KB, and 3 GiB gives 3145728 + 1 = 3145729KB. The number is padded on the left to
    // eight characters. Dates have a two-digit year and drop the seconds, so 04:05:59 shows as
    // 04:05. A folder shows 1KB.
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
                // utimes takes the access time first and the modification time second, each as
                // seconds and microseconds; both get the same moment.
                struct timeval times[2] = {{c.time.toSecsSinceEpoch(), 0},
                                           {c.time.toSecsSinceEpoch(), 0}};
                QVERIFY(::utimes(QFile::encodeName(disk.Path(name)).constData(), times) == 0);
            } else {
                disk.Make(name, c.size);
                // The time is set after the size, because resizing the file would stamp it with
                // the current time again.
                disk.SetTime(name, c.time);
            }
        }
        ListUnderTest t;
        t.view.SetFolder(disk.Path());
        // The case names double as entry names, so the listing is complete when it has as many
        // rows as there are cases.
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
        // One direction for each of the four columns, where 1 means ascending.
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
            // The section's position is looked up for every step, as columns may have moved with a
            // change of width. Each column keeps its own direction: the first click on size sorts
            // descending although the name column has just returned to ascending. Reversing turns
            // the whole list round, so the folder goes to the other end too.
            const QPoint point(t.view.header()->sectionViewportPosition(s.column) + 5, 5);
            QTest::mouseClick(t.view.header()->viewport(), Qt::LeftButton, {}, point);
            // No polling here: the click itself must leave the rows in the new order.
            QVERIFY2(t.Names() == s.want, qPrintable(t.Names().join(',')));
        }
        // Showing a folder again turns every column back to ascending.
        t.view.SetFolder(disk.Path());
        // The directions must be reset by the time SetFolder returns, even though the same folder
        // is shown again; the rows may follow later.
        QCOMPARE(t.view.SortDirections(), (std::array<int, 4>{1, 1, 1, 1}));
        QTRY_COMPARE(t.Names(), (QStringList{"zdir", "a.dat", "b.dat", "C.dat"}));
    }

    // The target depends on the link and on FileExecute. With a tree, a folder is selected there
    // and neither a URL nor OnDblClick results; a file gives both, and so does a folder once the
    // tree is unlinked.
    void doubleClicks() {
        const Folder disk({"sub/", "file.txt"});
        TFolderView tree;
        ListUnderTest t;
        tree.SetFileView(&t.view);
        QCOMPARE(t.view.LinkedTree(), &tree);
        tree.SetSelectedPath(disk.Path());
        // Selecting in the tree changes the list's folder at once, while its rows may need
        // polling.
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
        // The counts stay at 1 from the click before: with FileExecute off the double click opens
        // nothing and emits nothing.
        QCOMPARE(catcher_.urls.size(), 1);
        QCOMPARE(dbl.count(), 1);

        // A folder with no tree goes to the desktop like a file.
        t.view.SetFileExecute(true);
        // Unlinking from the tree's side must clear the list's pointer as well, which the next
        // line checks.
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
        // The cases build on each other and must run in this order: the third renames the
        // "note.txt" made by the second onto the "renamed" folder made by the first.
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
            // Item views create their editors as children of the viewport, so the open label
            // editor is found there.
            QLineEdit* editor = t.view.viewport()->findChild<QLineEdit*>();
            QVERIFY2(editor != nullptr, c.name);
            editor->setText(c.typed);
            QTest::keyClick(editor, Qt::Key_Return);
            // The view deletes its editor later, from the event loop. Without this wait the next
            // case could find the old editor and type into it.
            QTRY_VERIFY2(t.view.viewport()->findChild<QLineEdit*>() == nullptr, c.name);
            QVERIFY2(QFileInfo::exists(disk.Path(c.typed)), c.name);
            // The typed name exists in all three cases, in the last one because the folder already
            // has it. Whether the old name is gone is what tells a rename from a refusal.
            QVERIFY2(QFileInfo::exists(disk.Path(c.from)) != c.want_renamed, c.name);
            QTRY_VERIFY2(t.Index(c.want_renamed ? c.typed : c.from).isValid(), c.name);
        }
        // The subfolder came along, so the folder was moved and not made anew under the other
        // name.
        QVERIFY(QFileInfo(disk.Path("renamed/inner")).isDir());
        // The tree's node follows the folder's new name.
        QTRY_COMPARE(tree.model()
                         ->index(0, 0, tree.FolderModel()->IndexOfPath(disk.Path()))
                         .data()
                         .toString(),
                     QStringLiteral("renamed"));
    }

    // When the newly chosen folder cannot be read, both widgets return to the one shown before.
    // The replaced check decides by path, so the failure does not depend on file permissions,
    // which root would pass anyway.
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
        // The old rows must still be there straight away, so this does not poll.
        QCOMPARE(t.Names(), QStringList{"g.txt"});

        // When the folder to go back to cannot be read either, the list stays as it is.
        t.view.SetReadableCheck([&](const QByteArray& path) {
            // Now both folders are refused, which leaves no readable folder to return to.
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
        // QIcon has no comparison, so the icons are rendered at 16 by 16 and their pixels
        // compared. Each link is held against an entry of its own kind, which leaves the link mark
        // as the expected difference.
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

    // The type texts are taken from the MIME database and not written out, because its comments
    // can vary with the language and the installed data.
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
        // The point lies on "b.txt", yet nothing is selected so far, so even a request over an
        // entry must bring up no menu.
        QContextMenuEvent nothing_selected(QContextMenuEvent::Mouse, point,
                                           t.view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.view.viewport(), &nothing_selected);
        QVERIFY(menu.calls.isEmpty());

        // The right click selects the entry; the menu request is a separate event that the test
        // sends itself.
        QTest::mouseClick(t.view.viewport(), Qt::RightButton, {}, point);
        QContextMenuEvent on_file(QContextMenuEvent::Mouse, point,
                                  t.view.viewport()->mapToGlobal(point));
        QApplication::sendEvent(t.view.viewport(), &on_file);
        QCOMPARE(menu.calls, QStringList{disk.Path() + "|b.txt"});
        QCOMPARE(menu.window, t.view.viewport());
        // The menu link gets the point in viewport coordinates, matching the widget it is handed,
        // and not the global position.
        QCOMPARE(menu.point, point);
    }

    // Either widget may be destroyed first. Each side holds a pointer to the other, so the
    // survivor must have its own cleared or it would dangle; both orders are tried.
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

    // Entries whose names are no UTF-8 show as the core's converter reads them; double clicks
    // and renames work on their bytes.
    void rawNames() {
        // This one name is valid UTF-8 and sits beside the raw ones, so both kinds are read in a
        // single listing.
        const Folder disk({"日本語.txt"});
        const QByteArray top = disk.Path().toUtf8();
        const QByteArray game = JoinRawPath(top, Sjis("ゲーム"));
        const QByteArray archive = JoinRawPath(top, Sjis("画像.ALD"));
        QVERIFY(MakeRawFolder(game));
        QVERIFY(WriteRawFile(JoinRawPath(game, "inner.txt"), {1}));
        QVERIFY(WriteRawFile(archive, std::vector<std::uint8_t>(2048)));
        QVERIFY(WriteRawFile(JoinRawPath(top, kBadName + ".txt"), {1}));
        TFolderView tree;
        ListUnderTest t;
        tree.SetFileView(&t.view);
        tree.SetSelectedRawPath(top);
        QCOMPARE(t.view.RawFolder(), top);
        // The byte 0xFF cannot be converted and shows as "%FF". The folder comes first, then the
        // files by their shown names.
        QCOMPARE(t.Names(), (QStringList{"ゲーム", "bad%FFname.txt", "日本語.txt", "画像.ALD"}));
        // 2048 bytes are 2048 / 1024 + 1 = 3KB.
        QCOMPARE(t.Text("画像.ALD", FileListModel::kSize), QString("       3KB"));
        QCOMPARE(t.view.ListModel()->RawFilePath(t.Index("画像.ALD")), archive);
        // The role and RawFilePath must give the same bytes; the shown name could not be turned
        // back into them reliably.
        QCOMPARE(t.Index("画像.ALD").data(FileListModel::RawPathRole).toByteArray(), archive);

        // A folder: selected in the tree by its bytes, and listed.
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("ゲーム")).center());
        QCOMPARE(tree.SelectedRawPath(), game);
        QCOMPARE(t.view.RawFolder(), game);
        QCOMPARE(t.Names(), QStringList{"inner.txt"});

        // A file: to the desktop with its bytes.
        tree.SetSelectedRawPath(top);
        catcher_.urls.clear();
        DoubleClick(t.view.viewport(), t.view.visualRect(t.Index("画像.ALD")).center());
        QCOMPARE(catcher_.urls, QList<QUrl>{tessaly::UrlOfRawPath(archive)});

        // A label edit renames by the folder's bytes; a label left as it shows renames nothing.
        const auto rename = [&](const QString& from, const QString& typed) {
            t.view.setCurrentIndex(t.Index(from));
            QTest::keyClick(&t.view, Qt::Key_F2);
            QLineEdit* editor = t.view.viewport()->findChild<QLineEdit*>();
            QVERIFY(editor != nullptr);
            QCOMPARE(editor->text(), from);
            editor->setText(typed);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(t.view.viewport()->findChild<QLineEdit*>() == nullptr);
        };
        // Typing the shown text back must not count as a change. Otherwise the file would be
        // renamed to a literal "bad%FFname.txt" and lose its original bytes, which the next two
        // checks rule out.
        rename("bad%FFname.txt", "bad%FFname.txt");
        QVERIFY(RawExists(JoinRawPath(top, kBadName + ".txt")));
        QVERIFY(!RawExists(JoinRawPath(top, "bad%FFname.txt")));
        rename("bad%FFname.txt", "good.txt");
        QVERIFY(RawExists(JoinRawPath(top, "good.txt")));
        QVERIFY(!RawExists(JoinRawPath(top, kBadName + ".txt")));
        QVERIFY(t.Index("good.txt").isValid());
    }

    // Sizes are drawn whole, without the padding of their text, right-aligned in a column that
    // is as wide as the widest needs and no wider; sorting by size goes by the number.
    void sizesAreDrawnWhole() {
        const Folder disk;
        struct Case {
            const char* name;
            qint64 size;
            QString drawn;
        };
        // The shown number is again the whole kilobytes plus one, so 999 * 1024 bytes reads
        // 1000KB. The widths run from one digit to seven.
        const Case cases[] = {
            {"a.bin", 21 * 1024, "22KB"},
            {"b.bin", 999 * 1024, "1000KB"},
            {"c.bin", 5, "1KB"},
            {"d.bin", 123456LL * 1024, "123457KB"},
            {"e.bin", 3LL << 30, "3145729KB"},
        };
        for (const Case& c : cases) {
            disk.Make(c.name, c.size);
        }
        ListUnderTest t;
        t.view.SetFolder(disk.Path());
        QCOMPARE(t.Names().size(), int(std::size(cases)));
        // Qt's item delegates leave this margin on both sides of a cell's text, so the widest size
        // needs its own advance plus two margins.
        const int margin = t.view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        const int widest = t.view.fontMetrics().horizontalAdvance("3145729KB") + 2 * margin;
        // Widened for the widest size, and not for the padding the texts have.
        QTRY_VERIFY(t.view.header()->sectionSize(FileListModel::kSize) >= widest);
        // The column may stay at its starting width of 60 or grow to the widest text with 2 pixels
        // to spare. Room for the padding spaces would exceed that.
        QVERIFY(t.view.header()->sectionSize(FileListModel::kSize) <= std::max(60, widest + 2));
        const QImage shot = t.view.viewport()->grab().toImage();
        for (const Case& c : cases) {
            const QModelIndex index = t.Index(c.name).siblingAtColumn(FileListModel::kSize);
            // visualRect is in viewport coordinates, which are also those of the grabbed picture.
            const QRect cell = t.view.visualRect(index);
            const auto [first, last] = InkColumns(shot, cell);
            const int drawn = last - first + 1;
            const int want = InkWidth(c.drawn, t.view.font());
            // One pixel of difference is allowed, since smoothing can tip an edge column over the
            // grey limit at another position. A negative first means that the cell was drawn
            // empty.
            QVERIFY2(
                first >= 0 && std::abs(drawn - want) <= 1,
                qPrintable(QString("%1: %2 wide, %3 wanted").arg(c.name).arg(drawn).arg(want)));
            // Right-aligned: the text ends at the cell's right margin.
            QVERIFY2(cell.right() - margin - last <= 3, c.name);
        }

        // The first click sorts descending, by the number of bytes.
        const QPoint point(t.view.header()->sectionViewportPosition(FileListModel::kSize) + 5, 5);
        QTest::mouseClick(t.view.header()->viewport(), Qt::LeftButton, {}, point);
        // As unpadded texts "1000KB" would come before "22KB"; by number b.bin is the larger and
        // stands before a.bin.
        QCOMPARE(t.Names(), (QStringList{"e.bin", "d.bin", "b.bin", "a.bin", "c.bin"}));
        QTest::mouseClick(t.view.header()->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(t.Names(), (QStringList{"c.bin", "a.bin", "b.bin", "d.bin", "e.bin"}));
    }

    // The folder shown is watched: entries made, changed and removed on disk show, the mask
    // still applies, and the current entry stays current.
    void entriesFollowTheDisk() {
        const Folder disk({"a.txt"});
        ListUnderTest t;
        t.view.SetMask({".txt"});
        t.view.SetFolder(disk.Path());
        QCOMPARE(t.Names(), QStringList{"a.txt"});
        t.view.setCurrentIndex(t.Index("a.txt"));

        disk.Make("b.txt", 5000);
        disk.Make("c.bin");
        disk.Make("sub/");
        QVERIFY(WriteRawFile(JoinRawPath(disk.Path().toUtf8(), Sjis("画像.txt")), {1}));
        // "c.bin" is on disk by now but must stay hidden, as the mask applies to entries that
        // arrive later too.
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "a.txt", "b.txt", "画像.txt"}));
        QCOMPARE(t.view.currentIndex().data().toString(), QString("a.txt"));
        // 5000 / 1024 is 4 rounded down, plus one gives 5KB.
        QCOMPARE(t.Text("b.txt", FileListModel::kSize), QString("       5KB"));

        // Make empties the file before giving it 3000 bytes, so the view may pass through a
        // smaller size; polling waits for 3KB.
        disk.Make("a.txt", 3000);
        QTRY_COMPARE(t.Text("a.txt", FileListModel::kSize), QString("       3KB"));
        QVERIFY(QFile::remove(disk.Path("b.txt")));
        QTRY_COMPARE(t.Names(), (QStringList{"sub", "a.txt", "画像.txt"}));
        // The current entry is checked after rows were added and after one was removed, because
        // either could shift the selection to a neighbour.
        QCOMPARE(t.view.currentIndex().data().toString(), QString("a.txt"));

        // The files the mask hid show once the mask lets them.
        t.view.SetMask({});
        // Changing the mask refilters the shown folder at once, without another SetFolder.
        QCOMPARE(t.Names(), (QStringList{"sub", "a.txt", "c.bin", "画像.txt"}));
    }

private:
    // Shared by all the tests of this class, so a test that counts URLs has to clear the list
    // first.
    UrlCatcher catcher_;
};

// UrlCatcher and FileViewTest carry Q_OBJECT in a source file, so their generated code has to be
// included below, after both classes are defined.
TESSALY_GUI_TEST_MAIN(FileViewTest)
#include "FileView_test.moc"
