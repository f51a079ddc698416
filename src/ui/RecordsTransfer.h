#pragma once

// "Export records…" and "Import records…" of the main window: the store's records to a CSV file
// and back, with the file dialogs, the questions and every outcome told to the user. Import
// replaces the records of the store (the old ones are kept as Clear keeps them), so that the
// store holds exactly the rows of the file: what "Paste all Records" then types is the file.

#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"

#include <QString>

class QWidget;

namespace skrivo {

class Dialogs;

class RecordsTransfer {
public:
    explicit RecordsTransfer(Dialogs& dialogs);

    // Asks for a file and writes every record of `store` to it, with a header row of the field
    // captions of `task`.
    void Export(QWidget* parent, const RecordStore& store, const ActiveTask& task);

    // Asks for a CSV file and, once every row of it fits the records of `task`, replaces the
    // store's records by its rows. True when the store holds new records.
    bool Import(QWidget* parent, RecordStore& store, const ActiveTask& task);

private:
    void Tell(QWidget* parent, bool problem, const QString& text);
    // The file dialog's start: the folder of the last file chosen (the home folder at first),
    // with `name` as the suggested file.
    QString StartIn(const QString& name) const;

    Dialogs& dialogs_;
    QString folder_;
};

} // namespace skrivo
