// The runs' messages that the run tests do not provoke, byte for byte, so that a changed blank or
// line break does not go unseen.

#include "runs/RunTexts.h"

#include <QTest>
#include <string>

using namespace skrivo;

class RunTextsTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreAsTheUserKnowsThem_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("copy timed out")
            << runtexts::CopyTimedOut(10)
            << std::string("The window copied from gave no copy of the cell within 10 s. A menu or "
                           "a dialog may be open in it; close it and capture the rest.");
        QTest::newRow("task without lines")
            << runtexts::TaskWithoutLines("/w/Current.tsk")
            << std::string(
                   "The active task /w/Current.tsk cannot be used: it has no task lines, or "
                   "a task line without a colon.\n\nOpen Setup and save the task again.");
        QTest::newRow("task lines changed")
            << runtexts::TaskLinesChanged("/w/Current.tsk", 3, 2)
            << std::string("The active task /w/Current.tsk has 3 task lines, but the records were "
                           "set up for 2 fields: it has changed since.\n\nOpen Setup and close it "
                           "to load the task again.");
        QTest::newRow("keys not sent")
            << runtexts::KeysNotSent("r") << std::string("The keys could not be sent: r");
        QTest::newRow("clipboard not prepared")
            << runtexts::ClipboardNotPrepared("r")
            << std::string("The clipboard could not be prepared for the copy: r");
        QTest::newRow("copied text unreadable")
            << std::string(runtexts::CopiedTextUnreadable)
            << std::string("The copied text could not be read from the clipboard.");
        QTest::newRow("part row left blank")
            << runtexts::PartRowLeftBlank(runtexts::RecordName(7))
            << std::string("Record 7, copied only in part, was left blank.");
        QTest::newRow("one whole record")
            << runtexts::StoreHoldsWholeRecords(1)
            << std::string("Everything copied before that point is kept: the store holds 1 whole "
                           "record.");
    }
    void textsAreAsTheUserKnowsThem() {
        QFETCH(std::string, text);
        QFETCH(std::string, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_APPLESS_MAIN(RunTextsTest)
#include "RunTextsTest.moc"
