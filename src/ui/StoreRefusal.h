#pragma once

// How a window meets a failure of the record store: the action is refused with a warning box and
// the program goes on, as the runs and the task editor refuse theirs, so that one fault is met
// the same way wherever the user runs into it.

#include "store/DataFile.h"
#include "ui/Dialogs.h"
#include "ui/UserTexts.h"

#include <QFile>
#include <QString>
#include <utility>

class QWidget;

namespace skrivo {

// "File: /path\nError: reason" for the file that failed.
inline QString StoreFileError(const DataFileError& error) {
    return texts::FileError(QFile::decodeName(QByteArray::fromStdString(error.Path())),
                            QString::fromStdString(error.Reason()));
}

// Runs `action`, a step on the store. When it throws DataFileError, the warning that
// `refusal(error)` words is shown over `parent` and false returned, so that the caller leaves its
// window as it was. Refused access is not refused here: OpenDataFile's own handler has met it
// with the program's three-line warning, which ends the program.
template <typename Action, typename Refusal>
bool RefuseStoreFailure(Dialogs& dialogs, QWidget* parent, Action&& action, Refusal&& refusal) {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const DataFileError& error) {
        if (error.AccessRefused()) {
            throw;
        }
        dialogs.Message(parent, QMessageBox::Warning, texts::ProgramTitle(),
                        std::forward<Refusal>(refusal)(error), QMessageBox::Ok);
        return false;
    }
}

} // namespace skrivo
