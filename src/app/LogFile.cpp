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

namespace {

QMutex logMutex;
std::unique_ptr<QFile> logFile;
QtMessageHandler previousHandler = nullptr;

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
        if (logFile) {
            const QByteArray line =
                QStringLiteral("%1 %2 %3: %4\n")
                    .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                         QLatin1String(context.category ? context.category : "default"),
                         QLatin1String(TypeName(type)), message)
                    .toUtf8();
            logFile->write(line);
            // Flushed at once: the log is wanted most when the program ends badly.
            logFile->flush();
        }
    }
    // Warnings still reach standard error as before; the debug lines only the file.
    if (type != QtDebugMsg && type != QtInfoMsg && previousHandler) {
        previousHandler(type, context, message);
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
    previousHandler = qInstallMessageHandler(WriteToLog);
    return true;
}

} // namespace skrivo
