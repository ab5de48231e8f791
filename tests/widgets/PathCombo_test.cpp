#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "support/gui/ShellIcons.h"
#include "widgets/FileView.h"
#include "widgets/FolderTree.h"
#include "widgets/PathCombo.h"
#include "widgets/RawPaths.h"

#include <QAbstractItemView>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

using tessaly::TComboView;
using tessaly::TFileView;
using tessaly::TFolderView;
using tessaly::test::SolidShellIcons;

namespace {

// The combo's lines as "level:path".
QStringList Lines(const TComboView& combo) {
    QStringList lines;
    for (const auto& entry : combo.Entries()) {
        lines << QString::number(entry.Level) + QLatin1Char(':') + entry.IDList;
    }
    return lines;
}

QString CurrentPath(const TComboView& combo) {
    const int line = combo.currentIndex();
    return line < 0 ? QString() : combo.Entries()[line].IDList;
}

// Gives every line the same solid red icon, normal and open, so that a drawing shows where each
// icon went.
void MarkIcons(TComboView& combo) {
    static SolidShellIcons* const red = new SolidShellIcons(Qt::red, Qt::red);
    combo.SetIconProvider(red);
}

// Red, also when a style tints the icon of a selected line with its highlight.
bool IsIcon(QRgb pixel) {
    return qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel)) > 100;
}

// Where a drawn line lies: its icon's first column; the first and last columns right of the
// icon that differ from the line's background (its text; -1 when not found); the colours at the
// line's left end and just left of its icon.
struct LineDrawing {
    int icon_left = -1;
    int text_left = -1;
    int text_right = -1;
    QRgb left_end = 0;
    QRgb before_icon = 0;
};

LineDrawing MeasureLine(const QImage& image, const QRect& line) {
    const QRect area = line & image.rect();
    LineDrawing drawing;
    const int middle = area.center().y();
    drawing.left_end = image.pixel(area.left(), middle);
    const auto column_has = [&](int x, const auto& test) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (test(image.pixel(x, y))) {
                return true;
            }
        }
        return false;
    };
    int x = area.left();
    while (x <= area.right() && !column_has(x, IsIcon)) {
        ++x;
    }
    if (x > area.right()) {
        return drawing;
    }
    drawing.icon_left = x;
    drawing.before_icon = image.pixel(std::max(x - 1, area.left()), middle);
    while (x <= area.right() && column_has(x, IsIcon)) {
        ++x;
    }
    const auto is_text = [&](QRgb pixel) { return pixel != drawing.left_end; };
    while (x <= area.right() && !column_has(x, is_text)) {
        ++x;
    }
    if (x > area.right()) {
        return drawing;
    }
    drawing.text_left = x;
    for (x = area.right(); !column_has(x, is_text); --x) {
    }
    drawing.text_right = x;
    return drawing;
}

} // namespace

class ComboViewTest : public QObject {
    Q_OBJECT

private slots:
    void rootLines() {
        TComboView combo;
        QStringList lines = Lines(combo);
        QCOMPARE(lines.value(0), QStringLiteral("0:/"));
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.count(), static_cast<int>(combo.Entries().size()));
        QVERIFY(lines.contains("1:" + QDir::cleanPath(QDir::homePath())));
        for (int line = 1; line < lines.size(); ++line) {
            QCOMPARE(combo.Entries()[line].Level, 1);
            QVERIFY(QFileInfo(combo.Entries()[line].IDList).isDir());
        }
        QCOMPARE(lines.removeDuplicates(), 0);
    }

    void chainOfTheTreesFolder() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a/b"));
        QVERIFY(QDir().mkpath(top + "/c"));
        TFolderView tree;
        TComboView combo;
        combo.SetFolderView(&tree);
        QCOMPARE(tree.ComboView(), &combo);
        const QStringList base = Lines(TComboView());
        const int base_lines = static_cast<int>(base.size());

        tree.SetSelectedPath(top + "/a/b");
        QCOMPARE(CurrentPath(combo), top + "/a/b");
        // The chain sits right after the longest root line that holds it, one level per folder.
        const auto& entries = combo.Entries();
        const int current = combo.currentIndex();
        int root_line = current;
        while (!base.contains(QString::number(entries[root_line].Level) + ':' +
                              entries[root_line].IDList)) {
            --root_line;
        }
        const QString root = entries[root_line].IDList;
        QVERIFY(root == "/" || (top + "/a/b").startsWith(root + "/"));
        for (int line = root_line + 1; line <= current; ++line) {
            QCOMPARE(entries[line].Level, entries[line - 1].Level + 1);
            QVERIFY((top + "/a/b/").startsWith(entries[line].IDList + "/"));
        }
        QCOMPARE(combo.itemText(current), QStringLiteral("b"));
        QCOMPARE(static_cast<int>(entries.size()), base_lines + (current - root_line));

        // Another folder: the old chain goes.
        tree.SetSelectedPath(top + "/c");
        QCOMPARE(CurrentPath(combo), top + "/c");
        QVERIFY(!Lines(combo).join(',').contains(top + "/a/b"));

        // "/" is line 0.
        tree.SetSelectedPath("/");
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(static_cast<int>(combo.Entries().size()), base_lines);
    }

    void choosingALineDrivesTheTreeAndTheList() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a/b"));
        TFolderView tree;
        TFileView list;
        TComboView combo;
        tree.SetFileView(&list);
        combo.SetFolderView(&tree);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QSignalSpy changes(&combo, &TComboView::OnChange);
        tree.SetSelectedPath(top + "/a/b");
        const QStringList before = Lines(combo);
        QCOMPARE(changes.count(), 0);

        // The user moves one line up: the parent folder.
        QTest::keyClick(&combo, Qt::Key_Up);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(tree.SelectedPath(), top + "/a");
        QCOMPARE(list.Folder(), top + "/a");
        // The tree's echo did not rebuild the lines.
        QCOMPARE(Lines(combo), before);
        QCOMPARE(CurrentPath(combo), top + "/a");
        QVERIFY(!combo.Busy());

        // A later selection in the tree shows its chain again.
        tree.SetSelectedPath(top + "/a/b");
        QCOMPARE(CurrentPath(combo), top + "/a/b");
    }

    // A chain through names that are no UTF-8 shows them as the tree does, and a line chosen
    // leads the tree back to the folder by its bytes.
    void chainThroughRawNames() {
        tessaly::test::TempDir dir;
        const QByteArray game =
            tessaly::JoinRawPath(tessaly::test::RawOf(dir.path()), tessaly::test::Sjis("ゲーム"));
        const QByteArray bad = tessaly::JoinRawPath(game, tessaly::test::kBadName);
        QVERIFY(tessaly::test::MakeRawFolder(game));
        QVERIFY(tessaly::test::MakeRawFolder(bad));
        TFolderView tree;
        TComboView combo;
        combo.SetFolderView(&tree);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        tree.SetSelectedRawPath(bad);
        const int current = combo.currentIndex();
        QCOMPARE(combo.itemText(current), QStringLiteral("bad%FFname"));
        QCOMPARE(combo.itemText(current - 1), QStringLiteral("ゲーム"));
        QCOMPARE(combo.Entries()[current].RawIDList, bad);
        QCOMPARE(combo.Entries()[current].IDList, tessaly::PathText(bad));

        QTest::keyClick(&combo, Qt::Key_Up);
        QCOMPARE(tree.SelectedRawPath(), game);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(tree.SelectedRawPath(), bad);
    }

    // In the drop-down each line's icon and text sit one indentation step (10 pixels) further
    // right per level; the highlight of the current line still spans the whole line.
    void dropDownIndentsEachLineByItsDepth() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/m/m/m"));
        TComboView combo;
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.ShowFolder(top + "/m/m/m");
        const int current = combo.currentIndex();
        QCOMPARE(CurrentPath(combo), top + "/m/m/m");
        MarkIcons(combo);
        combo.showPopup();
        QAbstractItemView* view = combo.view();
        QTRY_VERIFY(view->isVisible());

        std::vector<LineDrawing> lines;
        for (int line = 0; line < combo.count(); ++line) {
            const QModelIndex index = view->model()->index(line, 0);
            view->scrollTo(index);
            const QImage shot = view->viewport()->grab().toImage();
            lines.push_back(MeasureLine(shot, view->visualRect(index)));
        }
        combo.hidePopup();

        QVERIFY(lines[0].icon_left >= 0);
        for (int line = 0; line < combo.count(); ++line) {
            const int level = combo.Entries()[line].Level;
            const QByteArray what = combo.Entries()[line].IDList.toUtf8();
            QVERIFY2(lines[line].icon_left == lines[0].icon_left + 10 * level, what.constData());
        }
        // The text moves with its icon: two lines "m", one level apart.
        QVERIFY(lines[current - 2].text_left > lines[current - 2].icon_left);
        QCOMPARE(lines[current - 1].text_left - lines[current - 2].text_left, 10);
        // The current line is highlighted from its left end, indentation included, like the
        // part just left of its icon and unlike the line above it.
        QCOMPARE(lines[current].left_end, lines[current].before_icon);
        QVERIFY(lines[current].left_end != lines[current - 1].left_end);
    }

    // A deep line's name is shown whole: the drop-down is wide enough for the indentation too.
    void deepLinesAreNotCutShort() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        const QString name =
            QStringLiteral("a_folder_name_wider_than_the_other_lines_of_the_combo");
        const QString folder = top + "/m/m/m/m/" + name;
        QVERIFY(QDir().mkpath(folder));
        TComboView combo;
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.ShowFolder(folder);
        const int line = combo.currentIndex();
        QCOMPARE(combo.itemText(line), name);
        QVERIFY(combo.Entries()[line].Level >= 6);
        MarkIcons(combo);
        // The line is measured unselected.
        combo.setCurrentIndex(0);
        combo.showPopup();
        QAbstractItemView* view = combo.view();
        QTRY_VERIFY(view->isVisible());
        QCoreApplication::processEvents();
        const QModelIndex index = view->model()->index(line, 0);
        view->scrollTo(index);
        const LineDrawing drawing =
            MeasureLine(view->viewport()->grab().toImage(), view->visualRect(index));
        const QRect popup = view->window()->geometry();
        combo.hidePopup();

        QVERIFY(drawing.text_left > drawing.icon_left);
        // Cut short, the name would end in an ellipsis well before its full width.
        const int full = QFontMetrics(view->font()).horizontalAdvance(name);
        QVERIFY2(drawing.text_right - drawing.text_left + 1 >= full - 3,
                 qPrintable(QString("%1 of %2 pixels")
                                .arg(drawing.text_right - drawing.text_left + 1)
                                .arg(full)));
        QVERIFY(combo.screen()->availableGeometry().contains(popup));
    }

    // The closed combo shows its current line with its icon and text but no indentation, at the
    // same place whatever the line's depth.
    void closedComboShowsTheCurrentLineUnindented() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/m/m/m"));
        TComboView combo;
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        const auto measure = [&](const QString& folder) {
            combo.ShowFolder(folder);
            MarkIcons(combo);
            return MeasureLine(combo.grab().toImage(), combo.rect());
        };
        const LineDrawing root = measure("/");
        QCOMPARE(combo.currentText(), QStringLiteral("/"));
        const LineDrawing deep = measure(top + "/m/m/m");
        QCOMPARE(combo.currentText(), QStringLiteral("m"));
        QVERIFY(combo.Entries()[combo.currentIndex()].Level >= 4);
        QVERIFY(root.icon_left >= 0);
        QCOMPARE(deep.icon_left, root.icon_left);
        QVERIFY(deep.text_left > deep.icon_left);
    }

    // The closed combo draws its current line with the folder's open icon; in the drop-down every
    // line, the current one too, has its normal icon.
    void closedComboShowsTheOpenIconAndTheDropDownTheNormalOnes() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a/b"));
        SolidShellIcons icons(Qt::red, Qt::blue);
        TComboView combo;
        combo.SetIconProvider(&icons);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        const auto open = QColor(Qt::blue);
        const auto normal = QColor(Qt::red);

        for (const QString& folder : {QStringLiteral("/"), top + "/a/b"}) {
            combo.ShowFolder(folder);
            QCOMPARE(CurrentPath(combo), folder);
            const QImage closed = combo.grab().toImage();
            QVERIFY2(tessaly::test::CountColoured(closed, closed.rect(), open) > 100,
                     qPrintable(folder));
            QVERIFY2(tessaly::test::CountColoured(closed, closed.rect(), normal) == 0,
                     qPrintable(folder));
        }

        combo.showPopup();
        QAbstractItemView* view = combo.view();
        QTRY_VERIFY(view->isVisible());
        for (int line = 0; line < combo.count(); ++line) {
            const QModelIndex index = view->model()->index(line, 0);
            view->scrollTo(index);
            const QImage shot = view->viewport()->grab().toImage();
            const QRect place = view->visualRect(index);
            const QByteArray what = combo.Entries()[line].IDList.toUtf8();
            QVERIFY2(tessaly::test::CountColoured(shot, place, normal) > 100, what.constData());
            QVERIFY2(tessaly::test::CountColoured(shot, place, open) == 0, what.constData());
        }
        combo.hidePopup();
    }

    // With the icons it has of its own, the closed combo draws a folder's open icon, which is
    // not its normal one, and the drop-down the normal icon.
    void theDefaultIconsAreDrawnWhereTheyBelong() {
        QTemporaryDir dir;
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a"));
        TComboView combo;
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.ShowFolder(top + "/a");
        const QFileInfo folder(top + "/a");
        const QIcon open = combo.IconProvider()->OpenIcon(folder);
        const QIcon normal = combo.IconProvider()->icon(folder);
        const auto picture = [](const QIcon& icon, const QSize& size) {
            return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        QVERIFY(!open.isNull() && !normal.isNull());
        QVERIFY(picture(open, combo.iconSize()) != picture(normal, combo.iconSize()));

        const QImage closed = combo.grab().toImage();
        QVERIFY(
            tessaly::test::ContainsPicture(closed, closed.rect(), picture(open, combo.iconSize())));
        QVERIFY(!tessaly::test::ContainsPicture(closed, closed.rect(),
                                                picture(normal, combo.iconSize())));

        // The drop-down's line of that folder, drawn unselected, at the list's icon size.
        const int line = combo.currentIndex();
        combo.setCurrentIndex(0);
        combo.showPopup();
        QAbstractItemView* view = combo.view();
        QTRY_VERIFY(view->isVisible());
        const int list_icon =
            view->style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, view);
        const QSize size =
            view->iconSize().isValid() ? view->iconSize() : QSize(list_icon, list_icon);
        const QModelIndex index = view->model()->index(line, 0);
        view->scrollTo(index);
        const QImage shot = view->viewport()->grab().toImage();
        const QRect place = view->visualRect(index);
        QVERIFY(tessaly::test::ContainsPicture(shot, place, picture(normal, size)));
        QVERIFY(!tessaly::test::ContainsPicture(shot, place, picture(open, size)));
        combo.hidePopup();
    }

    void linksClearedWhenDestroyed() {
        auto tree = std::make_unique<TFolderView>();
        auto combo = std::make_unique<TComboView>();
        combo->SetFolderView(tree.get());
        tree.reset();
        QVERIFY(combo->FolderView() == nullptr);

        tree = std::make_unique<TFolderView>();
        combo->SetFolderView(tree.get());
        combo.reset();
        QVERIFY(tree->ComboView() == nullptr);

        combo = std::make_unique<TComboView>();
        combo->SetFolderView(tree.get());
        combo->SetFolderView(nullptr);
        QVERIFY(tree->ComboView() == nullptr);
    }
};

TESSALY_GUI_TEST_MAIN(ComboViewTest)
#include "PathCombo_test.moc"
