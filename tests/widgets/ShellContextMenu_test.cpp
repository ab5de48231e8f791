/*
 * Drives the shell context menu as a user would and checks what each command leaves behind: URLs
 * opened, clipboard text, files on disk and records in the trash. Popup returns only after the
 * menu has closed, so every test that picks an entry first arranges the choice with
 * ChooseWhenShown, which acts from inside the menu's event loop. File URLs are diverted to a
 * catcher and the trash to a temporary data folder; both are set up once and shared by all tests
 * here.
 */
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "widgets/FolderTree.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/RawPaths.h"
#include "widgets/ShellContextMenu.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>

using tessaly::TFolderView;
using tessaly::TShellContextMenu;

namespace {

// Catches what would go to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    // The URL handler finds this slot by the string "Open", so a rename here must be made in
    // initTestCase too; the compiler will not notice a mismatch.
    void Open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// Picks the action with this text from the menu once it shows (empty text: dismisses it), and
// records the texts of the menu's actions.
void ChooseWhenShown(TShellContextMenu& menu, const QString& text, QStringList* captions) {
    // Must be called before the menu pops up, and captions must outlive the popup. The connection
    // serves one showing only, so a menu shown again needs another call.
    QObject::connect(
        &menu, &TShellContextMenu::AboutToPopup, &menu,
        [text, captions](QMenu* shown) {
            // AboutToPopup comes before the menu is on screen. The zero timer puts the work off
            // until the menu's own event loop runs, when it is the active popup; with the menu as
            // context, the timer is dropped if the menu goes first.
            QTimer::singleShot(0, shown, [shown, text, captions] {
                QVERIFY(QApplication::activePopupWidget() == shown);
                for (QAction* action : shown->actions()) {
                    if (!action->isSeparator()) {
                        *captions << action->text();
                    }
                }
                // A second pass, so that the captions are complete before any command runs. The
                // check for empty text keeps a dismissal from matching an action without text,
                // such as a separator.
                for (QAction* action : shown->actions()) {
                    if (!text.isEmpty() && action->text() == text) {
                        QVERIFY(action->isEnabled());
                        action->trigger();
                    }
                }
                // Triggering an action from code does not close the menu, so this is what lets
                // Popup return, both after a choice and for a dismissal.
                shown->close();
            });
        },
        Qt::SingleShotConnection);
}

} // namespace

class ShellContextMenuTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The handler and the environment variable hold for the whole
    // process, so they must be in place before the first command opens a URL or moves something to
    // the trash.
    void initTestCase() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "Open");
        // Trashed files go to a trash of this test's own.
        QVERIFY(data_home_.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_home_.path()));
    }
    // The handler is registered globally but points at a member of this object, so it has to go
    // before the object does.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void commandsOnAFileAndAFolder() {
        struct Case {
            const char* name;
            QString item;
            QString choose; // empty: the menu is dismissed
            bool want_result;
            QString want_url;       // relative to the folder; "." for the folder itself
            QString want_clipboard; // relative to the folder
            bool want_gone;
        };
        const Case cases[] = {
            {"open a file", "file.txt", "開く(&O)", true, "file.txt", "", false},
            {"open a folder", "sub", "開く(&O)", true, "sub", "", false},
            {"open the folder of a file", "file.txt", "格納フォルダを開く(&I)", true, ".", "",
             false},
            {"copy the path of a folder", "sub", "パスをコピー(&A)", true, "", "sub", false},
            {"copy the path of a file", "file.txt", "パスをコピー(&A)", true, "", "file.txt",
             false},
            {"move a file to the trash", "file.txt", "ごみ箱へ移動(&D)", true, "", "", true},
            {"move a folder to the trash", "sub", "ごみ箱へ移動(&D)", true, "", "", true},
            {"dismissed", "file.txt", "", false, "", "", false},
        };
        // The order counts as well as the texts, and separators are left out. Every row expects
        // this full list, whether the item is a file or a folder and even when the menu is
        // dismissed.
        const QStringList want_captions = {"開く(&O)", "格納フォルダを開く(&I)", "パスをコピー(&A)",
                                           "名前の変更(&M)", "ごみ箱へ移動(&D)"};
        for (const Case& c : cases) {
            QTemporaryDir dir;
            // Links in the temporary path are resolved first, because the URL and the clipboard
            // text are later compared with strings built from this folder.
            const QString folder = QDir(dir.path()).canonicalPath();
            QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
            QFile file(folder + QStringLiteral("/file.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // A known text shows whether a command touched the clipboard: rows without
            // want_clipboard must still find "before" there.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            catcher_.urls.clear();

            QWidget window;
            window.resize(200, 200);
            window.show();
            TShellContextMenu menu;
            QStringList captions;
            ChooseWhenShown(menu, c.choose, &captions);
            const bool result = menu.Popup(&window, folder, QPoint(10, 10), {c.item});

            QVERIFY2(result == c.want_result, c.name);
            QVERIFY2(captions == want_captions, c.name);
            const QString path = folder + QLatin1Char('/') + c.item;
            if (c.want_url.isEmpty()) {
                QVERIFY2(catcher_.urls.isEmpty(), c.name);
            } else {
                // For the row that opens the folder of file.txt, want_url is "." and the folder
                // itself is expected; for "sub" it is the folder plus "/sub".
                const QString want = c.want_url == "." ? folder : folder + "/" + c.want_url;
                QVERIFY2(catcher_.urls == QList<QUrl>{QUrl::fromLocalFile(want)}, c.name);
            }
            const QString want_clipboard =
                c.want_clipboard.isEmpty() ? QStringLiteral("before") : path;
            QVERIFY2(QGuiApplication::clipboard()->text() == want_clipboard, c.name);
            // The item must exist exactly when want_gone is false, so this also proves that
            // opening, copying and dismissing leave it in place.
            QVERIFY2(QFileInfo::exists(path) != c.want_gone, c.name);
            // Nothing else in the folder is touched.
            QVERIFY2(QFileInfo::exists(folder + (c.item == "sub" ? "/file.txt" : "/sub")), c.name);
        }
    }

    // Items whose names are no UTF-8 are opened by their bytes; the path copied is the shown
    // one, and the trash is offered for them too.
    void commandsOnARawNamedItem() {
        tessaly::test::TempDir dir;
        const QByteArray folder =
            tessaly::JoinRawPath(tessaly::test::RawOf(dir.path()), tessaly::test::Sjis("ゲーム"));
        const QByteArray item = tessaly::JoinRawPath(folder, tessaly::test::kBadName);
        QVERIFY(tessaly::test::MakeRawFolder(folder));
        QVERIFY(tessaly::test::WriteRawFile(item, {1}));
        struct Case {
            QString choose;
            QList<QUrl> want_urls;
            QString want_clipboard;
        };
        // Opening uses URLs made from the raw bytes, while copying gives the display text, here
        // ending in "/ゲーム/bad%FFname". That text is for reading and does not name the file on
        // disk. No row removes the item, so one folder serves them all.
        const Case cases[] = {
            {"開く(&O)", {tessaly::UrlOfRawPath(item)}, "before"},
            {"格納フォルダを開く(&I)", {tessaly::UrlOfRawPath(folder)}, "before"},
            {"パスをコピー(&A)", {}, tessaly::PathText(item)},
        };
        QWidget window;
        window.resize(200, 200);
        window.show();
        for (const Case& c : cases) {
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            catcher_.urls.clear();
            TShellContextMenu menu;
            QStringList captions;
            bool trash_enabled = true;
            // The trash entry is found by position, so it has to stay the last action in the menu.
            connect(&menu, &TShellContextMenu::AboutToPopup, &menu,
                    [&](QMenu* shown) { trash_enabled = shown->actions().last()->isEnabled(); });
            ChooseWhenShown(menu, c.choose, &captions);
            QVERIFY(menu.PopupRaw(&window, folder, QPoint(10, 10), {tessaly::test::kBadName}));
            QCOMPARE(catcher_.urls, c.want_urls);
            QCOMPARE(QGuiApplication::clipboard()->text(), c.want_clipboard);
            QVERIFY(trash_enabled);
            QVERIFY(tessaly::test::RawExists(item));
        }
    }

    // A raw-named file and folder go to the trash by their bytes, a second item of the same
    // name beside the first, each with the record of where it came from.
    void rawNamedItemsGoToTheTrashByTheirBytes() {
        tessaly::test::TempDir dir;
        const QByteArray folder =
            tessaly::JoinRawPath(tessaly::test::RawOf(dir.path()), tessaly::test::Sjis("ゲーム"));
        QVERIFY(tessaly::test::MakeRawFolder(folder));
        const QByteArray trash = QFile::encodeName(data_home_.path()) + "/Trash";
        struct Case {
            const char* name;
            QByteArray item; // within the folder
            bool folder;
            QByteArray trashed; // the name in the trash
        };
        // The order of the rows matters, as the trash is not emptied between them: the second file
        // finds its name taken by the first and gets ".2" added. The items trashed by the earlier
        // test, file.txt and sub, do not clash with these names.
        const Case cases[] = {
            {"a file", tessaly::test::kBadName, false, tessaly::test::kBadName},
            {"a file of the same name", tessaly::test::kBadName, false,
             tessaly::test::kBadName + QByteArray(".2")},
            {"a folder", tessaly::test::Sjis("フォルダ"), true, tessaly::test::Sjis("フォルダ")},
        };
        QWidget window;
        window.resize(200, 200);
        window.show();
        for (const Case& c : cases) {
            const QByteArray item = tessaly::JoinRawPath(folder, c.item);
            QVERIFY2(c.folder ? tessaly::test::MakeRawFolder(item)
                              : tessaly::test::WriteRawFile(item, {7, 8}),
                     c.name);
            TShellContextMenu menu;
            QStringList captions;
            ChooseWhenShown(menu, QStringLiteral("ごみ箱へ移動(&D)"), &captions);
            QVERIFY2(menu.PopupRaw(&window, folder, QPoint(10, 10), {c.item}), c.name);
            QVERIFY2(!tessaly::test::RawExists(item), c.name);
            // The trash keeps the item itself under "files" and its record under "info", with the
            // same name plus ".trashinfo".
            const QByteArray moved = trash + "/files/" + c.trashed;
            QVERIFY2(tessaly::test::RawExists(moved), c.name);
            QVERIFY2(std::filesystem::is_directory(tessaly::FsPathOf(moved)) == c.folder, c.name);
            // The record's own name may not be UTF-8 either: read it by its bytes.
            const std::vector<std::uint8_t> bytes = tessaly::test::ReadFileBytes(
                tessaly::FsPathOf(trash + "/info/" + c.trashed + ".trashinfo"));
            const QByteArray text(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qsizetype>(bytes.size()));
            // The record holds the full original path with its bytes percent-encoded and its
            // slashes kept, so the byte FF in the name is written as "%FF" and the record stays
            // plain ASCII.
            QVERIFY2(text.startsWith("[Trash Info]\nPath=" + item.toPercentEncoding("/") +
                                     "\nDeletionDate="),
                     text.constData());
            // "DeletionDate=" is 13 characters long and a time such as 2000-01-02T03:04:05 is 19.
            // Only its form is checked, not how recent it is.
            QVERIFY2(QDateTime::fromString(
                         QString::fromLatin1(text.mid(text.indexOf("DeletionDate=") + 13, 19)),
                         Qt::ISODate)
                         .isValid(),
                     text.constData());
        }
    }

    // A name that does not exist, an empty list and ".." must each be turned down before
    // AboutToPopup is sent. The last one does exist on disk, so a check for existence alone would
    // let it through.
    void noMenuForAMissingItem() {
        QTemporaryDir dir;
        QWidget window;
        TShellContextMenu menu;
        bool shown = false;
        connect(&menu, &TShellContextMenu::AboutToPopup, &menu, [&](QMenu*) { shown = true; });
        QVERIFY(!menu.Popup(&window, dir.path(), QPoint(), {QStringLiteral("nothing")}));
        QVERIFY(!menu.Popup(&window, dir.path(), QPoint(), {}));
        QVERIFY(!menu.Popup(&window, dir.path(), QPoint(), {QStringLiteral("..")}));
        QVERIFY(!shown);
    }

    void renameStartsTheTreesLabelEdit() {
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).canonicalPath();
        QVERIFY(QDir(folder).mkdir(QStringLiteral("alpha")));
        TFolderView tree;
        TShellContextMenu menu;
        tree.SetContextMenu(&menu);
        tree.resize(400, 600);
        tree.show();
        // The tree must be on screen before visualRect is asked for the row's place, and the menu
        // must be chosen for before the event is sent.
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.SetSelectedPath(folder + QStringLiteral("/alpha"));
        const QModelIndex node = tree.FolderModel()->IndexOfPath(folder + QStringLiteral("/alpha"));
        const QPoint point = tree.visualRect(node).center();

        QStringList captions;
        ChooseWhenShown(menu, QStringLiteral("名前の変更(&M)"), &captions);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                tree.viewport()->mapToGlobal(point));
        // visualRect gives viewport coordinates, so the event goes to the viewport. sendEvent is
        // synchronous: when it returns, the menu has been shown, used and closed, and the label
        // editor is open as a child of the viewport.
        QApplication::sendEvent(tree.viewport(), &event);
        QVERIFY(!captions.isEmpty());
        QLineEdit* editor = tree.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("alpha"));
    }

private:
    // Shared by all tests, so each case that checks the URLs clears them first.
    UrlCatcher catcher_;
    QTemporaryDir data_home_;
};

TESSALY_GUI_TEST_MAIN(ShellContextMenuTest)
#include "ShellContextMenu_test.moc"
