#pragma once

// What the windows tell and ask the user: the titles and texts of their message boxes, their
// window captions and status lines, and the file dialogs' titles. Tests compare these byte for
// byte, blanks included. The captions of controls stay beside their places in each window's
// layout; the quick help and the data viewer keep theirs in QuickHelp.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace skrivo::texts {

// Message box titles.
inline QString ProgramTitle() {
    return QStringLiteral("Skrivo");
}
inline QString WarningTitle() {
    return QStringLiteral("Warning");
}

// "File: /path\nError: reason", the end of every message about a file that failed.
inline QString FileError(const QString& path, const QString& reason) {
    return QStringLiteral("File: %1\nError: %2").arg(path, reason);
}

// "1 record", "12 records".
inline QString RecordCount(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

// "1 record was", "12 records were".
inline QString RecordCountWere(std::int64_t count) {
    return RecordCount(count) + (count == 1 ? QStringLiteral(" was") : QStringLiteral(" were"));
}

// The main window's record number and page, each counted from 1.
inline QString RecordNumber(std::int64_t number) {
    return QStringLiteral(" %1").arg(number);
}
inline QString PageNumber(std::int64_t number) {
    return QStringLiteral("Page %1").arg(number);
}

// Window captions.
inline QString CaptureWindowCaption() {
    return QStringLiteral("Enter the number of records to copy..");
}
inline QString PasteWindowCaption() {
    return QStringLiteral("Select the first cell to paste to ...");
}
// The record and field counted from 1.
inline QString FieldEditorCaption(std::int64_t record, std::int64_t field) {
    return QStringLiteral(" Nuvik Edit - Record %1, Field %2").arg(record).arg(field);
}
// The task editor's caption for the task named `title`.
inline QString TaskEditorCaption(const QString& title) {
    return QStringLiteral(" Task - ") + title;
}
// The one caption without the leading blank: an editor that found no active task.
inline QString NoActiveTaskCaption(const QString& title) {
    return QStringLiteral("Task - ") + title;
}

// A store failure that a window refused. `failure` says what failed; the rest says what became of
// the user's work.
inline QString FieldNotSaved(const QString& failure) {
    return failure + QStringLiteral("\n\nThe text stays in the field editor: save it again, or "
                                    "copy it before you close the editor.");
}
inline QString NoRecordAdded(const QString& failure) {
    return failure + QStringLiteral("\n\nNo record was added, and the capture did not start.");
}
inline QString RecordsNotCleared(const QString& fileError) {
    return QStringLiteral("The records could not be cleared.\n\n%1\n\nThe records in Skrivo "
                          "are as they were.")
        .arg(fileError);
}
inline QString RecordNotShown(const QString& failure) {
    return failure + QStringLiteral("\n\nThe cells do not show which of its fields are filled.");
}

// Start in the capture window before the user has clicked into another program.
inline QString ClickFirstCellFirst() {
    return QStringLiteral("Skrivo does not know yet which program to copy from.\n\nClick the "
                          "first cell to copy in the other program, then click Start again.");
}

// A paste button before the user has clicked into another program.
inline QString ClickFirstTargetCellFirst() {
    return QStringLiteral("Skrivo does not know yet which program to paste to.\n\nClick the "
                          "first cell to paste to in the other program, then click the button "
                          "again.");
}

// The task editor.
inline QString OpenTaskTitle() {
    return QStringLiteral("Open");
}
inline QString SaveTaskTitle() {
    return QStringLiteral("Saving");
}
inline QString TaskFileFilter() {
    return QStringLiteral("*.tsk");
}
inline QString TaskFileExistsQuestion() {
    return QStringLiteral(" This file already exists - Overwrite ? ");
}
inline QString TaskNotOpened(const QString& fileError) {
    return QStringLiteral("The task could not be opened.\n\n") + fileError;
}
// The active task file could not be shown; the editor shows a new task in its place.
inline QString TaskNotLoaded(const QString& fileError) {
    return QStringLiteral("The active task could not be loaded; the editor starts with a new "
                          "task.\n\n") +
           fileError;
}
// Why a task file has more task lines than the editor can make active.
inline QString TooManyTaskLines(std::int64_t lines, std::int64_t largest) {
    return QStringLiteral("it has %1 task lines, and a task has at most %2")
        .arg(lines)
        .arg(largest);
}
inline QString TaskCannotBeSavedThere(const QString& fileError) {
    return QStringLiteral("The task cannot be saved there. Please choose another file.\n\n") +
           fileError;
}
inline QString TaskNotSaved(const QString& fileError) {
    return QStringLiteral("The task could not be saved.\n\n") + fileError;
}
inline QString TaskNotMadeActive(const QString& fileError) {
    return QStringLiteral("The task could not be made the active task.\n\n") + fileError +
           QStringLiteral("\n\nClose ends Skrivo without it. Cancel goes back to the task, "
                          "which File > Save As can keep in another folder.");
}

// Closing the task editor while there is no active task and no task lines on display: the way
// out, with a quick way to a working task when a sample task is at hand.
inline QString NoTaskYetWithSample(const QString& sampleName) {
    return QStringLiteral("Skrivo needs a task before it can start.\n\nOpen starts with the "
                          "sample task %1, which Setup can change later. Close quits Skrivo. "
                          "Cancel goes back to the task.")
        .arg(sampleName);
}
inline QString NoTaskYet() {
    return QStringLiteral("Skrivo needs a task before it can start.\n\nClose quits Skrivo. "
                          "Cancel goes back to the task.");
}
// File > Quit in the task editor after the task lines were changed.
inline QString QuitWithoutTaskQuestion() {
    return QStringLiteral("Quit Skrivo? The task on display is not made the active task.");
}

// Export and import of the records.
inline QString ExportTitle() {
    return QStringLiteral("Export records");
}
inline QString ImportTitle() {
    return QStringLiteral("Import records");
}
inline QString CsvFileFilter() {
    return QStringLiteral("CSV files (*.csv);;All files (*)");
}
inline QString RecordsKeptIn(const QString& keptPath) {
    return QStringLiteral("They are kept in\n%1\nuntil they are restored.").arg(keptPath);
}
// "Row 3, column 2 (line 5 of the file)": where a spreadsheet shows the fault, and where a text
// editor does when a quoted line break makes the two differ (`line` 0: not known).
inline QString CsvPlace(std::size_t row, std::size_t column, std::size_t line) {
    QString where = QStringLiteral("Row %1, column %2").arg(row).arg(column);
    if (line != 0 && line != row) {
        where += QStringLiteral(" (line %1 of the file)").arg(line);
    }
    return where;
}
inline QString CsvFault(const QString& place, const QString& reason) {
    return place + QStringLiteral(": ") + reason + QStringLiteral(".");
}
inline QString NoExportIntoDataFolder(const QString& folder) {
    return QStringLiteral("Skrivo keeps its records and its task in\n%1\nso it does not export "
                          "into that folder. Please choose another one.")
        .arg(folder);
}
inline QString ReplaceFileQuestion(const QString& path) {
    return QStringLiteral("%1\nalready exists. Do you want to replace it?").arg(path);
}
inline QString FieldNotUtf8(std::int64_t field, std::int64_t record) {
    return QStringLiteral("The records cannot be exported: field %1 of record %2 holds "
                          "text that is not UTF-8, which a CSV file cannot carry.\n\n"
                          "Correct that field in the field editor and export again.")
        .arg(field)
        .arg(record);
}
inline QString RecordsNotExported(const QString& path, const QString& fileError) {
    return QStringLiteral("The records could not be exported to\n%1\n\n%2\n\nNothing was "
                          "written; a file that was there before is unchanged.")
        .arg(path, fileError);
}
inline QString RecordsExported(std::int64_t count, const QString& path) {
    return QStringLiteral("%1 exported to\n%2").arg(RecordCountWere(count), path);
}
inline QString FileNotImported(const QString& path, const QString& why) {
    return QStringLiteral("%1\ncannot be imported.\n\n%2\n\nNothing was imported; the records "
                          "in Skrivo are as they were.")
        .arg(path, why);
}
inline QString ImportFileTooLarge(qint64 mebibytes, qint64 largestMebibytes) {
    return QStringLiteral("The file is %1 MiB long; Skrivo imports at most %2 MiB.")
        .arg(mebibytes)
        .arg(largestMebibytes);
}
inline QString ImportFileHasNoRows() {
    return QStringLiteral("The file holds no rows.");
}
inline QString ImportFileHasOnlyNames() {
    return QStringLiteral("The file holds no rows after its column names.");
}
inline QString FirstRowNamesQuestion(const QString& path, const QString& quotedRow) {
    return QStringLiteral("Is the first row of\n%1\na row of column names?\n\n%2\n\nYes leaves "
                          "it out; No imports it as the first record.")
        .arg(path, quotedRow);
}
inline QString ImportReplacesQuestion(std::int64_t storeCount, std::int64_t fileCount,
                                      const QString& path, const QString& recordsKeptIn) {
    return QStringLiteral("Importing replaces the %1 in Skrivo by the %2 of\n%3\n\nThe "
                          "records replaced are kept, as Clear keeps them. %4\n\nImport?")
        .arg(RecordCount(storeCount), RecordCount(fileCount), path, recordsKeptIn);
}
inline QString RecordsNotImported(const QString& fileError) {
    return QStringLiteral("The records could not be imported.\n\n%1\n\nThe records in Skrivo "
                          "are as they were.")
        .arg(fileError);
}
inline QString RecordsImported(std::int64_t count, const QString& path) {
    return QStringLiteral("%1 imported from\n%2").arg(RecordCountWere(count), path);
}

} // namespace skrivo::texts
