#pragma once

// Another X client run to its end while the Qt event loop runs, so that a clipboard this test
// process owns is served meanwhile, the way the program serves it.

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

struct ClientRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

inline ClientRun RunClient(const QString& program, const QStringList& arguments,
                           int timeoutMs = 20000) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    ClientRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    return run;
}

// The CLIPBOARD as `target`, read by xclip.
inline ClientRun XclipOut(const QString& target) {
    return RunClient("xclip", {"-selection", "clipboard", "-o", "-t", target});
}
