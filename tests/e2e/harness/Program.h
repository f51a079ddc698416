#pragma once

// A program an end-to-end test starts: in its own process group, with its output in a log file,
// and stopped by its PID (and that group) when the test is done with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace skrivo::e2e {

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when it could not be started; Error() says why.
    bool Start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    qint64 Pid() const { return pid_; }
    bool Running() const;
    // SIGTERM to the program's process group, a bounded wait, then SIGKILL; also ends what the
    // program started in that group after the program itself has gone.
    void Stop();
    // Waits at most `ms` for the program to end by itself; its exit code, or -signal when a
    // signal ended it; nullopt while it still runs.
    std::optional<int> WaitForExit(int ms);
    QString Output() const;
    QString Error() const { return error_; }

private:
    QProcess process_;
    QTemporaryDir logDir_;
    qint64 pid_ = 0;
    QString error_;
};

// SIGKILL to `pid` and to every process it started, found through their parent links in /proc:
// for a program started outside a Program (in the test's own process group) whose launcher
// ignores SIGTERM, as LibreOffice's does.
void KillWithDescendants(qint64 pid);

} // namespace skrivo::e2e
