/*
 * Checks the local socket through which a second start hands its file to the copy already running.
 * RecordingServer plays the running copy on the test's own thread and notes what arrives;
 * HandOverWhileServing plays the second start on another thread, because the hand-over blocks
 * while the server needs this thread's events. Broken requests are sent as raw bytes instead. The
 * tests share one socket path, so init clears it before each, and a server has to be gone before
 * the next one listens.
 */
#include "app/InstanceSocket.h"
#include "support/gui/GuiTest.h"
#include "support/gui/InstanceSockets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <future>
#include <sys/stat.h>

namespace tessaly {
namespace {

using test::WaitFor;

// Runs the blocking hand-over on a thread of its own while this thread lets events run, so a
// server on this thread can answer it.
bool HandOverWhileServing(const QString& path) {
    std::future<bool> result =
        std::async(std::launch::async, [path] { return HandOverToRunningCopy(path); });
    WaitFor(
        [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        30000);
    // If the wait above runs out, this still blocks until the hand-over returns by itself.
    return result.get();
}

// An instance server on this thread that notes every path and answers with `take`.
struct RecordingServer {
    // The callback keeps `this`, so the object must stay where it was built. `server` is declared
    // last: it is set up after the members the callback uses and destroyed before them.
    explicit RecordingServer(bool take_requests = true)
        : take(take_requests), server([this](const QString& path) {
              received.append(path);
              return take;
          }) {}
    bool take;
    QStringList received;
    InstanceServer server;
};

} // namespace

class InstanceSocketTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocalServer::removeServer(InstanceSocketPath()); }

    void socketLivesInTheRuntimeFolderForItsUserAlone() {
        QCOMPARE(InstanceSocketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Tessaly.socket");
        {
            // The block ends the server's life, so the check after it sees whether the socket file
            // went with it.
            RecordingServer recording;
            QVERIFY(recording.server.Listen());
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(InstanceSocketPath()).constData(), &info), 0);
            QVERIFY(S_ISSOCK(info.st_mode));
            // 077 masks the rights of group and others; none may be set.
            QCOMPARE(info.st_mode & 077, 0u);
            QCOMPARE(info.st_uid, ::geteuid());
        }
        QVERIFY(!QFile::exists(InstanceSocketPath()));
    }

    void handOverDeliversThePathAndTheAnswer() {
        struct Case {
            const char* name;
            bool take;
            QString path;
        };
        const Case cases[] = {
            {"taken", true, "/data/GAME/ACG.DAT"},
            {"refused", false, "/data/GAME/ACG.DAT"},
            {"non-ASCII", true, QString::fromUtf8("/ゲーム/ｱﾘｽ/Ａ.ALD")},
            {"spaces and a line break", true, "/my games/a\nb.ald"},
        };
        for (const Case& c : cases) {
            RecordingServer recording(c.take);
            QVERIFY(recording.server.Listen());
            QVERIFY2(HandOverWhileServing(c.path) == c.take, c.name);
            QCOMPARE(recording.received, QStringList{c.path});
        }
    }

    void handOverFindsNobody() {
        struct Case {
            const char* name;
            bool stale_socket; // else no file at all
        };
        for (const Case c : {Case{"no socket", false}, Case{"a stale socket", true}}) {
            if (c.stale_socket) {
                QVERIFY(test::MakeStaleSocket(InstanceSocketPath()));
                QVERIFY(QFile::exists(InstanceSocketPath()));
            }
            QElapsedTimer timer;
            timer.start();
            QVERIFY2(!HandOverToRunningCopy("/data/A.ALD"), c.name);
            // Finding nobody must be quick in both cases, without waiting out the time allowed for
            // an answer.
            QVERIFY2(timer.elapsed() < 1500, c.name);
            QLocalServer::removeServer(InstanceSocketPath());
        }
    }

    // A program that died left its socket: the next one listening replaces it.
    void listenReplacesAStaleSocket() {
        QVERIFY(test::MakeStaleSocket(InstanceSocketPath()));
        RecordingServer recording;
        QVERIFY(recording.server.Listen());
        QVERIFY(HandOverWhileServing("/data/A.ALD"));
        QCOMPARE(recording.received, QStringList{"/data/A.ALD"});
    }

    void handOverGivesUpWhenNoAnswerComes() {
        QLocalServer silent; // accepts, and never reads nor answers
        QVERIFY(silent.listen(InstanceSocketPath()));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!HandOverWhileServing("/data/A.ALD"));
        // Shows that the hand-over did connect, so it gave up for want of an answer and not of a
        // server.
        QVERIFY(silent.hasPendingConnections());
        QVERIFY2(timer.elapsed() < 20000, "waited too long for an answer");
    }

    void malformedRequestsAreDroppedUnanswered() {
        // kMaxHandOverPath - 4 slashes and the four bytes of tmp/ make exactly the longest path;
        // the slash in front of too_long takes it one over. The zero byte ends the request and is
        // not counted.
        const QByteArray longest_path = QByteArray(kMaxHandOverPath - 4, '/') + "tmp/";
        const QByteArray too_long = "/" + longest_path + QByteArray(1, '\0');
        struct Case {
            const char* name;
            QList<QByteArray> parts; // sent a moment apart
        };
        // The lengths are written out because the literals hold zero bytes, at which a plain
        // QByteArray would stop: 12 covers /tmp/A.ALD, the zero and one byte more. The path that
        // is too long also comes in two parts, so the limit has to hold for the sum.
        const Case cases[] = {
            {"an empty path", {QByteArray(1, '\0')}},
            {"a relative path", {QByteArray("A.ALD\0", 6)}},
            {"bytes after the end", {QByteArray("/tmp/A.ALD\0x", 12)}},
            {"two requests", {QByteArray("/tmp/A.ALD\0/tmp/B.ALD\0", 22)}},
            {"not UTF-8", {QByteArray("/tmp/\xff.ALD\0", 11)}},
            {"an overlong UTF-8 slash", {QByteArray("\xc0\xaftmp/A.ALD\0", 12)}},
            {"a byte order mark first", {QByteArray("\xef\xbb\xbf/tmp/A.ALD\0", 14)}},
            {"one byte too long", {too_long}},
            {"one byte too long, in two parts", {too_long.first(100), too_long.sliced(100)}},
            {"a megabyte with no end", {QByteArray(1 << 20, 'a')}},
            {"an end that never comes", {QByteArray("/tmp/A.ALD")}},
        };
        // One server takes all cases in turn, so a dropped request must not stop it from serving
        // the next.
        RecordingServer recording;
        QVERIFY(recording.server.Listen());
        for (const Case& c : cases) {
            const test::RawReply reply = test::SendRawRequest(c.parts);
            QVERIFY2(reply.connected, c.name);
            QVERIFY2(reply.closed, c.name);
            QVERIFY2(reply.answer.isEmpty(), c.name);
            QVERIFY2(recording.received.isEmpty(), c.name);
        }
        // No harm done: the longest path there may be is still taken.
        QCOMPARE(longest_path.size(), kMaxHandOverPath);
        const test::RawReply reply = test::SendRawRequest(longest_path + QByteArray(1, '\0'));
        QVERIFY(reply.closed);
        QCOMPARE(reply.answer, QByteArray(1, kHandOverTaken));
        QCOMPARE(recording.received, QStringList{QString::fromLatin1(longest_path)});
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::InstanceSocketTest)
#include "InstanceSocket_test.moc"
