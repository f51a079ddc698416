#pragma once

// Keeps one copy of the program per record store. The copy that runs holds a lock file beside the
// store for its whole life and listens on a local socket named after the store; a copy started
// later on the same store asks it, over that socket, to bring up whichever of its windows the user
// should see, and then ends. Only the lock says which copy runs: a window with our title may
// belong to any program.

#include "app/Timeouts.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace skrivo {

using timeouts::RunningCopyAnswerWait;
using timeouts::RunningCopyPollStep;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Lock {
        Taken,       // this copy holds the lock (also when it held it already)
        HeldByOther, // another copy holds it
        Unavailable, // no lock file could be used (LockError): nothing tells whether another
                     // copy runs, so this one must not
    };

    // `socketFolder` holds the socket; empty means $XDG_RUNTIME_DIR, else /tmp.
    explicit SingleInstance(QString socketFolder = {});
    ~SingleInstance() override;

    // Takes the lock of the store in `storeFolder`, the lock file's folder from then on; also
    // names the socket after that folder, so that copies on other stores never meet.
    Lock TakeLock(const QString& storeFolder);
    bool HoldsLock() const { return lockFd_ >= 0; }
    // The system's error number when TakeLock found the lock Unavailable.
    int LockError() const { return lockError_; }

    // Starts answering other copies, telling them the display this copy runs on ($DISPLAY now).
    // `raise` brings up this copy's visible window and says whether there was one; a request that
    // finds none waits for ServePending().
    void Listen(std::function<bool()> raise);
    // Answers the requests kept waiting, when a window can now be brought up.
    void ServePending();

    // Asks the copy that listens here to bring up its window. Waits at most `wait` for its answer;
    // keeps trying to connect meanwhile only with `retryConnect` (a copy that holds the lock but is
    // still starting). True when the running copy answered.
    bool AskRunningCopy(std::chrono::milliseconds wait, bool retryConnect);
    // The display the running copy said it runs on when it answered; empty when it did not say.
    const QString& RunningCopyDisplay() const { return runningCopyDisplay_; }

    QString LockPath() const;
    QString SocketPath() const;

private:
    void OnConnection();
    void OnRequest(QLocalSocket* socket);

    QString socketFolder_;
    QString storeFolder_;
    int lockFd_ = -1;
    int lockError_ = 0;
    QString display_;
    QString runningCopyDisplay_;
    QLocalServer* server_ = nullptr;
    std::function<bool()> raise_;
    std::vector<QPointer<QLocalSocket>> waiting_;
};

} // namespace skrivo
