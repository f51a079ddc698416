#pragma once

// A working folder of its own, and the active task file in it as the task editor leaves it: the
// text scrambled byte by byte.

#include "store/DataFolders.h"
#include "store/RecordStore.h"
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

// The active task written, loaded and given a store of one blank record of its shape, as the
// program has them once it has started. False (with the test failed) when the task does not load.
inline bool StartWithTask(const DataFolders& folders, const std::string& plain, ActiveTask& task,
                          RecordStore& store) {
    WriteActiveTask(folders, plain);
    if (LoadActiveTask(folders, task) != TaskLoad::Loaded) {
        QTest::qFail("the active task did not load", __FILE__, __LINE__);
        return false;
    }
    store.SetShape(task.FieldLength, task.FieldCount);
    store.Reset(task.FileBytes);
    return true;
}

} // namespace skrivo::testing
