#include "Input.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace skrivo::e2e {

namespace {
// xdotool and xclip finish in milliseconds; this only bounds a hung one.
constexpr int ToolTimeoutMs = 30000;

std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  int timeoutMs = ToolTimeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    QByteArray output;
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
        output += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}
} // namespace

bool PressKeys(const QStringList& keys, int gapMs) {
    if (keys.isEmpty())
        return true;
    return RunTool(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                               QString::number(gapMs)} +
                       keys)
        .has_value();
}

bool PressKey(const QString& key, int count, int gapMs) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << key;
    return PressKeys(keys, gapMs);
}

bool TypeText(const QString& text) {
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("type"), QStringLiteral("--delay"),
                    QString::number(DefaultKeyGapMs), QStringLiteral("--"), text})
        .has_value();
}

bool ClickAt(WindowId window, int x, int y) {
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y),
                    QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool ClickOnTop(WindowId window, int x, int y, std::chrono::milliseconds timeout) {
    // A raise goes through the window manager and lands some time after xdotool returns.
    QDeadlineTimer deadline(timeout);
    while (!Observer().IsOnTopAt(window, x, y)) {
        if (deadline.hasExpired() ||
            !RunTool(QStringLiteral("xdotool"),
                     {QStringLiteral("windowraise"), QString::number(window)}))
            return false;
        QThread::msleep(50);
    }
    return ClickAt(window, x, y);
}

std::optional<QByteArray> ReadClipboard(std::chrono::milliseconds timeout, const QString& target) {
    return RunTool(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                    QStringLiteral("-t"), target},
                   static_cast<int>(timeout.count()));
}

XObserver& Observer() {
    static XObserver observer;
    return observer;
}

} // namespace skrivo::e2e
