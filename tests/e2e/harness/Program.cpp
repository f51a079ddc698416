#include "Program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace skrivo::e2e {

namespace {
constexpr int TerminateGraceMs = 3000;
constexpr int KillWaitMs = 3000;
constexpr int GroupPollMs = 20;

QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...: the name may hold blanks, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == pid) {
            children << child;
        }
    }
    return children;
}

bool GroupAlive(qint64 pgid) {
    return ::kill(-static_cast<pid_t>(pgid), 0) == 0 || errno == EPERM;
}

bool WaitGroupGone(QProcess& process, qint64 pgid, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(GroupPollMs);
        else if (!GroupAlive(pgid))
            return true;
        else
            QThread::msleep(GroupPollMs);
    }
    return process.state() == QProcess::NotRunning && !GroupAlive(pgid);
}
} // namespace

Program::~Program() {
    Stop();
}

bool Program::Start(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment) {
    Stop();
    error_.clear();
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    if (logDir_.isValid())
        process_.setStandardOutputFile(logDir_.filePath("output.log"), QIODevice::Append);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setChildProcessModifier([] {
        // Its own group, so that Stop() reaches what it spawns; and SIGTERM should the test die.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    process_.start();
    if (!process_.waitForStarted()) {
        error_ = program + QStringLiteral(": ") + process_.errorString();
        return false;
    }
    pid_ = process_.processId();
    return true;
}

bool Program::Running() const {
    return process_.state() != QProcess::NotRunning;
}

void Program::Stop() {
    if (pid_ <= 0)
        return;
    const qint64 pgid = pid_;
    ::kill(-static_cast<pid_t>(pgid), SIGTERM);
    if (!WaitGroupGone(process_, pgid, TerminateGraceMs)) {
        ::kill(-static_cast<pid_t>(pgid), SIGKILL);
        WaitGroupGone(process_, pgid, KillWaitMs);
    }
    pid_ = 0;
}

std::optional<int> Program::WaitForExit(int ms) {
    if (pid_ <= 0 || (process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms))) {
        return std::nullopt;
    }
    if (process_.exitStatus() == QProcess::CrashExit) {
        // QProcess does not say which signal; a crash is a crash.
        return -1;
    }
    return process_.exitCode();
}

QString Program::Output() const {
    QFile log(logDir_.filePath("output.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(log.readAll());
}

void KillWithDescendants(qint64 pid) {
    QList<qint64> all{pid};
    for (int i = 0; i < all.size(); ++i) {
        all << ChildrenOf(all[i]);
    }
    for (const qint64 each : all) {
        ::kill(static_cast<pid_t>(each), SIGKILL);
    }
}

} // namespace skrivo::e2e
