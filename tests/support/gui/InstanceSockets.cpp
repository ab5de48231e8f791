/*
 * Plays both ends of the instance socket for tests: a client that sends raw bytes, a socket file
 * with no listener, and a server on its own thread. The server thread shares its list of paths
 * under a mutex, and a semaphore holds back its constructor until listening has been tried.
 */
#include "support/gui/InstanceSockets.h"

#include "app/InstanceSocket.h"
#include "support/gui/GuiTest.h"

#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaly::test {

RawReply SendRawRequest(const QList<QByteArray>& parts, int milliseconds) {
    RawReply reply;
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath());
    reply.connected =
        WaitFor([&socket] { return socket.state() == QLocalSocket::ConnectedState; }, milliseconds);
    if (!reply.connected) {
        return reply;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // The pause lets the server see the parts as separate reads.
            QTest::qWait(50);
        }
        socket.write(parts[i]);
        socket.flush();
    }
    reply.closed = WaitFor(
        [&] {
            // Each poll collects what has come so far; the read after the wait picks up anything
            // left at the close or timeout.
            reply.answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        milliseconds);
    reply.answer += socket.readAll();
    return reply;
}

QByteArray HandOverRequest(const QString& path) {
    // The terminating zero byte is part of the request, so it is added with an explicit length.
    return path.toUtf8() + QByteArray(1, '\0');
}

bool MakeStaleSocket(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    // A name that fills sun_path exactly is refused too, leaving room for the final zero.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    // bind() creates the file and fails if the path already exists.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the file stays, with nobody behind it
    return bound;
}

InstanceServerThread::InstanceServerThread(bool take) : take_(take) {
    start();
    // run() releases this even when listening fails, so the constructor returns and listening_ is
    // settled by then.
    ready_.acquire();
}

InstanceServerThread::~InstanceServerThread() {
    quit();
    wait();
}

QStringList InstanceServerThread::Received() const {
    const QMutexLocker lock(&mutex_);
    return received_;
}

void InstanceServerThread::run() {
    // Built inside run() so that it belongs to the thread whose event loop serves it; the handler
    // therefore needs the lock that Received() takes.
    InstanceServer server([this](const QString& path) {
        const QMutexLocker lock(&mutex_);
        received_.append(path);
        return take_;
    });
    listening_ = server.Listen();
    ready_.release();
    exec();
}

} // namespace tessaly::test
