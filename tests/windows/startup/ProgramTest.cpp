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
    std::unique_ptr<QTemporaryDir> appData_;
    std::unique_ptr<QTemporaryDir> instanceFolder_;
    std::unique_ptr<SimDesktop> desktop_;
    std::unique_ptr<platform::Platform> platform_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<Program> program_;

    QString DataDir() const { return appData_->path() + "/Nuvik Software/Skrivo_Data/"; }
    QString Working() const { return DataDir() + "Working/"; }

    void MakeWorking() { QDir().mkpath(Working()); }

    // A window of another copy of the program, not shown and without the focus.
    WindowId AddHiddenWindow(const std::string& title) {
        SimWindow& window = desktop_->AddWindow(title, 0, false);
        window.SetVisible(false);
        return window.Id();
    }

    // The window the program last asked to show or bring to the front, known to the desktop
    // or not.
    WindowId LastActivated() const {
        WindowId last = 0;
        for (const SimCall& call : desktop_->Calls()) {
            if (call.kind == SimCall::Kind::ShowAndActivate ||
                call.kind == SimCall::Kind::BringToFront) {
                last = call.window;
            }
        }
        return last;
    }

    Program& Start() {
        program_ =
            std::make_unique<Program>(*state_, *platform_, *dialogs_, instanceFolder_->path());
        [&] { QVERIFY(program_->Main()); }();
        return *program_;
    }

    // Types a task into the open editor and presses OK.
    void CloseEditorWith(const QString& t1, const QString& t2) {
        TasksForm* editor = program_->TaskEditor();
        QVERIFY(editor);
        editor->findChild<QLineEdit*>("T1")->setText(t1);
        editor->findChild<QPlainTextEdit*>("T2")->setPlainText(t2);
        QTest::mouseClick(editor->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        FlushDeletes();
    }

private slots:
    void init() {
        appData_ = std::make_unique<QTemporaryDir>();
        instanceFolder_ = std::make_unique<QTemporaryDir>();
        desktop_ = std::make_unique<SimDesktop>();
        SetUpDesktop(*desktop_, appData_->path());
        platform_ = std::make_unique<platform::Platform>(desktop_->AsPlatform());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        state_ = std::make_unique<AppState>();
    }

    void cleanup() {
        program_.reset();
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
        QCOMPARE(state_->AppTitle, std::string(" Skrivo v1.01"));
        QCOMPARE(state_->AppDir, std::string("/opt/skrivo/"));
        QCOMPARE(state_->StorePath, (Working() + "Main.Dat").toStdString());
        QCOMPARE(state_->NoTask, std::int16_t{1});
        QVERIFY(state_->CaptionHeight > 0);
        QCOMPARE(CallCount(*desktop_, SimCall::Kind::PlaceMarker), 1);
    }

    void closingAnEmptyTaskShowsTheFirstProblem() {
        Program& program = Start();
        QVERIFY(!program.TaskEditor()->close());

        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = dialogs_->messages.front();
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
        QVERIFY(!program_->TaskEditor());
        QVERIFY(program_->MainWindow() && program_->MainWindow()->isVisible());
        QCOMPARE(CountTopLevel("skrivo::Edit"), 1);
        QCOMPARE(CountTopLevel("skrivo::TasksForm"), 0);
        QCOMPARE(state_->NoTask, std::int16_t{0});
        QCOMPARE(state_->RecordLength, std::int64_t{2} * fieldLength);
        QCOMPARE(state_->HoverCell, std::int16_t{-1});
    }

    void startWithATaskRecreatesTheStore() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n20\r\n1:2\r\n2:1\r\n3:3");
        WriteBytes(Working() + "Main.Dat", std::string(200, 'x'));
        Program& program = Start();

        QVERIFY(!program.TaskEditor());
        QVERIFY(program.MainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string(60, ' '));
        QCOMPARE(state_->RecordCount, 1);
        QCOMPARE(state_->FieldCount, 3);
    }

    void restartCycleLeavesOneFreshMainWindow() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        Start();
        const WindowId target = 0x4242;
        for (int round = 0; round < 3; ++round) {
            state_->ControlLeft = 1000;
            state_->ControlTop = 500;
            state_->PageIndex = 1;
            state_->PageOffset = 88;
            state_->TargetWindow = target;
            QPointer<Edit> before = program_->MainWindow();
            QTest::mouseClick(before->findChild<QPushButton*>("TasksBtn"), Qt::LeftButton);
            QVERIFY(!before->isVisible());
            QVERIFY(program_->TaskEditor() && program_->TaskEditor()->isVisible());

            CloseEditorWith("30", QString("1:1\n2:%1").arg(round + 2));
            QVERIFY(before.isNull());
            QCOMPARE(CountTopLevel("skrivo::Edit"), 1);
            QVERIFY(program_->MainWindow()->isVisible());
            QCOMPARE(state_->FieldCount, 2);
            QCOMPARE(state_->ControlLeft, 0);
            QCOMPARE(state_->ControlTop, 0);
            QCOMPARE(state_->PageIndex, 0);
            QCOMPARE(state_->PageOffset, 0);
            QCOMPARE(state_->TargetWindow, target);
            QCOMPARE(state_->NoTask, std::int16_t{0});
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
        Program second(*state_, *platform_, *dialogs_, instanceFolder_->path());

        QVERIFY(!second.Main());
        QVERIFY(desktop_->Find(other)->IsVisible());
        QCOMPARE(desktop_->Foreground(), other);
        QVERIFY(!second.MainWindow());
        QVERIFY(QDir(appData_->path()).isEmpty());
        QCOMPARE(CallCount(*desktop_, SimCall::Kind::PlaceMarker), 0);
    }

    void hiddenMainWindowBesideAnEditorBringsUpTheEditor() {
        Program& first = Start();
        TasksForm* editor = first.TaskEditor();
        // The first copy's hidden main window, as the window tree shows it.
        const WindowId hiddenMain = AddHiddenWindow(AppTitleText);
        AppState secondState;
        Program second(secondState, *platform_, *dialogs_, instanceFolder_->path());

        QVERIFY(!second.Main());
        QVERIFY(!desktop_->Find(hiddenMain)->IsVisible());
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
        Program second(secondState, *platform_, *dialogs_, instanceFolder_->path());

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
