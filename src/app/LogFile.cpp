#include "app/LogFile.h"

#include "app/AppTexts.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <cstdio>
#include <cstring>
#include <memory>

namespace skrivo {

Q_LOGGING_CATEGORY(appLog, "skrivo.app", QtInfoMsg)

namespace {

QMutex logMutex;
std::unique_ptr<QFile> logFile;
// The kept log, its bound, and the path its older half moves to.
std::unique_ptr<QFile> keptLog;
qint64 keptLimit = KeptLogLimit;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

// Past its bound the kept log moves aside, replacing the older one; at most twice the bound stays.
void RotateKeptLogIfFull() {
    if (!keptLog || keptLog->size() < keptLimit) {
        return;
    }
    const QString path = keptLog->fileName();
    keptLog->close();
    QFile::remove(path + ".1");
    QFile::rename(path, path + ".1");
    if (!keptLog->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        keptLog.reset();
    }
}

const char* TypeName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void WriteToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&logMutex);
        const bool kept = keptLog && type != QtDebugMsg;
        if (logFile || kept) {
            const QByteArray line =
                QStringLiteral("%1 %2 %3: %4\n")
                    .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                         QLatin1String(context.category ? context.category : "default"),
                         QLatin1String(TypeName(type)), message)
                    .toUtf8();
            // Flushed at once: a log is wanted most when the program ends badly.
            if (logFile) {
                logFile->write(line);
                logFile->flush();
            }
            if (kept) {
                keptLog->write(line);
                keptLog->flush();
                RotateKeptLogIfFull();
            }
        }
    }
    // Warnings still reach standard error as before; the debug lines only the file.
    if (type != QtDebugMsg && type != QtInfoMsg && previousHandler) {
        previousHandler(type, context, message);
    }
}

// One handler serves both logs; the one it replaced keeps the warnings.
void InstallHandlerOnce() {
    if (!handlerInstalled) {
        previousHandler = qInstallMessageHandler(WriteToLog);
        handlerInstalled = true;
    }
}

} // namespace

std::optional<QString> TakeLogOption(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") != 0) {
            continue;
        }
        const int taken = i + 1 < argc ? 2 : 1;
        QString path = taken == 2 ? QFile::decodeName(argv[i + 1]) : QString();
        for (int j = i; j + taken <= argc; ++j) {
            argv[j] = argv[j + taken];
        }
        argc -= taken;
        return path;
    }
    return std::nullopt;
}

bool StartLogFile(const QString& path, QString& error) {
    auto file = std::make_unique<QFile>(path);
    if (path.isEmpty() || !file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error = path.isEmpty() ? texts::LogNeedsFileName()
                               : QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    {
        QMutexLocker lock(&logMutex);
        logFile = std::move(file);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("skrivo.*.debug=true"));
    InstallHandlerOnce();
    return true;
}

bool StartKeptLog(const QString& folder, qint64 limit) {
    auto file = std::make_unique<QFile>(folder + QLatin1String(KeptLogName));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return false;
    }
    {
        QMutexLocker lock(&logMutex);
        keptLog = std::move(file);
        keptLimit = limit;
        RotateKeptLogIfFull();
    }
    InstallHandlerOnce();
    return true;
}

void StopKeptLog() {
    QMutexLocker lock(&logMutex);
    keptLog.reset();
}

} // namespace skrivo
