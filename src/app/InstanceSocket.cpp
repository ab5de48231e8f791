#include "app/InstanceSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaly {
namespace {

// A request must be complete this long after its connection came in.
constexpr int kRequestTimeoutMs = 5000;
// How long a later start waits to reach the running copy, and then for its answer. The running
// copy answers from its message loop, which may still be starting up.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 5000;

// The runtime folder is the user's own (mode 0700) and the socket file is made for the user
// alone; checking the peer's user as well keeps out even those who may pass both.
bool PeerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

void DropConnection(QLocalSocket& socket) {
    socket.disconnect();
    socket.abort();
    socket.deleteLater();
}

// The path of a complete request, or nothing when it is malformed.
std::optional<QString> RequestedPath(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxHandOverPath) {
        return std::nullopt;
    }
    // A byte order mark is kept, so it makes the path relative instead of vanishing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString path = utf8(bytes);
    if (utf8.hasError() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace

QString InstanceSocketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tessaly.socket");
}

InstanceServer::InstanceServer(OpenRequestHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::TakeConnection);
}

bool InstanceServer::Listen() {
    const QString path = InstanceSocketPath();
    if (path.isEmpty()) {
        return false;
    }
    if (server_.listen(path)) {
        return true;
    }
    if (server_.serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void InstanceServer::TakeConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!PeerIsThisUser(*socket)) {
            DropConnection(*socket);
            continue;
        }
        // Qt stops reading from the peer once this much waits, so a flood costs no memory.
        socket->setReadBufferSize(kMaxHandOverPath + 1);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, request] { ReadRequest(*socket, *request); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { DropConnection(*socket); });
        ReadRequest(*socket, *request);
    }
}

void InstanceServer::ReadRequest(QLocalSocket& socket, QByteArray& request) {
    request += socket.readAll();
    const qsizetype end = request.indexOf('\0');
    if (end < 0) {
        if (request.size() > kMaxHandOverPath) {
            DropConnection(socket);
        }
        return;
    }
    const std::optional<QString> path = end + 1 == request.size()
                                            ? RequestedPath(QByteArrayView(request).first(end))
                                            : std::nullopt;
    if (!path) {
        DropConnection(socket);
        return;
    }
    // One request per connection: whatever follows is not read.
    disconnect(&socket, &QLocalSocket::readyRead, this, nullptr);
    const bool taken = handler_ && handler_(*path);
    socket.write(taken ? &kHandOverTaken : &kHandOverRefused, 1);
    socket.disconnectFromServer();
}

bool HandOverToRunningCopy(const QString& path) {
    const QString socket_path = InstanceSocketPath();
    QByteArray request = path.toUtf8();
    if (socket_path.isEmpty() || request.isEmpty() || request.size() > kMaxHandOverPath) {
        return false;
    }
    request.append('\0');

    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    if (socket.write(request) != request.size()) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kHandOverTaken;
}

} // namespace tessaly
