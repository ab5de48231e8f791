#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;

namespace tessaly {

// The local socket through which a later start of the program hands the file named on its
// command line to the copy that runs: "Tessaly.socket" in the user's runtime folder, beside the
// instance lock. Empty when there is no runtime folder.
//
// One request per connection: the file's absolute path in UTF-8 (at most kMaxHandOverPath
// bytes) and a terminating zero byte. The running copy answers with one byte, kHandOverTaken
// when it opens the file or kHandOverRefused when its window cannot take it now, and closes the
// connection. Anything else (an empty, relative, over-long or not UTF-8 path, bytes after the
// zero, a peer of another user, a request not complete within a few seconds) is dropped
// without an answer.
QString InstanceSocketPath();

inline constexpr qsizetype kMaxHandOverPath = 64 * 1024;
inline constexpr char kHandOverTaken = '\x06';
inline constexpr char kHandOverRefused = '\x15';

// The running copy's end of the socket.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Called with each well-formed path; true when the file will be opened, false when the
    // program cannot take it now.
    using OpenRequestHandler = std::function<bool(const QString& path)>;

    explicit InstanceServer(OpenRequestHandler handler, QObject* parent = nullptr);

    // Listens at InstanceSocketPath(), reachable by this user only. A socket left there by a
    // copy that died is replaced: the caller holds the instance lock, so no living copy listens
    // there. False when no socket can be made; the program then runs without one.
    bool Listen();

private:
    void TakeConnection();
    void ReadRequest(QLocalSocket& socket, QByteArray& request);

    QLocalServer server_;
    OpenRequestHandler handler_;
};

// The later start's end: hands the absolute path to the running copy. True when it took the
// file; false when nobody listens, no answer comes in time, or the running copy refused it.
bool HandOverToRunningCopy(const QString& path);

} // namespace tessaly
