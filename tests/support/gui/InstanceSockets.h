#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

namespace tessaly::test {

// What a request sent as raw bytes on the instance socket got back.
struct RawReply {
    bool connected = false;
    bool closed = false; // the server closed the connection in time
    QByteArray answer;
};

// Sends `parts` as they are over a new connection to InstanceSocketPath(), a moment apart, and
// waits, letting events run (so a server on this thread works), until the server closes it.
RawReply SendRawRequest(const QList<QByteArray>& parts, int milliseconds = 15000);
inline RawReply SendRawRequest(const QByteArray& bytes) {
    return SendRawRequest(QList<QByteArray>{bytes});
}

// The request a well-behaved later start sends for `path`.
QByteArray HandOverRequest(const QString& path);

// Creates a socket file at `path` that nobody listens on, as a program that died leaves it.
bool MakeStaleSocket(const QString& path);

// An instance server on a thread of its own, for a program on this thread that blocks while it
// waits for the answer: it listens at InstanceSocketPath() and answers every request with
// `take`, noting the paths.
class InstanceServerThread : public QThread {
public:
    explicit InstanceServerThread(bool take);
    ~InstanceServerThread() override;
    bool Listening() const { return listening_; }
    QStringList Received() const;

protected:
    void run() override;

private:
    const bool take_;
    bool listening_ = false;
    QSemaphore ready_;
    mutable QMutex mutex_;
    QStringList received_;
};

} // namespace tessaly::test
