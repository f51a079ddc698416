// The windows' messages, byte for byte: most of them appear only on failures that the window tests
// do not all provoke, so a changed blank or line break would otherwise go unseen.

#include "ui/UserTexts.h"

#include <QTest>

using namespace skrivo;

class UserTextsTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreAsTheUserKnowsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one record") << texts::RecordCount(1) << "1 record";
        QTest::newRow("no records") << texts::RecordCount(0) << "0 records";
        QTest::newRow("records were") << texts::RecordCountWere(2) << "2 records were";
        QTest::newRow("record number") << texts::RecordNumber(12) << " 12";
        QTest::newRow("field editor caption")
            << texts::FieldEditorCaption(3, 7) << " Nuvik Edit - Record 3, Field 7";
        QTest::newRow("task editor caption")
            << texts::TaskEditorCaption("a.tsk") << " Task - a.tsk";
        QTest::newRow("no active task caption")
            << texts::NoActiveTaskCaption("Untitled") << "Task - Untitled";
        QTest::newRow("task not opened")
            << texts::TaskNotOpened(texts::FileError("/t/a.tsk", "Permission denied"))
            << "The task could not be opened.\n\nFile: /t/a.tsk\nError: Permission denied";
        QTest::newRow("task cannot be saved there")
            << texts::TaskCannotBeSavedThere("E")
            << "The task cannot be saved there. Please choose another file.\n\nE";
        QTest::newRow("task not saved")
            << texts::TaskNotSaved("E") << "The task could not be saved.\n\nE";
        QTest::newRow("task not made active")
            << texts::TaskNotMadeActive("E")
            << "The task could not be made the active task.\n\nE\n\nClose ends Skrivo without it. "
               "Cancel goes back to the task, which File > Save As can keep in another folder.";
        QTest::newRow("csv place, line as row") << texts::CsvPlace(3, 2, 3) << "Row 3, column 2";
        QTest::newRow("csv place, line unknown") << texts::CsvPlace(3, 2, 0) << "Row 3, column 2";
        QTest::newRow("csv place, line apart")
            << texts::CsvPlace(3, 2, 5) << "Row 3, column 2 (line 5 of the file)";
        QTest::newRow("field not utf-8")
            << texts::FieldNotUtf8(4, 9)
            << "The records cannot be exported: field 4 of record 9 holds text that is not UTF-8, "
               "which a CSV file cannot carry.\n\nCorrect that field in the field editor and "
               "export again.";
        QTest::newRow("file too large")
            << texts::ImportFileTooLarge(600, 512)
            << "The file is 600 MiB long; Skrivo imports at most 512 MiB.";
        QTest::newRow("first row names")
            << texts::FirstRowNamesQuestion("/d/r.csv", "a, b")
            << "Is the first row of\n/d/r.csv\na row of column names?\n\na, b\n\nYes leaves it "
               "out; No imports it as the first record.";
        QTest::newRow("import replaces")
            << texts::ImportReplacesQuestion(1, 3, "/d/r.csv", texts::RecordsKeptIn("/k/P.Dat"))
            << "Importing replaces the 1 record in Skrivo by the 3 records of\n/d/r.csv\n\nThe "
               "records replaced are kept, as Clear keeps them. They are kept in\n/k/P.Dat\nuntil "
               "they are restored.\n\nImport?";
        QTest::newRow("records not imported")
            << texts::RecordsNotImported("E")
            << "The records could not be imported.\n\nE\n\nThe records in Skrivo are as they were.";
        // A path holding "%1" must come out as it is, not as another argument.
        QTest::newRow("path with a placeholder")
            << texts::RecordsImported(1, "/d/%1.csv") << "1 record was imported from\n/d/%1.csv";
    }
    void textsAreAsTheUserKnowsThem() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_APPLESS_MAIN(UserTextsTest)
#include "UserTextsTest.moc"
