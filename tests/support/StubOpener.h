#pragma once

// A stand-in for `xdg-open`, put first in PATH: it opens nothing and records the argument vector
// of every call, so that a test sees exactly what a real opener would have been given.

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>
#include <chrono>

namespace skrivo::testing {

// Writes `binFolder`/xdg-open. Each call records "$#" and every argument, each ended by a NUL
// byte, into a file of its own in `recordFolder`, written elsewhere first and then moved in, so
// that a record is never seen half written.
inline bool InstallStubOpener(const QString& binFolder, const QString& recordFolder) {
    const QByteArray records = QFile::encodeName(recordFolder);
    const QByteArray script =
        "#!/bin/sh\n"
        "part=$(mktemp '" +
        records +
        "/part.XXXXXX') || exit 1\n"
        "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$part\"\n"
        "mv \"$part\" '" +
        records + "/opened-'$$\n";
    QFile file(binFolder + "/xdg-open");
    return QDir().mkpath(binFolder) && QDir().mkpath(recordFolder) &&
           file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(script) == script.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The argument vectors of every call so far.
inline QList<QByteArrayList> OpenerCalls(const QString& recordFolder) {
    QList<QByteArrayList> calls;
    const QDir records(recordFolder);
    for (const QString& name : records.entryList({"opened-*"}, QDir::Files, QDir::Name)) {
        QFile file(records.filePath(name));
        QByteArrayList fields =
            file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QByteArrayList{};
        if (!fields.isEmpty()) {
            fields.removeLast(); // what follows the last NUL
        }
        const int count = fields.isEmpty() ? -1 : fields.takeFirst().toInt();
        calls.append(count == fields.size() ? fields : QByteArrayList{"<malformed record>"});
    }
    return calls;
}

// Waits, bounded, for the first call; all calls by then.
inline QList<QByteArrayList> WaitForOpenerCalls(const QString& recordFolder,
                                                std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (OpenerCalls(recordFolder).isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    return OpenerCalls(recordFolder);
}

} // namespace skrivo::testing
