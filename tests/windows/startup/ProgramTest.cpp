// The start-up sequence over the simulated desktop: the first start without a task, closing the
// task editor into the main window, the restart cycle, and the single-instance rule.

#include "startup/Program.h"

#include "WindowTestFixture.h"
#include "mainwindow/Edit.h"
#include "tasks/TasksForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace skrivo;
using namespace skrivo::testing;
using platform::sim::SimCall;
using platform::sim::SimDesktop;
using platform::sim::SimWindow;

namespace {

int CountTopLevel(const char* className) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className)) {
            ++count;
        }
    }
    return count;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> f_;

    QString DataDir() const { return f_->DataDir(); }
    QString Working() const { return f_->Working(); }

    void MakeWorking() { QDir().mkpath(Working()); }

    // A window of another copy of the program, not shown and without the focus.
    WindowId AddHiddenWindow(const std::string& title) {
        SimWindow& window = f_->desktop.AddWindow(title, 0, false);
        window.SetVisible(false);
        return window.Id();
    }

    // The window the program last asked to show or bring to the front, known to the desktop
    // or not.
    WindowId LastActivated() const {
        WindowId last = 0;
        for (const SimCall& call : f_->desktop.Calls()) {
            if (call.kind == SimCall::Kind::ShowAndActivate ||
                call.kind == SimCall::Kind::BringToFront) {
                last = call.window;
            }
        }
        return last;
    }

    Program& Start() {
        Program& program = f_->MakeProgram();
        [&] { QVERIFY(program.Main()); }();
        return program;
    }

    // Types a task into the open editor and presses OK.
    void CloseEditorWith(const QString& t1, const QString& t2) {
        TasksForm* editor = f_->program->TaskEditor();
        QVERIFY(editor);
        editor->findChild<QLineEdit*>("T1")->setText(t1);
        editor->findChild<QPlainTextEdit*>("T2")->setPlainText(t2);
        QTest::mouseClick(editor->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        FlushDeletes();
    }

private slots:
    void init() { f_ = std::make_unique<ProgramFixture>(); }

    void cleanup() {
        f_->program.reset();
        FlushDeletes();
        QCOMPARE(CountTopLevel("skrivo::Edit"), 0);
        QCOMPARE(CountTopLevel("skrivo::TasksForm"), 0);
    }

    void firstStartOpensTheTaskEditor() {
        MakeWorking();
        WriteBytes(Working() + "Main.Dat", "kept records");
        Program& program = Start();

        TasksForm* editor = program.TaskEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowTitle(), QString("Task - Untitled"));
        QCOMPARE(editor->findChild<QLineEdit*>("T1")->text(), QString("500"));
        QCOMPARE(editor->findChild<QPlainTextEdit*>("T2")->toPlainText(), QString());
        QVERIFY(program.MainWindow() && !program.MainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("kept records"));
        QVERIFY(QFileInfo(DataDir() + "Tasks").isDir());
        QCOMPARE(f_->state.AppTitle, std::string(" Skrivo v1.01"));
        QCOMPARE(f_->state.AppDir, std::string("/opt/skrivo/"));
        QCOMPARE(f_->state.StorePath, (Working() + "Main.Dat").toStdString());
        QCOMPARE(f_->state.NoTask, std::int16_t{1});
        QVERIFY(f_->state.CaptionHeight > 0);
        QCOMPARE(CallCount(f_->desktop, SimCall::Kind::PlaceMarker), 1);
        // Whatever the user had copied before the start stays, not only its text.
        QCOMPARE(f_->desktop.CallsOf(SimCall::Kind::PlaceMarker).front().keep,
                 platform::Clipboard::Keep::AllFormats);
    }

    void closingAnEmptyTaskShowsTheFirstProblem() {
        Program& program = Start();
        QVERIFY(!program.TaskEditor()->close());

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages.front();
        QCOMPARE(shown.text, QString(" No colon in line 1 "));
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(program.TaskEditor()->isVisible());
        QVERIFY(!QFileInfo::exists(Working() + "Current.tsk"));
    }

    void closingAValidTaskShowsTheMainWindow_data() {
        QTest::addColumn<QString>("t1");
        QTest::addColumn<std::string>("line2");
        QTest::newRow("as typed") << "12" << std::string("12");
        QTest::newRow("single digit raised") << "9" << std::string("100");
        QTest::newRow("ten kept") << "10" << std::string("10");
    }

    void closingAValidTaskShowsTheMainWindow() {
        QFETCH(QString, t1);
        QFETCH(std::string, line2);
        Start();
        CloseEditorWith(t1, "1:4\n2:3\n");

        QCOMPARE(ReadTask(Working() + "Current.tsk"),
                 "Untitled\r\n" + line2 + "\r\n1:4\r\n2:3\r\n");
        const int fieldLength = std::stoi(line2);
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string(2 * fieldLength, ' '));
        QVERIFY(!f_->program->TaskEditor());
        QVERIFY(f_->program->MainWindow() && f_->program->MainWindow()->isVisible());
        QCOMPARE(CountTopLevel("skrivo::Edit"), 1);
        QCOMPARE(CountTopLevel("skrivo::TasksForm"), 0);
        QCOMPARE(f_->state.NoTask, std::int16_t{0});
        QCOMPARE(f_->state.RecordLength, std::int64_t{2} * fieldLength);
        QCOMPARE(f_->state.HoverCell, std::int16_t{-1});
    }

    void startWithATaskRecreatesTheStore() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n20\r\n1:2\r\n2:1\r\n3:3");
        WriteBytes(Working() + "Main.Dat", std::string(200, 'x'));
        Program& program = Start();

        QVERIFY(!program.TaskEditor());
        QVERIFY(program.MainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string(60, ' '));
        QCOMPARE(f_->state.RecordCount, 1);
        QCOMPARE(f_->state.FieldCount, 3);
    }

    void restartCycleLeavesOneFreshMainWindow() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        Start();
        const WindowId target = 0x4242;
        for (int round = 0; round < 3; ++round) {
            f_->state.ControlLeft = 1000;
            f_->state.ControlTop = 500;
            f_->state.PageIndex = 1;
            f_->state.PageOffset = 88;
            f_->state.TargetWindow = target;
            QPointer<Edit> before = f_->program->MainWindow();
            QTest::mouseClick(before->findChild<QPushButton*>("TasksBtn"), Qt::LeftButton);
            QVERIFY(!before->isVisible());
            QVERIFY(f_->program->TaskEditor() && f_->program->TaskEditor()->isVisible());

            CloseEditorWith("30", QString("1:1\n2:%1").arg(round + 2));
            QVERIFY(before.isNull());
            QCOMPARE(CountTopLevel("skrivo::Edit"), 1);
            QVERIFY(f_->program->MainWindow()->isVisible());
            QCOMPARE(f_->state.FieldCount, 2);
            QCOMPARE(f_->state.ControlLeft, 0);
            QCOMPARE(f_->state.ControlTop, 0);
            QCOMPARE(f_->state.PageIndex, 0);
            QCOMPARE(f_->state.PageOffset, 0);
            QCOMPARE(f_->state.TargetWindow, target);
            QCOMPARE(f_->state.NoTask, std::int16_t{0});
        }
    }

    void unusableActiveTaskOpensTheEditorOnIt_data() {
        QTest::addColumn<std::string>("stored");
        QTest::newRow("empty") << std::string();
        QTest::newRow("no line break") << std::string("\x9a\x9b");
        QTest::newRow("byte 0") << std::string("\0\xf3\xf6\xcb\xf3\xf6", 6);
        QTest::newRow("two lines") << ScrambleText("Untitled\r\n500\r\n");
    }

    void unusableActiveTaskOpensTheEditorOnIt() {
        QFETCH(std::string, stored);
        MakeWorking();
        WriteBytes(Working() + "Current.tsk", stored);
        Program& program = Start();

        QVERIFY(program.TaskEditor() && program.TaskEditor()->isVisible());
        QVERIFY(!program.MainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Current.tsk"), stored);
    }

    void anotherCopysWindowIsShownAndNothingIsCreated() {
        const WindowId other = AddHiddenWindow(AppTitleText);
        Program second(f_->state, f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QVERIFY(f_->desktop.Find(other)->IsVisible());
        QCOMPARE(f_->desktop.Foreground(), other);
        QVERIFY(!second.MainWindow());
        QVERIFY(QDir(f_->appData.path()).isEmpty());
        QCOMPARE(CallCount(f_->desktop, SimCall::Kind::PlaceMarker), 0);
    }

    void hiddenMainWindowBesideAnEditorBringsUpTheEditor() {
        Program& first = Start();
        TasksForm* editor = first.TaskEditor();
        // The first copy's hidden main window, as the window tree shows it.
        const WindowId hiddenMain = AddHiddenWindow(AppTitleText);
        AppState secondState;
        Program second(secondState, f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QVERIFY(!f_->desktop.Find(hiddenMain)->IsVisible());
        QCOMPARE(LastActivated(), static_cast<WindowId>(editor->winId()));
        QVERIFY(!second.MainWindow());
        QCOMPARE(CountTopLevel("skrivo::TasksForm"), 1);
    }

    void secondCopyWhileTheFirstHoldsTheLockDoesNotRun() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n10\r\n1:1");
        Program& first = Start();
        WriteBytes(Working() + "Main.Dat", "captured");
        AppState secondState;
        Program second(secondState, f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QVERIFY(!second.MainWindow());
        QVERIFY(secondState.DataDir.empty());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("captured"));
        QCOMPARE(LastActivated(), static_cast<WindowId>(first.MainWindow()->winId()));
        QCOMPARE(CountTopLevel("skrivo::Edit"), 1);
    }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
