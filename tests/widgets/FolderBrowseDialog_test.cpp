#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RecordingDialogs.h"
#include "widgets/FolderBrowseDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <stdexcept>

namespace tessaly {
namespace {

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// What the open dialog showed, before the step that closes it.
struct Seen {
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
    QTimer::singleShot(0, [&] {
        QDialog* window = dialog.Window();
        if (window == nullptr || QApplication::activeModalWidget() != window) {
            if (window != nullptr) {
                window->reject();
            }
            return;
        }
        seen.opened = true;
        if (act) {
            act(dialog);
        }
        seen.status = dialog.StatusLine()->text();
        seen.status_visible = dialog.StatusLine()->isVisibleTo(window);
        seen.ok_enabled = dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled();
        seen.caption = dialog.CaptionLine()->text();
        const QModelIndexList rows = dialog.FolderTree()->selectionModel()->selectedRows();
        seen.selected = rows.isEmpty() ? QString() : rows.front().data(Qt::DisplayRole).toString();
        if (confirm) {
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
            QString given = "unset";
            dialog.OnInitialized = [&](TBrowseDialog& sender, QWidget* window, const QString& path,
                                       QString&, TOKButtonState&) {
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
            dialog.SetDirectory(start);
            dialog.OnInitialized = [&](TBrowseDialog&, QWidget*, const QString&, QString& text,
                                       TOKButtonState& state) {
                text = c.text;
                state = c.state;
            };
            Seen seen;
            ExecuteWith(dialog, seen, false);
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
        QCOMPARE(paths, (QStringList{Q(folder.path()), Q(folder.path() / "b")}));
        QCOMPARE(seen.status, "→ " + Q(folder.path() / "b"));
        QVERIFY(!seen.ok_enabled);
    }

    void selectionEventThatRaisesIsShownAndTheDialogStaysOpen() {
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "b");
        test::RecordingDialogs dialogs;
        const ScopedDialogSeam use(dialogs);
        TBrowseDialog dialog;
        dialog.SetDirectory(Q(folder.path()));
        int calls = 0;
        dialog.OnSelectionChanged = [&](TBrowseDialog&, QWidget*, const QString&, QString&,
                                        TOKButtonState&) {
            if (++calls == 2) {
                throw std::runtime_error("the event failed");
            }
        };
        Seen seen;
        bool still_open = false;
        QVERIFY(ExecuteWith(dialog, seen, true, [&](TBrowseDialog& open) {
            open.SelectFolder(Q(folder.path() / "b"));
            still_open = open.Window() != nullptr && open.Window()->isVisible();
        }));
        QCOMPARE(calls, 2);
        QVERIFY(still_open);
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Error);
        QCOMPARE(dialogs.Requests()[0].text, QString("the event failed"));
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
                top = root.isValid() ? model->data(root, Qt::UserRole + 1).toString() : QString();
            });
            QCOMPARE(top, c.top);
        }
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::BrowseDialogTest)
#include "FolderBrowseDialog_test.moc"
