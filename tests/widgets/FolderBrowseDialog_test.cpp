/*
 * Opens the folder chooser for real, acts on it as a user would and checks what it showed, what
 * its events were handed and what it kept after closing. Execute blocks until the dialog closes,
 * so ExecuteWith queues the test's step beforehand; that step runs on the open window, a Seen
 * record is filled, and OK or Cancel ends the call. Tests then compare Seen and the dialog's own
 * properties, such as Directory. Settings and event handlers have to be in place before
 * ExecuteWith, since the start folder is reported before the queued step runs.
 */
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/FolderBrowseDialog.h"
#include "widgets/RawPaths.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace tessaly {
namespace {

// The path's bytes are read as UTF-8, so this suits only names that are valid UTF-8; other names
// go through the raw path helpers.
QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// An empty result means that nothing is selected, so callers can log it without checking first.
QString SelectedName(TBrowseDialog& open) {
    const QModelIndexList rows = open.FolderTree()->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.front().data(Qt::DisplayRole).toString();
}

// The pixels of a row's expand arrow area that stand out from its background: none where the
// tree draws no arrow.
int ArrowInk(QTreeView& tree, const QModelIndex& index) {
    // The picture below holds only what the viewport shows, so the row has to be scrolled into
    // view before its rectangle is read.
    tree.scrollTo(index);
    const QRect item = tree.visualRect(index);
    const QImage shot = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The arrow sits in the one indentation step left of the item. With an item starting at x = 40
    // and an indentation of 20, columns 20 to 39 are examined. Clipping to the picture keeps the
    // pixel reads in range.
    const QRect area =
        QRect(item.left() - tree.indentation(), item.top(), tree.indentation(), item.height()) &
        shot.rect();
    // The top left corner counts as background, which holds as long as the arrow does not reach
    // into that corner.
    const QRgb background = shot.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The comparison adds 1 or 0. Only a grey difference above 60 counts: an arrow of 100
            // on a background of 240 differs by 140 and counts, a faint tint of 230 differs by 10
            // and does not.
            ink += std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 60;
        }
    }
    return ink;
}

// What the open dialog showed, before the step that closes it.
struct Seen {
    // Stays false if the window never became the active modal one, which tells a run that did not
    // happen from one that showed empty texts.
    bool opened = false;
    QString status;
    bool ok_enabled = false;
    bool status_visible = false;
    QString caption;
    QString selected;
};

// Runs `act` on the open dialog once it is shown, then closes it with OK or Cancel.
bool ExecuteWith(TBrowseDialog& dialog, Seen& seen, bool confirm,
                 const std::function<void(TBrowseDialog&)>& act = {}) {
    // Set before Execute blocks, the timer fires once the dialog's event loop runs. The captured
    // references are still alive then, because this function is waiting in Execute.
    QTimer::singleShot(0, [&] {
        QDialog* window = dialog.Window();
        // If the dialog is not the active modal window the step is skipped, and rejecting it lets
        // Execute return instead of waiting on.
        if (window == nullptr || QApplication::activeModalWidget() != window) {
            if (window != nullptr) {
                window->reject();
            }
            return;
        }
        seen.opened = true;
        // The step runs before the snapshot, so Seen holds the state that the step led to.
        if (act) {
            act(dialog);
        }
        seen.status = dialog.StatusLine()->text();
        // Asked relative to the window, so the answer depends on whether the line itself is hidden
        // and not on the window's own visibility.
        seen.status_visible = dialog.StatusLine()->isVisibleTo(window);
        seen.ok_enabled = dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled();
        seen.caption = dialog.CaptionLine()->text();
        const QModelIndexList rows = dialog.FolderTree()->selectionModel()->selectedRows();
        seen.selected = rows.isEmpty() ? QString() : rows.front().data(Qt::DisplayRole).toString();
        if (confirm) {
            // A click on a disabled button does nothing, so confirming ends the dialog only while
            // OK is enabled. A test that disables OK has to cancel.
            dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        } else {
            window->reject();
        }
    });
    return dialog.Execute();
}

} // namespace

class BrowseDialogTest : public QObject {
    Q_OBJECT

private slots:
    void optionFlags() {
        struct Case {
            TBrowseOptions options;
            std::uint32_t flags;
        };
        // The options' bits in the stored byte are not the flag bits: the default set is byte 16
        // but flag 0x1. All six options, byte 0x3F, give 0x3000 for the two browse-for options
        // plus 0xF for the other four, so 0x300F.
        const Case cases[] = {
            {{}, 0},
            {kDefaultBrowseOptions, 0x1},
            {{biStatusText}, 0x4},
            {{biBrowseForComputer, biBrowseForPrinter}, 0x3000},
            {{biDontGoBelowDomain, biReturnFSAncestors, biReturnOnlyFSDirs, biStatusText}, 0xF},
            {TBrowseOptions::FromByte(0x3F), 0x300F},
        };
        for (const Case& c : cases) {
            QCOMPARE(BrowseFlags(c.options), c.flags);
        }
        QCOMPARE(kDefaultBrowseOptions.Byte(), std::uint8_t{16});
        // A dialog that was never given options must already hold the default set.
        TBrowseDialog dialog;
        QCOMPARE(dialog.Options(), kDefaultBrowseOptions);
    }

    void startFolderAndInitializedPath() {
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "sub");
        const QString sub = Q(folder.path() / "sub");
        struct Case {
            const char* name;
            QString directory;
            QString path_given; // what OnInitialized receives
            QString selected;   // the name of the folder selected at the start
        };
        // A trailing separator is dropped only from paths longer than three characters: "/a/" has
        // three and reaches the event whole, while sub + "/" arrives as sub. "/a/" is expected to
        // name no folder, so nothing is selected although its text is still handed over.
        const Case cases[] = {
            {"empty selects nothing", QString(), QString(), QString()},
            {"the top folder, 1 character", "/", "/", "/"},
            {"3 characters keep their separator", "/a/", "/a/", QString()},
            {"longer loses the trailing separator", sub + "/", sub, "sub"},
            {"no trailing separator", sub, sub, "sub"},
        };
        for (const Case& c : cases) {
            TBrowseDialog dialog;
            dialog.SetDirectory(c.directory);
            // Differs from every expected path, so a handler that is never called cannot pass the
            // case that expects an empty path.
            QString given = "unset";
            dialog.OnInitialized = [&](TBrowseDialog& sender, QWidget* window, const QString& path,
                                       QString&, TOKButtonState&) {
                // A failed QVERIFY leaves only this handler. The path then stays "unset", and the
                // comparison after the dialog closes fails as well.
                QVERIFY(&sender == &dialog);
                QVERIFY(window == dialog.Window());
                given = path;
            };
            Seen seen;
            QVERIFY2(!ExecuteWith(dialog, seen, false), c.name);
            QVERIFY2(seen.opened, c.name);
            QVERIFY2(given == c.path_given, c.name);
            QVERIFY2(seen.selected == c.selected, c.name);
        }
    }

    void statusTextAndOkState() {
        test::TempDir folder;
        const QString start = Q(folder.path());
        struct Case {
            const char* name;
            TBrowseOptions options;
            QString text;
            TOKButtonState state;
            QString want_text;
            bool want_visible;
            bool want_ok;
        };
        const Case cases[] = {
            {"text shown, OK disabled",
             {biReturnOnlyFSDirs, biStatusText},
             "選択中",
             okDisable,
             "選択中",
             true,
             false},
            {"empty text clears, OK left as it was",
             {biReturnOnlyFSDirs, biStatusText},
             "",
             okNoChange,
             "",
             true,
             true},
            {"OK enabled", {biStatusText}, "x", okEnable, "x", true, true},
            {"no status line without the option", kDefaultBrowseOptions, "hidden", okNoChange,
             "hidden", false, true},
        };
        for (const Case& c : cases) {
            TBrowseDialog dialog;
            dialog.SetOptions(c.options);
            // An existing start folder gives the dialog an enabled OK button, which is what the
            // okNoChange cases expect to find untouched.
            dialog.SetDirectory(start);
            dialog.OnInitialized = [&](TBrowseDialog&, QWidget*, const QString&, QString& text,
                                       TOKButtonState& state) {
                // Text and state are passed by reference: what the handler leaves in them is what
                // the dialog applies when it returns.
                text = c.text;
                state = c.state;
            };
            Seen seen;
            // Closed by Cancel, as one case disables OK and could not be confirmed.
            ExecuteWith(dialog, seen, false);
            // The text is set even where the line is hidden: without biStatusText the label still
            // holds "hidden" but is not visible.
            QVERIFY2(seen.status == c.want_text, c.name);
            QVERIFY2(seen.status_visible == c.want_visible, c.name);
            QVERIFY2(seen.ok_enabled == c.want_ok, c.name);
        }
    }

    void selectionChangeRaisesItsEvent() {
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "b");
        TBrowseDialog dialog;
        dialog.SetOptions({biReturnOnlyFSDirs, biStatusText});
        dialog.SetDirectory(Q(folder.path()));
        QStringList paths;
        dialog.OnSelectionChanged = [&](TBrowseDialog&, QWidget*, const QString& path,
                                        QString& text, TOKButtonState& state) {
            paths << path;
            text = "→ " + path;
            state = okDisable;
        };
        Seen seen;
        QVERIFY(!ExecuteWith(dialog, seen, false, [&](TBrowseDialog& open) {
            open.SelectFolder(Q(folder.path() / "b"));
        }));
        // The event comes for the start folder too, not just for later choices, hence two paths in
        // this order.
        QCOMPARE(paths, (QStringList{Q(folder.path()), Q(folder.path() / "b")}));
        QCOMPARE(seen.status, "→ " + Q(folder.path() / "b"));
        QVERIFY(!seen.ok_enabled);
    }

    void selectionEventThatRaisesIsShownAndTheDialogStaysOpen() {
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "b");
        test::RecordingDialogs dialogs;
        // While this object lives, message requests land in the recorder, where the checks below
        // read them, so no message box waits for an answer.
        const ScopedDialogSeam use(dialogs);
        TBrowseDialog dialog;
        dialog.SetDirectory(Q(folder.path()));
        int calls = 0;
        dialog.OnSelectionChanged = [&](TBrowseDialog&, QWidget*, const QString&, QString&,
                                        TOKButtonState&) {
            // The first call is for the start folder. Throwing on the second puts the failure at
            // the SelectFolder step, when the dialog is already open.
            if (++calls == 2) {
                throw std::runtime_error("the event failed");
            }
        };
        Seen seen;
        bool still_open = false;
        QVERIFY(ExecuteWith(dialog, seen, true, [&](TBrowseDialog& open) {
            open.SelectFolder(Q(folder.path() / "b"));
            // Read before ExecuteWith clicks OK, as the window closes right after.
            still_open = open.Window() != nullptr && open.Window()->isVisible();
        }));
        QCOMPARE(calls, 2);
        QVERIFY(still_open);
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(dialogs.Requests()[0].text, QString("the event failed"));
        // The failed event does not undo the choice: the new folder stays selected and OK stores
        // it.
        QCOMPARE(dialog.Directory(), Q(folder.path() / "b"));
    }

    void confirmAndCancel() {
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "out");
        const QString out = Q(folder.path() / "out");
        TBrowseDialog dialog;
        dialog.SetCaption("アウトプットフォルダ選択");
        dialog.SetDirectory(Q(folder.path()));
        Seen seen;
        QVERIFY(
            ExecuteWith(dialog, seen, true, [&](TBrowseDialog& open) { open.SelectFolder(out); }));
        QCOMPARE(seen.caption, QString("アウトプットフォルダ選択"));
        QCOMPARE(dialog.Directory(), out);
        QCOMPARE(dialog.DisplayName(), QString("out"));

        // A cancel after choosing another folder changes nothing.
        Seen cancelled;
        // The dialog object is used a second time, so it starts from the folder the first run
        // stored. The step moves to the parent, and the cancel has to drop that.
        QVERIFY(!ExecuteWith(dialog, cancelled, false,
                             [&](TBrowseDialog& open) { open.SelectFolder(Q(folder.path())); }));
        QVERIFY(cancelled.opened);
        QCOMPARE(dialog.Directory(), out);
        QCOMPARE(dialog.DisplayName(), QString("out"));
    }

    void rootThatIsNoFolderFallsBackToTheTop() {
        test::TempDir folder;
        test::WriteFileBytes(folder.path() / "file", {1});
        struct Case {
            QString root;
            QString top;
        };
        // A folder becomes the top of the tree. A file or a missing path leaves the view without a
        // root index of its own, which the step below records as an empty string.
        const Case cases[] = {
            {Q(folder.path()), Q(folder.path())},
            {Q(folder.path() / "file"), QString()},
            {"/no/such/folder", QString()},
        };
        for (const Case& c : cases) {
            TBrowseDialog dialog;
            dialog.SetRoot(c.root);
            QString top = "unset";
            Seen seen;
            ExecuteWith(dialog, seen, false, [&](TBrowseDialog& open) {
                auto* model = open.FolderTree()->model();
                const QModelIndex root = open.FolderTree()->rootIndex();
                // The role Qt::UserRole + 1 yields a node's path in this model, as the first case
                // confirms. An invalid root index means that the tree shows the model from its
                // very top.
                top = root.isValid() ? model->data(root, Qt::UserRole + 1).toString() : QString();
            });
            QCOMPARE(top, c.top);
        }
    }

    // A path typed or pasted into the field selects the folder it names; a text that names no
    // folder moves nothing, and Enter on it leaves the dialog open. A folder chosen in the tree
    // shows its path in the field.
    void pathField() {
        test::TempDir folder;
        std::filesystem::create_directories(folder.path() / "a" / "b");
        std::filesystem::create_directory(folder.path() / "c");
        TBrowseDialog dialog;
        dialog.SetDirectory(Q(folder.path()));
        Seen seen;
        QString at_start;
        QStringList selected;
        bool open_after_enter = false;
        QVERIFY(ExecuteWith(dialog, seen, true, [&](TBrowseDialog& open) {
            QLineEdit* field = open.PathField();
            at_start = field->text();
            // Selecting the old text first makes the first key replace it. The name selected
            // afterwards is logged, so the list shows the selection after each entry.
            const auto type = [&](const QString& text) {
                field->selectAll();
                // The keys arrive one by one, so each prefix that names a folder is selected on
                // the way.
                QTest::keyClicks(field, text);
                selected << SelectedName(open);
            };
            type(Q(folder.path() / "a" / "b"));
            type(Q(folder.path() / "a" / "nothing"));
            // Return must not reach the OK button while the field names no folder; the dialog
            // would close before the paste below.
            QTest::keyClick(field, Qt::Key_Return);
            open_after_enter = open.Window()->isVisible();

            // A paste changes the text in one step, without prefixes, and here also carries a
            // trailing separator that must not hinder the match.
            QGuiApplication::clipboard()->setText(Q(folder.path() / "c") + "/");
            field->selectAll();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            selected << SelectedName(open);

            // The other direction: the selection is made in the tree and the field has to follow.
            open.SelectFolder(Q(folder.path() / "a"));
            selected << field->text();
        }));
        QCOMPARE(at_start, Q(folder.path()));
        // "a/nothing" names no folder: the selection stays at the last folder named, "a".
        QCOMPARE(selected, (QStringList{"b", "a", "c", Q(folder.path() / "a")}));
        QVERIFY(open_after_enter);
        QCOMPARE(dialog.Directory(), Q(folder.path() / "a"));
    }

    // Folders whose names are no UTF-8 show as the core's converter reads them and are chosen by
    // their bytes.
    void rawNamedFoldersAreChosenByTheirBytes() {
        test::TempDir folder;
        const QByteArray top = test::RawOf(folder.path());
        const QByteArray game = JoinRawPath(top, test::Sjis("ゲーム"));
        QVERIFY(test::MakeRawFolder(game));
        QVERIFY(test::MakeRawFolder(JoinRawPath(game, "sub")));
        QVERIFY(test::MakeRawFolder(JoinRawPath(top, test::kBadName)));
        TBrowseDialog dialog;
        dialog.SetRoot(Q(folder.path()));
        dialog.SetDirectory(Q(folder.path()));
        QString event_path;
        dialog.OnSelectionChanged = [&](TBrowseDialog&, QWidget*, const QString& path, QString&,
                                        TOKButtonState&) { event_path = path; };
        QStringList names;
        QString field;
        Seen seen;
        QVERIFY(ExecuteWith(dialog, seen, true, [&](TBrowseDialog& open) {
            const QAbstractItemModel* model = open.FolderTree()->model();
            const QModelIndex root = open.FolderTree()->rootIndex();
            // Rows are read in the order shown, so the comparison below checks the sorting as well
            // as the names.
            for (int row = 0; row < model->rowCount(root); ++row) {
                names << model->index(row, 0, root).data().toString();
            }
            open.SelectRawFolder(game);
            field = open.PathField()->text();
        }));
        QCOMPARE(names, (QStringList{"bad%FFname", "ゲーム"}));
        // The text form is for display and events only. RawDirectory has to return the original
        // bytes, which this text does not contain.
        const QString shown = Q(folder.path()) + "/ゲーム";
        QCOMPARE(field, shown);
        QCOMPARE(event_path, shown);
        QCOMPARE(dialog.RawDirectory(), game);
        QCOMPARE(dialog.Directory(), shown);
        QCOMPARE(dialog.DisplayName(), QString("ゲーム"));

        // Starting from a raw path selects it by its bytes.
        dialog.SetRawDirectory(JoinRawPath(game, "sub"));
        Seen again;
        // Cancelled without a step, so the selection seen is the one made from the start path.
        QVERIFY(!ExecuteWith(dialog, again, false));
        QCOMPARE(again.selected, QString("sub"));
    }

    // Only folders with subfolders have an expand arrow, also once a subfolder appears.
    void onlyFoldersWithSubfoldersHaveAnArrow() {
        test::TempDir folder;
        std::filesystem::create_directories(folder.path() / "a" / "inner");
        std::filesystem::create_directory(folder.path() / "b");
        std::filesystem::create_directory(folder.path() / "c");
        test::WriteFileBytes(folder.path() / "c" / "file", {1});
        TBrowseDialog dialog;
        dialog.SetRoot(Q(folder.path()));
        QList<int> before;
        bool b_later = false;
        Seen seen;
        ExecuteWith(dialog, seen, false, [&](TBrowseDialog& open) {
            QTreeView* tree = open.FolderTree();
            const QModelIndex root = tree->rootIndex();
            // Three rows in name order: "a" with a subfolder, "b" empty and "c" holding only a
            // file.
            for (int row = 0; row < 3; ++row) {
                before << ArrowInk(*tree, tree->model()->index(row, 0, root));
            }
            std::filesystem::create_directory(folder.path() / "b" / "new");
            // The wait runs the event loop until the arrow is painted. On a timeout the macro
            // returns from this step, so b_later stays false and the test fails at its end.
            QTRY_VERIFY(ArrowInk(*tree, tree->model()->index(1, 0, root)) > 0);
            b_later = true;
        });
        QVERIFY(before[0] > 0);
        QCOMPARE(before[1], 0);
        QCOMPARE(before[2], 0);
        QVERIFY(b_later);
    }

    // The start folder is selected and in view, also deep in a long tree.
    void startFolderIsScrolledIntoView() {
        test::TempDir folder;
        for (int i = 0; i < 60; ++i) {
            // The number is padded to two digits, 7 giving "f07", so name order equals number
            // order and "f59" is the last of the sixty.
            std::filesystem::create_directory(
                folder.path() / QString("f%1").arg(i, 2, 10, QChar('0')).toStdString());
        }
        TBrowseDialog dialog;
        dialog.SetDirectory(Q(folder.path() / "f59"));
        bool in_view = false;
        Seen seen;
        ExecuteWith(dialog, seen, false, [&](TBrowseDialog& open) {
            QTreeView* tree = open.FolderTree();
            // Scrolling may take effect only after the layout, so the position is polled. The row
            // must lie wholly inside the viewport, not just touch it.
            QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())));
            in_view = true;
        });
        QCOMPARE(seen.selected, QString("f59"));
        QVERIFY(in_view);
    }
};

} // namespace tessaly

// The class with Q_OBJECT is defined in a source file, so its generated .moc code has to be
// included after it for the test to link.
TESSALY_GUI_TEST_MAIN(tessaly::BrowseDialogTest)
#include "FolderBrowseDialog_test.moc"
