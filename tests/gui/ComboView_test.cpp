/*
 * Checks how a TComboView and a TFolderView keep each other in step, using real folders made in a
 * temporary directory. A selection in the tree must rebuild the combo's lines as root lines plus
 * one chain down to the selected folder; a line chosen by key in the combo must move the tree,
 * which passes the folder on to the file list. The tests read the outcome from the combo's
 * entries, its current index and its change signal.
 */
#include "components/ComboView.h"
#include "components/FileView.h"
#include "components/ShView.h"
#include "support/GuiTest.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

using tessaly::TComboView;
using tessaly::TFileView;
using tessaly::TFolderView;

namespace {

// The combo's lines as "level:path".
QStringList Lines(const TComboView& combo) {
    QStringList lines;
    for (const auto& entry : combo.Entries()) {
        lines << QString::number(entry.Level) + QLatin1Char(':') + entry.IDList;
    }
    return lines;
}

// Uses the combo's index directly as an index into Entries(), which holds only while both have the
// same number of lines in the same order. With no current line the result is a null string.
QString CurrentPath(const TComboView& combo) {
    const int line = combo.currentIndex();
    return line < 0 ? QString() : combo.Entries()[line].IDList;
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
        // removeDuplicates() alters the list and returns how many it dropped, so this check comes
        // last and 0 means that no root is listed twice.
        QCOMPARE(lines.removeDuplicates(), 0);
    }

    void chainOfTheTreesFolder() {
        QTemporaryDir dir;
        // The temporary directory may be reached through a symbolic link; resolving it first keeps
        // one spelling for the string comparisons below.
        const QString top = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir().mkpath(top + "/a/b"));
        QVERIFY(QDir().mkpath(top + "/c"));
        TFolderView tree;
        TComboView combo;
        combo.SetFolderView(&tree);
        QCOMPARE(tree.ComboView(), &combo);
        // A combo with no tree attached shows its root lines alone, which gives the baseline for
        // the counts.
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
        // "/" needs its own test, because adding a slash to it would give "//", which no path
        // starts with.
        QVERIFY(root == "/" || (top + "/a/b").startsWith(root + "/"));
        for (int line = root_line + 1; line <= current; ++line) {
            QCOMPARE(entries[line].Level, entries[line - 1].Level + 1);
            // The slash on both sides makes the prefix end at a folder boundary, so "/x/a" does
            // not pass as a parent of "/x/ab".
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
        // The spy was set up before the tree's selection, so 0 shows that a change coming from the
        // tree is not signalled as a choice by the user.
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

    // Covers the three ways a link ends: the tree goes first, the combo goes first, or the link is
    // set to null. In each, the side that remains must not keep a pointer to the other.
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
#include "ComboView_test.moc"
