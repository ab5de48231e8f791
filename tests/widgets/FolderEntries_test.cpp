/*
 * Checks the functions that list, test and rename folder entries by their raw bytes, using actual
 * files and links in a temporary folder. Entries are made through byte-path helpers, so names that
 * are not UTF-8 reach the disk unchanged, and are read back both as bytes and as display text.
 * Find looks an entry up by its bytes, and Texts gives the display names in listing order. Missing
 * folders are part of several tests, because the functions report them differently: as no value,
 * as false or as an empty list.
 */
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "widgets/FolderEntries.h"
#include "widgets/RawPaths.h"

#include <algorithm>
#include <unistd.h>

namespace tessaly {

using test::kBadName;
using test::MakeRawFolder;
using test::RawExists;
using test::RawOf;
using test::Sjis;
using test::WriteRawFile;

namespace {

// The result points into the given vector, so it is good only while that vector lives unchanged.
// It is null when no entry has exactly these bytes.
const FolderEntry* Find(const std::vector<FolderEntry>& entries, const QByteArray& name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FolderEntry& entry) { return entry.name == name; });
    return found != entries.end() ? &*found : nullptr;
}

QStringList Texts(const std::vector<FolderEntry>& entries) {
    QStringList texts;
    for (const FolderEntry& entry : entries) {
        texts << entry.text;
    }
    return texts;
}

} // namespace

class FolderEntriesTest : public QObject {
    Q_OBJECT

private slots:
    void readsRawNames() {
        test::TempDir dir;
        const QByteArray top = RawOf(dir.path());
        const QByteArray game = Sjis("ゲーム");
        QVERIFY(MakeRawFolder(JoinRawPath(top, game)));
        QVERIFY(MakeRawFolder(JoinRawPath(top, kBadName)));
        QVERIFY(MakeRawFolder(JoinRawPath(top, ".hidden")));
        QVERIFY(WriteRawFile(JoinRawPath(top, Sjis("画像.ALD")), std::vector<std::uint8_t>(1500)));
        // A relative link target is resolved from the link's own folder, so the bare name reaches
        // the folder made above.
        QVERIFY(::symlink(game.constData(), JoinRawPath(top, "to-folder").constData()) == 0);
        QVERIFY(::symlink("nowhere", JoinRawPath(top, "broken").constData()) == 0);

        const auto folders = ReadFolder(top, EntryKinds::Folders);
        QVERIFY(folders.has_value());
        QStringList names = Texts(*folders);
        // Sorted here because this test does not rely on the order in which ReadFolder returns
        // entries.
        names.sort();
        QCOMPARE(names, (QStringList{".hidden", "bad%FFname", "to-folder", "ゲーム"}));
        QVERIFY(Find(*folders, game) != nullptr);

        const auto all = ReadFolder(top, EntryKinds::Everything);
        QVERIFY(all.has_value());
        // Three folders, one file and two links; the hidden folder and the broken link count too.
        QCOMPARE(all->size(), std::size_t{6});
        struct Case {
            QByteArray name;
            QString text;
            bool folder;
            bool file;
            bool link;
            qint64 size; // -1: not checked
        };
        // Link and target are reported side by side: a link to a folder is both folder and link, a
        // broken one is a link but neither folder nor file.
        const Case cases[] = {
            {game, "ゲーム", true, false, false, -1},
            {kBadName, "bad%FFname", true, false, false, -1},
            {Sjis("画像.ALD"), "画像.ALD", false, true, false, 1500},
            {"to-folder", "to-folder", true, false, true, -1},
            {"broken", "broken", false, false, true, -1},
        };
        for (const Case& c : cases) {
            const FolderEntry* entry = Find(*all, c.name);
            QVERIFY2(entry != nullptr, qPrintable(c.text));
            QVERIFY2(entry->text == c.text, qPrintable(c.text));
            QVERIFY2(entry->is_folder == c.folder, qPrintable(c.text));
            QVERIFY2(entry->is_file == c.file, qPrintable(c.text));
            QVERIFY2(entry->is_link == c.link, qPrintable(c.text));
            QVERIFY2(c.size < 0 || entry->size == c.size, qPrintable(c.text));
            QVERIFY2(entry->modified.isValid(), qPrintable(c.text));
        }

        // No value tells a folder that cannot be listed from one that is empty.
        QVERIFY(!ReadFolder(JoinRawPath(top, "missing"), EntryKinds::Everything).has_value());
        QVERIFY(FolderIsReadable(JoinRawPath(top, game)));
        QVERIFY(!FolderIsReadable(JoinRawPath(top, Sjis("画像.ALD"))));
        QVERIFY(IsFolder(JoinRawPath(top, "to-folder")));
        QVERIFY(!IsFolder(JoinRawPath(top, "broken")));
        // The link itself counts as existing although its target does not, unlike in IsFolder
        // above.
        QVERIFY(PathExists(JoinRawPath(top, "broken")));
        QVERIFY(!PathExists(JoinRawPath(top, "missing")));
    }

    void subfolders() {
        test::TempDir dir;
        const QByteArray top = RawOf(dir.path());
        struct Case {
            const char* name;
            std::vector<QByteArray> folders;
            std::vector<QByteArray> files;
            std::optional<bool> want;
        };
        const Case cases[] = {
            {"empty", {}, {}, false},
            {"files only", {}, {"a.txt", ".b"}, false},
            {"a raw-named subfolder", {Sjis("ゲーム")}, {"a.txt"}, true},
            {"a hidden subfolder", {".sub"}, {}, true},
        };
        int made = 0;
        for (const Case& c : cases) {
            // Each case gets its own numbered folder, "0", "1" and so on, so entries of one case
            // cannot affect the next.
            const QByteArray folder = JoinRawPath(top, QByteArray::number(made++));
            QVERIFY(MakeRawFolder(folder));
            for (const QByteArray& name : c.folders) {
                QVERIFY(MakeRawFolder(JoinRawPath(folder, name)));
            }
            for (const QByteArray& name : c.files) {
                QVERIFY(WriteRawFile(JoinRawPath(folder, name), {1}));
            }
            // An optional without a value equals neither true nor false, so a folder that could
            // not be read fails here instead of passing as one without subfolders.
            QVERIFY2(HasSubfolder(folder) == c.want, c.name);
        }
        QVERIFY(!HasSubfolder(JoinRawPath(top, "missing")).has_value());
    }

    void renamesWithoutReplacing() {
        test::TempDir dir;
        const QByteArray top = RawOf(dir.path());
        QVERIFY(MakeRawFolder(JoinRawPath(top, kBadName)));
        QVERIFY(MakeRawFolder(JoinRawPath(top, "empty")));
        QVERIFY(WriteRawFile(JoinRawPath(top, "file"), {1}));

        // Onto an empty folder or a file: refused, though rename(2) would replace the folder.
        QVERIFY(!RenameEntry(top, kBadName, "empty"));
        QVERIFY(!RenameEntry(top, kBadName, "file"));
        // After the refusals the source must still be there under its old name.
        QVERIFY(RawExists(JoinRawPath(top, kBadName)));
        QVERIFY(!RenameEntry(top, "missing", "other"));

        const QByteArray game = Sjis("ゲーム");
        QVERIFY(RenameEntry(top, kBadName, game));
        QVERIFY(!RawExists(JoinRawPath(top, kBadName)));
        QVERIFY(IsFolder(JoinRawPath(top, game)));
    }

    void archiveFilesByExtension() {
        test::TempDir dir;
        const QByteArray top = RawOf(dir.path());
        // Upper and lower case in the extension make no difference. The hidden file and the name
        // "ald", which has no dot, are left out.
        for (const QByteArray& name :
             {QByteArray("b.ald"), QByteArray("A.ALD"), Sjis("画像.ALD"), kBadName + ".Ald",
              QByteArray(".hidden.ald"), QByteArray("c.dat"), QByteArray("ald")}) {
            QVERIFY(WriteRawFile(JoinRawPath(top, name), std::vector<std::uint8_t>(10)));
        }
        // A folder is left out whatever its name, and so is a link without a target. The link to a
        // file stays in.
        QVERIFY(MakeRawFolder(JoinRawPath(top, "Z.ALD")));
        QVERIFY(::symlink("A.ALD", JoinRawPath(top, "link.ald").constData()) == 0);
        QVERIFY(::symlink("gone", JoinRawPath(top, "broken.ald").constData()) == 0);

        const std::vector<FolderEntry> files = FilesWithExtension(top, ".ald");
        // The order ignores case: "A.ALD" comes before "b.ald", which precedes "bad%FFname.Ald"
        // because a dot sorts before "a".
        QCOMPARE(Texts(files),
                 (QStringList{"A.ALD", "b.ald", "bad%FFname.Ald", "link.ald", "画像.ALD"}));
        // The fixed positions rest on the order compared just above.
        QCOMPARE(files[2].name, kBadName + ".Ald");
        QCOMPARE(files[4].name, Sjis("画像.ALD"));
        QCOMPARE(files[4].size, qint64{10});
        QCOMPARE(Texts(FilesWithExtension(top, ".dat")), QStringList{"c.dat"});
        QVERIFY(FilesWithExtension(JoinRawPath(top, "missing"), ".ald").empty());
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::FolderEntriesTest)
#include "FolderEntries_test.moc"
