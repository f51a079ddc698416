// Records that survive a restart, a crash, the task editor and Clear: each of them keeps the store
// aside before it empties it, and the program offers the records back.

#include "WindowTestFixture.h"
#include "app/Program.h"
#include "store/RecordStore.h"
#include "ui/MainWindow.h"
#include "ui/TaskEditor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace skrivo;
using namespace skrivo::testing;

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr QMessageBox::StandardButton Yes = QMessageBox::Yes;
constexpr QMessageBox::StandardButton No = QMessageBox::No;
const std::string Missing = "<missing>";

// Three fields of 100 characters: records of 300 bytes.
constexpr int FieldLength = 100;
constexpr int RecordLength = 3 * FieldLength;
const std::string TaskText = "Untitled\r\n100\r\n1:1\r\n2:2\r\n3:3";

std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// `count` records whose first field names the record: "r1", "r2", ...
std::string Records(int count) {
    std::string bytes;
    for (int r = 1; r <= count; ++r) {
        const std::string name = "r" + std::to_string(r);
        bytes += name + Blanks(RecordLength - name.size());
    }
    return bytes;
}

QString Question(int count) {
    return QStringLiteral("The last %1 records were kept. Restore them?").arg(count);
}

} // namespace

class KeptRecordsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> f_;

    QString Store() const { return f_->Working() + "Main.Dat"; }
    QString Kept() const { return f_->Working() + "Previous.Dat"; }
    QString KeptTask() const { return f_->Working() + "Previous.tsk"; }
    MainWindow* Main() const { return f_->program->GetMainWindow(); }

    // A working folder with the three-field task and, unless Missing, a store of `stored`.
    void Prepare(const std::string& stored) {
        QDir().mkpath(f_->Working());
        WriteTask(f_->Working() + "Current.tsk", TaskText);
        if (stored != Missing) {
            WriteBytes(Store(), stored);
        }
    }

    void Start() {
        Program& program = f_->MakeProgram();
        QVERIFY(program.Main());
        QVERIFY(Main() && Main()->isVisible());
    }

    // Records captured into the store of the running program, as a capture run leaves them.
    void Capture(int count) {
        for (int r = 0; r < count; ++r) {
            if (r > 0) {
                f_->program->Store().AppendBlankRecord();
            }
            f_->program->Store().WriteField(r, 0, "r" + std::to_string(r + 1));
        }
        f_->program->Store().MarkFilled();
    }

    void Click(const char* name) {
        QTest::mouseClick(Main()->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    TaskEditor* OpenSetup() {
        Click("TasksBtn");
        return f_->program->GetTaskEditor();
    }

    void CloseEditor() {
        QTest::mouseClick(f_->program->GetTaskEditor()->findChild<QPushButton*>("OKBtn"),
                          Qt::LeftButton);
        FlushDeletes();
    }

    QStringList Shown() const {
        QStringList texts;
        for (const ScriptedDialogs::Shown& shown : f_->dialogs.messages) {
            texts << shown.text;
        }
        return texts;
    }

    void CheckRestored(int count) {
        QCOMPARE(ReadBytes(Store()), Records(count));
        QCOMPARE(f_->program->Store().RecordCount(), count);
        QCOMPARE(f_->program->Store().CurrentRecord(), 0);
        QVERIFY(f_->program->Store().Filled());
        QCOMPARE(Main()->findChild<QLabel*>("ShowNumber")->text(), QStringLiteral(" 1"));
        // The record shown is the restored one: its first field holds data.
        const QImage cell = Main()->findChild<QLabel*>("FName(0)")->grab().toImage();
        QCOMPARE(cell.pixelColor(cell.width() - 4, cell.height() / 2), QColor(192, 255, 192));
        QCOMPARE(ReadBytes(Kept()), Missing);
        QCOMPARE(ReadBytes(KeptTask()), Missing);
    }

private slots:
    void init() { f_ = std::make_unique<ProgramFixture>(); }

    void cleanup() {
        f_->program.reset();
        FlushDeletes();
    }

    // What kill -9 or a full disk leaves: 177 records and part of a blank one being added.
    void startOffersWhatTheLastRunLeft_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void startOffersWhatTheLastRunLeft() {
        QFETCH(bool, restore);
        const std::string left = Records(177) + Blanks(148);
        QCOMPARE(left.size(), std::size_t{53'248});
        Prepare(left);
        f_->dialogs.answers = {restore ? Yes : No};
        Start();

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& asked = f_->dialogs.messages.front();
        QCOMPARE(asked.text, Question(177));
        QCOMPARE(asked.title, QStringLiteral("Skrivo"));
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.buttons, QMessageBox::StandardButtons(Yes | No));
        if (restore) {
            CheckRestored(177);
            return;
        }
        QCOMPARE(ReadBytes(Store()), Blanks(RecordLength));
        QCOMPARE(f_->program->Store().RecordCount(), 1);
        QCOMPARE(ReadBytes(Kept()), left);
        QCOMPARE(ReadBytes(KeptTask()), ReadBytes(f_->Working() + "Current.tsk"));

        // Declined records are not asked about again, and a blank store does not replace them.
        OpenSetup();
        CloseEditor();
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QCOMPARE(ReadBytes(Kept()), left);
    }

    void blankStoreIsNotKept() {
        Prepare(Blanks(3 * RecordLength));
        WriteBytes(Kept(), "older records");
        Start();

        QVERIFY(f_->dialogs.messages.empty());
        QCOMPARE(ReadBytes(Kept()), std::string("older records"));
        QCOMPARE(ReadBytes(Store()), Blanks(RecordLength));
    }

    // Setup closed without a change, also after the task was saved (which empties the store at
    // once): the records are offered back in the fresh main window.
    void setupOffersTheRecordsBack_data() {
        QTest::addColumn<bool>("saveFirst");
        QTest::newRow("closed unchanged") << false;
        QTest::newRow("saved, then closed") << true;
    }

    void setupOffersTheRecordsBack() {
        QFETCH(bool, saveFirst);
        Prepare(Missing);
        Start();
        Capture(2);
        TaskEditor* editor = OpenSetup();
        if (saveFirst) {
            f_->dialogs.files = {f_->DataDir() + "Tasks/kept.tsk"};
            editor->findChild<QAction*>("MSave")->trigger();
            QCOMPARE(ReadBytes(Store()), Missing);
            QCOMPARE(ReadBytes(Kept()), Records(2));
        }
        f_->dialogs.answers = {Yes};
        CloseEditor();

        QCOMPARE(Shown(), QStringList{Question(2)});
        QVERIFY(Main()->isVisible());
        CheckRestored(2);
    }

    // Records of another shape cannot go into the new task; their kept task, opened in Setup,
    // brings them back.
    void anotherShapeExplainsHowToGetThemBack() {
        Prepare(Missing);
        Start();
        Capture(2);
        OpenSetup();
        f_->dialogs.answers = {Yes};
        TaskEditor* editor = f_->program->GetTaskEditor();
        editor->findChild<QPlainTextEdit*>("T2")->setPlainText("1:1\n2:2");
        CloseEditor();

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{2});
        QCOMPARE(f_->dialogs.messages[0].text, Question(2));
        const ScriptedDialogs::Shown& refused = f_->dialogs.messages[1];
        QCOMPARE(refused.icon, QMessageBox::Warning);
        QVERIFY2(refused.text.startsWith("The kept records have 3 fields of 100 characters, but "
                                         "the active task has 2 fields of 100 characters"),
                 qPrintable(refused.text));
        QVERIFY(refused.text.contains(Kept()));
        QVERIFY(refused.text.contains(KeptTask()));
        QCOMPARE(ReadBytes(Store()), Blanks(2 * FieldLength));
        QCOMPARE(ReadBytes(Kept()), Records(2));

        editor = OpenSetup();
        f_->dialogs.files = {KeptTask()};
        editor->findChild<QAction*>("MOpen")->trigger();
        f_->dialogs.answers = {Yes};
        CloseEditor();
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{3});
        QCOMPARE(f_->dialogs.messages[2].text, Question(2));
        QCOMPARE(f_->program->Task().FieldCount, 3);
        CheckRestored(2);
    }

    // The program ended while the task editor was open, after it had emptied the store.
    void endedWithTheEditorOpenOffersAtTheNextStart() {
        Prepare(Missing);
        Start();
        Capture(3);
        TaskEditor* editor = OpenSetup();
        f_->dialogs.files = {f_->DataDir() + "Tasks/kept.tsk"};
        editor->findChild<QAction*>("MSave")->trigger();
        f_->program.reset();
        FlushDeletes();
        QCOMPARE(ReadBytes(Store()), Missing);

        f_->dialogs.answers = {Yes};
        Start();
        QCOMPARE(Shown(), QStringList{Question(3)});
        CheckRestored(3);
    }

    void clearOffersTheRecordsBack_data() {
        QTest::addColumn<int>("captured");
        QTest::addColumn<bool>("restore");
        QTest::newRow("Yes") << 25 << true;
        QTest::newRow("No") << 25 << false;
        QTest::newRow("nothing to keep") << 0 << false;
    }

    void clearOffersTheRecordsBack() {
        QFETCH(int, captured);
        QFETCH(bool, restore);
        Prepare(Missing);
        Start();
        Capture(captured);
        f_->dialogs.answers = {restore ? Yes : No};
        Click("ClearBtn");

        if (captured == 0) {
            QVERIFY(f_->dialogs.messages.empty());
            QCOMPARE(ReadBytes(Kept()), Missing);
            return;
        }
        QCOMPARE(Shown(), QStringList{Question(captured)});
        if (restore) {
            CheckRestored(captured);
            return;
        }
        QCOMPARE(ReadBytes(Store()), Blanks(RecordLength));
        QCOMPARE(ReadBytes(Kept()), Records(captured));
        QCOMPARE(f_->program->Store().RecordCount(), 1);
    }

    // The advice of the refusal, followed after new records were captured in the other task:
    // the new records are kept beside the old ones, and the old ones come back.
    void theAdviceWorksAfterNewCaptures() {
        Prepare(Missing);
        Start();
        Capture(4);
        OpenSetup();
        f_->program->GetTaskEditor()->findChild<QPlainTextEdit*>("T2")->setPlainText("1:1\n2:2");
        f_->dialogs.answers = {Yes};
        CloseEditor();
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{2});
        QVERIFY(f_->dialogs.messages[1].text.contains("To restore them, open their task"));

        Capture(3);
        TaskEditor* editor = OpenSetup();
        f_->dialogs.files = {KeptTask()};
        editor->findChild<QAction*>("MOpen")->trigger();
        f_->dialogs.answers = {Yes};
        CloseEditor();

        QCOMPARE(Shown().mid(2), QStringList{Question(4)});
        CheckRestored(4);
        // The three records of the other task stay kept, with their task.
        const QString newer = f_->Working() + "Previous.2.Dat";
        QCOMPARE(ReadBytes(newer).size(), std::size_t{3 * 2 * FieldLength});
        QVERIFY(ReadBytes(newer).starts_with("r1"));
        QCOMPARE(ReadBytes(f_->Working() + "Previous.2.tsk").size() > 0, true);
    }

    // Killed while Setup shows a task of another shape that it opened: the records are offered
    // under the task they were captured with, never poured into the other one.
    void killedWithAnotherTaskOpenInSetup() {
        Prepare(Missing);
        Start();
        Capture(3);
        // Two fields of 150 characters: records of the same length, cut elsewhere.
        const QString other = f_->DataDir() + "Tasks/other.tsk";
        WriteTask(other, "other.tsk\r\n150\r\n1:1\r\n2:2");
        TaskEditor* editor = OpenSetup();
        f_->dialogs.files = {other};
        editor->findChild<QAction*>("MOpen")->trigger();
        f_->program.reset();
        FlushDeletes();

        f_->dialogs.answers = {Yes};
        Start();
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{2});
        QCOMPARE(f_->dialogs.messages[0].text, Question(3));
        QVERIFY2(f_->dialogs.messages[1].text.startsWith(
                     "The kept records have 3 fields of 100 characters, but the active task has "
                     "2 fields of 150 characters"),
                 qPrintable(f_->dialogs.messages[1].text));
        QCOMPARE(ReadBytes(Kept()), Records(3));
        QCOMPARE(ReadBytes(Store()), Blanks(RecordLength));
    }

    // Records after a kill mid-capture: the blank record added for the next row is no record.
    void theBlankRecordOfAnInterruptedCaptureIsNotCounted() {
        Prepare(Records(143) + Blanks(RecordLength));
        f_->dialogs.answers = {Yes};
        Start();
        QCOMPARE(Shown(), QStringList{Question(143)});
        CheckRestored(143);
    }

    // Kept records without their task are named, not passed over in silence.
    void keptRecordsWithoutTheirTaskAreNamed() {
        Prepare(Missing);
        WriteBytes(Kept(), Records(2));
        Start();
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& told = f_->dialogs.messages.front();
        QCOMPARE(told.icon, QMessageBox::Warning);
        QVERIFY2(told.text.startsWith("The kept records cannot be restored: the task they were "
                                      "captured with was not kept with them."),
                 qPrintable(told.text));
        QVERIFY(told.text.contains(Kept()));
        QCOMPARE(ReadBytes(Kept()), Records(2));
    }
};

QTEST_MAIN(KeptRecordsTest)
#include "KeptRecordsTest.moc"
