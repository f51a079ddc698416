#include "Input.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace skrivo::e2e {

std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    // Read while it runs: a large clipboard would otherwise fill the pipe and stall the tool.
    QByteArray output;
    QDeadlineTimer deadline(timeout);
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

bool Xdotool(const QStringList& arguments) {
    return RunTool(QStringLiteral("xdotool"), arguments).has_value();
}

bool PressKeys(const QStringList& keys, int gapMs) {
    if (keys.isEmpty())
        return true;
    return Xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(gapMs)} +
        keys);
}

bool PressKey(const QString& key, int count, int gapMs) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << key;
    return PressKeys(keys, gapMs);
}

bool TypeText(const QString& text) {
    return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                    QString::number(DefaultKeyGapMs), QStringLiteral("--"), text});
}

bool ClickAt(WindowId window, int x, int y) {
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool ClickOnTop(WindowId window, int x, int y, std::chrono::milliseconds timeout) {
    // A raise goes through the window manager and lands some time after xdotool returns.
    QDeadlineTimer deadline(timeout);
    while (!Observer().IsOnTopAt(window, x, y)) {
        if (deadline.hasExpired() ||
            !Xdotool({QStringLiteral("windowraise"), QString::number(window)}))
            return false;
        QThread::msleep(50);
    }
    return ClickAt(window, x, y);
}

bool MovePointer(WindowId window, int x, int y) {
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y)});
}

bool MovePointerOnScreen(int x, int y) {
    return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

bool MoveWindow(WindowId window, int left, int top) {
    return Xdotool({QStringLiteral("windowmove"), QString::number(window), QString::number(left),
                    QString::number(top)});
}

bool ResizeWindow(WindowId window, int width, int height) {
    return Xdotool({QStringLiteral("windowsize"), QString::number(window), QString::number(width),
                    QString::number(height)});
}

bool MinimiseWindow(WindowId window) {
    return Xdotool(
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window)});
}

bool SetKeyboardLayout(const QString& layout) {
    return RunTool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}).has_value();
}

std::optional<QByteArray> ReadClipboard(std::chrono::milliseconds timeout, const QString& target) {
    return RunTool(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                    QStringLiteral("-t"), target},
                   timeout);
}

XObserver& Observer() {
    static XObserver observer;
    return observer;
}

} // namespace skrivo::e2e
