/*
 * Checks on real temporary folders that FolderWatcher turns changes on disk into its Changed
 * signal and keeps its watches by folder. A test takes a handle from Watch(), puts a signal spy on
 * Changed, alters the folder by raw byte paths and lets the event loop run until the signal comes.
 * The first argument of Changed is that handle, which ties a report to its folder.
 */
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "widgets/FolderWatcher.h"
#include "widgets/RawPaths.h"

#include <QSignalSpy>
#include <unistd.h>

namespace tessaly {

using test::MakeRawFolder;
using test::RawOf;
using test::Sjis;
using test::WriteRawFile;

class FolderWatcherTest : public QObject {
    Q_OBJECT

private slots:
    // Each kind of change in a watched folder is reported, a burst of them once.
    void reportsChanges() {
        test::TempDir dir;
        const QByteArray folder = JoinRawPath(RawOf(dir.path()), Sjis("ゲーム"));
        QVERIFY(MakeRawFolder(folder));
        const QByteArray file = JoinRawPath(folder, Sjis("画像.ALD"));
        FolderWatcher watcher;
        const int handle = watcher.Watch(folder);
        QVERIFY(handle >= 0);
        QSignalSpy changed(&watcher, &FolderWatcher::Changed);

        struct Step {
            const char* name;
            std::function<bool()> act;
        };
        // The steps run in order on one folder and build on each other: the second write needs the
        // file of the first, and the rename leaves kBadName for the rmdir after it.
        const Step steps[] = {
            {"a file made",
             [&] {
                 return WriteRawFile(file, {1, 2});
             }},
            {"a file written again",
             [&] {
                 return WriteRawFile(file, {1, 2, 3});
             }},
            {"a folder made", [&] { return MakeRawFolder(JoinRawPath(folder, "sub")); }},
            {"a folder renamed",
             [&] {
                 return ::rename(JoinRawPath(folder, "sub").constData(),
                                 JoinRawPath(folder, test::kBadName).constData()) == 0;
             }},
            {"a folder removed",
             [&] { return ::rmdir(JoinRawPath(folder, test::kBadName).constData()) == 0; }},
            {"a file removed", [&] { return ::unlink(file.constData()) == 0; }},
            {"a burst",
             [&] {
                 bool made = true;
                 for (int i = 0; i < 20; ++i) {
                     made = made && WriteRawFile(JoinRawPath(folder, QByteArray::number(i)), {1});
                 }
                 return made;
             }},
        };
        for (const Step& step : steps) {
            // Drops the report of the previous step, so that the count below belongs to this step
            // alone.
            changed.clear();
            QVERIFY2(step.act(), step.name);
            QTRY_VERIFY2(changed.count() >= 1, step.name);
            // One report has come by now; the extra 120 ms give a second one time to show up. The
            // burst writes 20 files and must still end with a count of 1.
            QTest::qWait(120);
            QVERIFY2(changed.count() == 1, step.name);
            QVERIFY2(changed.first().first().toInt() == handle, step.name);
        }
    }

    void watchesAreCounted() {
        test::TempDir dir;
        const QByteArray folder = RawOf(dir.path());
        // The link lies beside the watched folder, not in it, so making it is no change inside
        // that folder.
        QVERIFY(::symlink(folder.constData(), (folder + "-link").constData()) == 0);
        FolderWatcher watcher;
        const int handle = watcher.Watch(folder);
        QVERIFY(handle >= 0);
        // The same folder by another path has the same handle.
        QCOMPARE(watcher.Watch(folder + "-link"), handle);
        // Two Watch() calls on one folder count as one: Count() tells folders, not calls.
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Watch(JoinRawPath(folder, "missing")), -1);
        QCOMPARE(watcher.Watch(folder + "-nothing"), -1);

        QSignalSpy changed(&watcher, &FolderWatcher::Changed);
        // Takes back one of the two Watch() calls. The other still holds, so the write that
        // follows has to be reported.
        watcher.Unwatch(handle);
        QVERIFY(WriteRawFile(JoinRawPath(folder, "a"), {1}));
        QTRY_COMPARE(changed.count(), 1);

        watcher.Unwatch(handle);
        QCOMPARE(watcher.Count(), 0);
        changed.clear();
        QVERIFY(WriteRawFile(JoinRawPath(folder, "b"), {1}));
        // A signal that must not come can't be waited for, so a fixed time passes before the count
        // is checked.
        QTest::qWait(150);
        QCOMPARE(changed.count(), 0);
        watcher.Unwatch(-1);
        ::unlink((folder + "-link").constData());
    }

    void aRemovedFolderIsReportedAndForgotten() {
        test::TempDir dir;
        const QByteArray folder = JoinRawPath(RawOf(dir.path()), "gone");
        QVERIFY(MakeRawFolder(folder));
        FolderWatcher watcher;
        const int handle = watcher.Watch(folder);
        QSignalSpy changed(&watcher, &FolderWatcher::Changed);
        QVERIFY(::rmdir(folder.constData()) == 0);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.first().first().toInt(), handle);
        // The watcher drops the folder without an Unwatch() call. The count is polled, as it need
        // not be 0 yet when the signal arrives.
        QTRY_COMPARE(watcher.Count(), 0);
        // By now the handle is stale; a caller that still gives it back must do no harm.
        watcher.Unwatch(handle);
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::FolderWatcherTest)
#include "FolderWatcher_test.moc"
