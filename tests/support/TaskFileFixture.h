#pragma once

// The active task file as the task editor leaves it: the text scrambled byte by byte, in the
// working folder of `state`.

#include "store/AppState.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"

#include <QFile>
#include <QTest>
#include <string>

namespace skrivo::testing {

inline void WriteActiveTask(const AppState& state, const std::string& plain) {
    QFile file(QString::fromStdString(ActiveTaskPath(state)));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const std::string stored = ScrambleText(plain);
    QCOMPARE(file.write(stored.data(), static_cast<qint64>(stored.size())),
             static_cast<qint64>(stored.size()));
}

} // namespace skrivo::testing
