#include "startup/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace skrivo {

namespace {

const QByteArray RaiseRequest = "raise\n";
const QByteArray RaiseAnswer = "ok\n";
// A request longer than this is not ours; the connection is dropped.
constexpr qint64 LongestRequest = 64;

QString DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    return QStringLiteral("/tmp");
}

// Per user, so that users sharing a display or /tmp never stop each other.
QString BaseName() {
    return QStringLiteral("skrivo-%1").arg(::getuid());
}

} // namespace

SingleInstance::SingleInstance(QString folder)
    : folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
    if (lockFd_ >= 0) {
        // Closing the descriptor releases the lock; the file stays for the next copy.
        ::close(lockFd_);
    }
}

QString SingleInstance::LockPath() const {
    return folder_ + QLatin1Char('/') + BaseName() + QStringLiteral(".lock");
}

QString SingleInstance::SocketPath() const {
    return folder_ + QLatin1Char('/') + BaseName() + QStringLiteral(".socket");
}

SingleInstance::Lock SingleInstance::TakeLock() {
    if (lockFd_ >= 0) {
        return Lock::Taken;
    }
    const QByteArray path = QFile::encodeName(LockPath());
    // Not inherited by programs this copy starts, which would otherwise keep the lock after it.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Lock::Unavailable;
    }
    // flock is released by the kernel when the process ends, however it ends: no stale lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::HeldByOther : Lock::Unavailable;
    }
    lockFd_ = fd;
    return Lock::Taken;
}

void SingleInstance::Listen(std::function<bool()> raise) {
    raise_ = std::move(raise);
    if (server_) {
        return;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock means that a socket left here belongs to a copy that has ended.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        // Later copies then fall back to the title check's own showing of the window.
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(socket); });
        if (socket->bytesAvailable() > 0) {
            OnRequest(socket);
        }
    }
}

void SingleInstance::OnRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > LongestRequest) {
            socket->abort();
        }
        return;
    }
    if (socket->readLine(LongestRequest) != RaiseRequest) {
        socket->abort();
        return;
    }
    waiting_.emplace_back(socket);
    ServePending();
}

void SingleInstance::ServePending() {
    std::erase_if(waiting_, [](const QPointer<QLocalSocket>& socket) { return socket.isNull(); });
    if (waiting_.empty() || !raise_ || !raise_()) {
        return;
    }
    // Bringing a window up may handle events, and with them new requests: answer a copy.
    const std::vector<QPointer<QLocalSocket>> answering = std::exchange(waiting_, {});
    for (const QPointer<QLocalSocket>& socket : answering) {
        if (socket) {
            socket->write(RaiseAnswer);
            socket->flush();
            socket->disconnectFromServer();
        }
    }
}

bool SingleInstance::AskRunningCopy(std::chrono::milliseconds wait, bool retryConnect) {
    QDeadlineTimer deadline(wait);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(static_cast<int>(RunningCopyPollStep.count()))) {
            break;
        }
        socket.abort();
        if (!retryConnect || deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    socket.write(RaiseRequest);
    socket.flush();
    QByteArray answer;
    while (!deadline.hasExpired()) {
        // Handles this process's own events too, so that the wait never blocks a running copy
        // that shares it (the tests run both in one process).
        socket.waitForReadyRead(static_cast<int>(RunningCopyPollStep.count()));
        answer += socket.readAll();
        if (answer.startsWith(RaiseAnswer)) {
            return true;
        }
        if (socket.state() == QLocalSocket::UnconnectedState) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return false;
}

} // namespace skrivo
