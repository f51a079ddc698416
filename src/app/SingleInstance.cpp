#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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
// Follows the answer, so that a copy on another display can say where the window came up. A copy
// that only looks for the answer's first line is not disturbed by it.
const QByteArray DisplayLine = "display ";
// A request longer than this is not ours; the connection is dropped.
constexpr qint64 LongestRequest = 64;

QString DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    return QStringLiteral("/tmp");
}

// Per user and store, so that users sharing /tmp, or copies on stores of their own, never stop
// each other. The store's path is hashed: a socket path may not be longer than about 100 bytes.
QString SocketName(const QString& storeFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(storeFolder), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    return QStringLiteral("skrivo-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(hash));
}

constexpr const char* LockFileName = "Main.Dat.lock";

} // namespace

SingleInstance::SingleInstance(QString socketFolder)
    : socketFolder_(socketFolder.isEmpty() ? DefaultFolder() : std::move(socketFolder)) {}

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
    return storeFolder_ + QLatin1Char('/') + QLatin1String(LockFileName);
}

QString SingleInstance::SocketPath() const {
    return socketFolder_ + QLatin1Char('/') + SocketName(storeFolder_);
}

SingleInstance::Lock SingleInstance::TakeLock(const QString& storeFolder) {
    if (lockFd_ >= 0) {
        return Lock::Taken;
    }
    storeFolder_ = QDir::cleanPath(storeFolder);
    const QByteArray path = QFile::encodeName(LockPath());
    // Not inherited by programs this copy starts, which would otherwise keep the lock after it.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lockError_ = errno;
        return Lock::Unavailable;
    }
    // flock is released by the kernel when the process ends, however it ends: no stale lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return Lock::HeldByOther;
        }
        lockError_ = error;
        return Lock::Unavailable;
    }
    lockFd_ = fd;
    return Lock::Taken;
}

void SingleInstance::Listen(std::function<bool()> raise) {
    raise_ = std::move(raise);
    display_ = qEnvironmentVariable("DISPLAY");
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
            socket->write(RaiseAnswer + DisplayLine + QFile::encodeName(display_) + "\n");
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
    runningCopyDisplay_.clear();
    QByteArray answer;
    while (!deadline.hasExpired()) {
        // Handles this process's own events too, so that the wait never blocks a running copy
        // that shares it (the tests run both in one process).
        socket.waitForReadyRead(static_cast<int>(RunningCopyPollStep.count()));
        answer += socket.readAll();
        const bool closed = socket.state() == QLocalSocket::UnconnectedState;
        if (answer.startsWith(RaiseAnswer)) {
            // The display line, when the copy sends one, comes with the answer.
            const QByteArray rest = answer.mid(RaiseAnswer.size());
            const qsizetype end = rest.indexOf('\n');
            if (end >= 0 || closed) {
                if (rest.startsWith(DisplayLine) && end >= 0) {
                    runningCopyDisplay_ =
                        QFile::decodeName(rest.mid(DisplayLine.size(), end - DisplayLine.size()));
                }
                return true;
            }
        }
        if (closed) {
            return false;
        }
        QCoreApplication::processEvents();
    }
    return answer.startsWith(RaiseAnswer);
}

} // namespace skrivo
