#pragma once

// A working folder of its own, and the active task file in it as the task editor leaves it: the
// text scrambled byte by byte.

#include "store/DataFolders.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>

namespace skrivo::testing {

// Folders whose working folder is `dir`, holding Current.tsk and Main.Dat.
inline DataFolders WorkingIn(const QTemporaryDir& dir) {
    DataFolders folders;
    folders.WorkingDir = dir.path().toStdString() + "/";
    folders.StorePath = folders.WorkingDir + "Main.Dat";
    return folders;
}

inline void WriteActiveTask(const DataFolders& folders, const std::string& plain) {
    QFile file(QString::fromStdString(ActiveTaskPath(folders)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const std::string stored = ScrambleText(plain);
    QCOMPARE(file.write(stored.data(), static_cast<qint64>(stored.size())),
             static_cast<qint64>(stored.size()));
}

} // namespace skrivo::testing
