// The start-up sequence over the simulated desktop: the first start without a task, closing the
// task editor into the main window, the restart cycle, and the single-instance rule.

#include "app/Program.h"

#include "WindowTestFixture.h"
#include "app/AppTexts.h"
#include "store/DataFile.h"
#include "ui/CaptionForm.h"
#include "ui/MainWindow.h"
#include "ui/PasteWindow.h"
#include "ui/TaskEditor.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <sys/stat.h>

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

    // The main window's Paste button pressed: the paste window that opened.
    PasteWindow* PressPaste() {
        QTest::mouseClick(f_->program->GetMainWindow()->findChild<QPushButton*>("PasteBtn"),
                          Qt::LeftButton);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<PasteWindow*>(widget); form && form->isVisible()) {
                return form;
            }
        }
        return nullptr;
    }

    Program& Start() {
        Program& program = f_->MakeProgram();
        [&] { QVERIFY(program.Main()); }();
        return program;
    }

    // The task editor open: on a first start, where it opens alone, or through Setup on a task.
    Program& StartWithTaskEditor(bool firstStart) {
        if (!firstStart) {
            MakeWorking();
            WriteTask(Working() + "Current.tsk", "Untitled\r\n20\r\n1:1");
        }
        Program& program = Start();
        if (!firstStart) {
            QTest::mouseClick(program.GetMainWindow()->findChild<QPushButton*>("TasksBtn"),
                              Qt::LeftButton);
        }
        return program;
    }

    // Types a task into the open editor and presses OK.
    void CloseEditorWith(const QString& t1, const QString& t2) {
        TaskEditor* editor = f_->program->GetTaskEditor();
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
        QCOMPARE(CountTopLevel("skrivo::MainWindow"), 0);
        QCOMPARE(CountTopLevel("skrivo::TaskEditor"), 0);
    }

    // A session the backend reaches only in part says so once, when the start is through.
    void sessionNoticeAtStart() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n20\r\n1:1");
        Program& program = f_->MakeProgram();
        program.SetSessionNotice("only X11 programs");
        QVERIFY(program.Main());
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f_->dialogs.messages.front().text, QString("only X11 programs"));
        QCOMPARE(f_->dialogs.messages.front().icon, QMessageBox::Information);
        QVERIFY(program.GetMainWindow()->isVisible());
    }

    void firstStartOpensTheTaskEditor() {
        MakeWorking();
        WriteBytes(Working() + "Main.Dat", "kept records");
        // The user's clipboard before the start: another program's text beside an image.
        f_->desktop.CopyFromOtherProgram(
            "user's", {{"image/png", {}, 8, std::make_shared<const std::string>("\x89PNG")}});
        Program& program = Start();

        TaskEditor* editor = program.GetTaskEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowTitle(), QString("Task - Untitled"));
        QCOMPARE(editor->findChild<QLineEdit*>("T1")->text(), QString("500"));
        QCOMPARE(editor->findChild<QPlainTextEdit*>("T2")->toPlainText(), QString());
        QVERIFY(program.GetMainWindow() && !program.GetMainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("kept records"));
        QVERIFY(QFileInfo(DataDir() + "Tasks").isDir());
        // The log that is always kept says that it started.
        QVERIFY(QString::fromStdString(ReadBytes(DataDir() + "Skrivo.log"))
                    .contains(QRegularExpression("skrivo.app info: Skrivo [0-9.]+ started")));
        QCOMPARE(program.GetMainWindow()->windowTitle(), QString(" Skrivo v1.01"));
        QCOMPARE(f_->program->Folders().AppDir, std::string("/opt/skrivo/"));
        QCOMPARE(f_->program->Store().Path(), (Working() + "Main.Dat").toStdString());
        // Centred on the screen by its outer height: the title bar and borders above the client
        // area count.
        const int captionHeight = MeasureCaptionHeight();
        QVERIFY(captionHeight > 0);
        const QRect screen = editor->screen()->geometry();
        QCOMPARE(editor->y(), screen.top() + Px((ToTwips(screen.height()) - captionHeight -
                                                 ToTwips(editor->height())) /
                                                2));
        QCOMPARE(CallCount(f_->desktop, SimCall::Kind::Own), 1);
        // Whatever the user had copied before the start stays beside the marker, not only its
        // text.
        QCOMPARE(f_->desktop.ClipboardTextRaw(), std::optional<std::string>("user's"));
        QCOMPARE(f_->desktop.ClipboardFormats(),
                 (std::vector<std::string>{"image/png",
                                           std::string(exchange::CellClipboard::MarkerFormat)}));
    }

    // Once a task is being written, closing shows its first problem and the window stays, as
    // it does in Setup whatever the box holds.
    void closingAnInvalidTaskShowsTheFirstProblem_data() {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QString>("lines");
        QTest::newRow("first start, a line typed") << true << "1";
        QTest::newRow("Setup, nothing typed") << false << "";
    }

    void closingAnInvalidTaskShowsTheFirstProblem() {
        QFETCH(bool, firstStart);
        QFETCH(QString, lines);
        Program& program = StartWithTaskEditor(firstStart);
        const std::string taskBefore = ReadBytes(Working() + "Current.tsk");
        program.GetTaskEditor()->findChild<QPlainTextEdit*>("T2")->setPlainText(lines);
        QVERIFY(!program.GetTaskEditor()->close());

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages.front();
        QCOMPARE(shown.text, QString(" No colon in line 1 "));
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(program.GetTaskEditor()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Current.tsk"), taskBefore);
    }

    // A first start that is closed before anything was written: the user can leave, start from
    // the sample task, or go back; the sample is offered only when there is one.
    void firstStartCanBeLeft_data() {
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Close ends") << true << QMessageBox::Close << "ends";
        QTest::newRow("Open starts on the sample") << true << QMessageBox::Open << "sample";
        QTest::newRow("Cancel stays") << true << QMessageBox::Cancel << "stays";
        QTest::newRow("no sample: Close ends") << false << QMessageBox::Close << "ends";
        QTest::newRow("no sample: Cancel stays") << false << QMessageBox::Cancel << "stays";
    }

    void firstStartCanBeLeft() {
        QFETCH(bool, sample);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, outcome);
        const std::string sampleTask = "demo1.tsk\r\n100\r\n1:1\r\n2:2\r\n3:3";
        if (sample) {
            QDir().mkpath(DataDir() + "Tasks");
            WriteTask(DataDir() + "Tasks/demo1.tsk", sampleTask);
        }
        Program& program = Start();
        QSignalSpy endRequested(&program, &Program::EndRequested);
        f_->dialogs.answers.push_back(answer);
        // The close box, Alt+F4 and OK all close the window.
        const bool closed = program.GetTaskEditor()->close();
        FlushDeletes();

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages.front();
        QCOMPARE(shown.icon, QMessageBox::Question);
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.text, sample ? texts::NoTaskYetWithSample("demo1.tsk") : texts::NoTaskYet());
        QCOMPARE(shown.buttons, sample
                                    ? QMessageBox::Open | QMessageBox::Close | QMessageBox::Cancel
                                    : QMessageBox::Close | QMessageBox::Cancel);
        QCOMPARE(closed, outcome != "stays");
        QCOMPARE(endRequested.count(), outcome == "ends" ? 1 : 0);
        QCOMPARE(program.ExitCode(), 0);
        if (outcome == "sample") {
            // Line 1 names the sample where it lies, as after File > Open.
            QCOMPARE(ReadTask(Working() + "Current.tsk"),
                     (DataDir() + "Tasks/demo1.tsk").toStdString() +
                         "\r\n100\r\n1:1\r\n2:2\r\n3:3");
            QVERIFY(program.GetMainWindow() && program.GetMainWindow()->isVisible());
            QCOMPARE(program.Task().FieldCount, 3);
        } else {
            QVERIFY(!QFileInfo::exists(Working() + "Current.tsk"));
            QVERIFY(!program.GetMainWindow()->isVisible());
            QCOMPARE(program.GetTaskEditor() != nullptr, outcome == "stays");
        }
    }

    // File > Quit (Ctrl+Q) leaves the editor without a new active task, from a first start or
    // from Setup; it asks first only when the task lines were changed.
    void quitFromTheEditor_data() {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("first start, untouched") << true << "" << QMessageBox::NoButton << true;
        QTest::newRow("first start, typed, Yes") << true << "1:" << QMessageBox::Yes << true;
        QTest::newRow("first start, typed, No") << true << "1:" << QMessageBox::No << false;
        QTest::newRow("Setup, untouched") << false << "" << QMessageBox::NoButton << true;
    }

    void quitFromTheEditor() {
        QFETCH(bool, firstStart);
        QFETCH(QString, typed);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, ends);
        Program& program = StartWithTaskEditor(firstStart);
        const std::string taskBefore = ReadBytes(Working() + "Current.tsk");
        QSignalSpy endRequested(&program, &Program::EndRequested);
        TaskEditor* editor = program.GetTaskEditor();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        auto* lines = editor->findChild<QPlainTextEdit*>("T2");
        lines->setFocus();
        QTest::keyClicks(lines, typed);
        if (answer != QMessageBox::NoButton) {
            f_->dialogs.answers.push_back(answer);
        }
        QTest::keyClick(lines, Qt::Key_Q, Qt::ControlModifier);
        FlushDeletes();

        QCOMPARE(f_->dialogs.messages.size(), std::size_t{answer != QMessageBox::NoButton});
        if (answer != QMessageBox::NoButton) {
            QCOMPARE(f_->dialogs.messages.front().text, texts::QuitWithoutTaskQuestion());
        }
        QCOMPARE(endRequested.count(), ends ? 1 : 0);
        QCOMPARE(program.GetTaskEditor() == nullptr, ends);
        QCOMPARE(ReadBytes(Working() + "Current.tsk"), taskBefore);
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
        Program& program = Start();
        QSignalSpy endRequested(&program, &Program::EndRequested);
        CloseEditorWith(t1, "1:4\n2:3\n");

        QCOMPARE(ReadTask(Working() + "Current.tsk"),
                 "Untitled\r\n" + line2 + "\r\n1:4\r\n2:3\r\n");
        const int fieldLength = std::stoi(line2);
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string(2 * fieldLength, ' '));
        QVERIFY(!f_->program->GetTaskEditor());
        QVERIFY(f_->program->GetMainWindow() && f_->program->GetMainWindow()->isVisible());
        QCOMPARE(CountTopLevel("skrivo::MainWindow"), 1);
        QCOMPARE(CountTopLevel("skrivo::TaskEditor"), 0);
        QCOMPARE(f_->program->Store().RecordLength(), std::int64_t{2} * fieldLength);
        // The first move over a cell of the new window shows its field.
        MainWindow* edit = program.GetMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(edit));
        QLabel* cell = edit->findChild<QLabel*>("FName(0)");
        QTest::mouseMove(cell, cell->rect().center() + QPoint(1, 0));
        QTest::mouseMove(cell, cell->rect().center());
        QCOMPARE(edit->findChild<QLabel*>("ViewLabel")->text(), QString("Empty"));

        // Closing the old main window to start over did not end the program; closing the new
        // one does.
        QCOMPARE(endRequested.count(), 0);
        QVERIFY(edit->close());
        QCOMPARE(endRequested.count(), 1);
    }

    void startWithATaskRecreatesTheStore() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n20\r\n1:2\r\n2:1\r\n3:3");
        WriteBytes(Working() + "Main.Dat", std::string(200, 'x'));
        Program& program = Start();

        QVERIFY(!program.GetTaskEditor());
        QVERIFY(program.GetMainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string(60, ' '));
        QCOMPARE(f_->program->Store().RecordCount(), 1);
        QCOMPARE(f_->program->Task().FieldCount, 3);
    }

    void restartCycleLeavesOneFreshMainWindow() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        Program& program = Start();
        QSignalSpy endRequested(&program, &Program::EndRequested);
        const WindowId target = f_->desktop.AddWindow("Sheet").Id();
        for (int round = 0; round < 3; ++round) {
            // The user clicked into another program and left a paste window elsewhere.
            f_->desktop.Focus(target);
            f_->program->GetMainWindow()->TrackForeground();
            PasteWindow* paste = PressPaste();
            paste->move(Px(1000), Px(500));
            QTest::mousePress(paste->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
            FlushDeletes();
            QPointer<MainWindow> before = f_->program->GetMainWindow();
            QTest::mouseClick(before->findChild<QPushButton*>("TasksBtn"), Qt::LeftButton);
            QVERIFY(!before->isVisible());
            QVERIFY(f_->program->GetTaskEditor() && f_->program->GetTaskEditor()->isVisible());

            CloseEditorWith("30", QString("1:1\n2:%1").arg(round + 2));
            QVERIFY(before.isNull());
            QCOMPARE(CountTopLevel("skrivo::MainWindow"), 1);
            QVERIFY(f_->program->GetMainWindow()->isVisible());
            QCOMPARE(f_->program->Task().FieldCount, 2);
            QCOMPARE(endRequested.count(), 0);
            // The runs still go to the other program; their windows open where the last was left.
            QCOMPARE(f_->program->GetMainWindow()->TargetWindow(), target);
            PasteWindow* fresh = PressPaste();
            QCOMPARE(fresh->pos(), QPoint(Px(1000), Px(500)));
            QTest::mousePress(fresh->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
            FlushDeletes();
        }
    }

    void unusableActiveTaskOpensTheEditorOnIt_data() {
        QTest::addColumn<std::string>("stored");
        QTest::newRow("empty") << std::string();
        QTest::newRow("no line break") << std::string("\x9a\x9b");
        QTest::newRow("byte 0") << std::string("\0\xf3\xf6\xcb\xf3\xf6", 6);
        QTest::newRow("two lines") << ScrambleText("Untitled\r\n500\r\n");
        QTest::newRow("field length 0") << ScrambleText("Untitled\r\n0\r\n1:1\r\n");
    }

    void unusableActiveTaskOpensTheEditorOnIt() {
        QFETCH(std::string, stored);
        MakeWorking();
        WriteBytes(Working() + "Current.tsk", stored);
        Program& program = Start();

        QVERIFY(program.GetTaskEditor() && program.GetTaskEditor()->isVisible());
        QVERIFY(!program.GetMainWindow()->isVisible());
        QCOMPARE(ReadBytes(Working() + "Current.tsk"), stored);
        // It says why the editor opened, naming the task.
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f_->dialogs.messages.front().text,
                 texts::ActiveTaskUnusable(Working() + "Current.tsk"));
    }

    // Nothing outside the data folder is changed or created through a link inside it: the
    // start-up refuses the link, naming it, and the file it points to stays as it was.
    void linkInTheDataFolderIsRefused_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("Current.tsk to a read-only task elsewhere") << "Current.tsk" << true;
        QTest::newRow("Main.Dat to nowhere") << "Main.Dat" << false;
    }

    void linkInTheDataFolderIsRefused() {
        QFETCH(QString, link);
        QFETCH(bool, targetExists);
        MakeWorking();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("theirs");
        const std::string task = ScrambleText("Untitled\r\n20\r\n1:1");
        if (targetExists) {
            WriteBytes(target, task);
            QVERIFY(QFile::setPermissions(target,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            WriteBytes(Working() + "Current.tsk", task);
        }
        QVERIFY(QFile::link(target, Working() + link));

        Program& program = f_->MakeProgram();
        try {
            program.Main();
            QFAIL("the start-up went through a link");
        } catch (const DataFileError& error) {
            QCOMPARE(QString::fromStdString(error.Path()), Working() + link);
            QVERIFY(error.Reason().find("symbolic link") != std::string::npos);
        }
        if (targetExists) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t{0444});
            QCOMPARE(ReadBytes(target), task);
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(QFileInfo(Working() + link).isSymLink());
    }

    // Without a folder that takes files the program says which and why, and ends, instead of an
    // editor that can never be closed.
    void dataFolderThatTakesNoFilesEndsWithAMessage_data() {
        QTest::addColumn<QString>("inTheWay");
        QTest::newRow("Working is a file") << "Nuvik Software/Skrivo_Data/Working";
        QTest::newRow("Skrivo_Data is a file") << "Nuvik Software/Skrivo_Data";
    }

    void dataFolderThatTakesNoFilesEndsWithAMessage() {
        QFETCH(QString, inTheWay);
        QDir().mkpath(QFileInfo(f_->appData.filePath(inTheWay)).path());
        WriteBytes(f_->appData.filePath(inTheWay), "not a folder");
        Program& program = f_->MakeProgram();

        QVERIFY(!program.Main());
        QCOMPARE(program.ExitCode(), 1);
        QVERIFY(!program.GetTaskEditor());
        QVERIFY(!program.GetMainWindow());
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages[0];
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QVERIFY(shown.text.contains(Working()));
        QVERIFY(shown.text.contains("Not a directory"));
        QVERIFY(shown.text.contains("Skrivo will now close."));
    }

    // The environment names a data folder that cannot be used: a HOME that is no folder ends the
    // start before any folder is made; an XDG_DATA_HOME that cannot be made is named beside the
    // folder used instead, and the program goes on.
    void environmentFolderThatCannotBeUsed_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("starts");
        QTest::newRow("HOME is a file") << "HOME" << false;
        QTest::newRow("XDG_DATA_HOME cannot be made") << "XDG_DATA_HOME" << true;
    }
    void environmentFolderThatCannotBeUsed() {
        QFETCH(QString, variable);
        QFETCH(bool, starts);
        const QString named = f_->appData.filePath("named");
        f_->desktop.SetAppDataFolderProblem(platform::AppDataProblem{
            variable.toStdString(), named.toStdString(), "Not a directory"});
        if (!starts) {
            // Where the fallback would make the data folder; nothing may appear there.
            f_->desktop.SetAppDataFolder("<bad>");
        }
        Program& program = f_->MakeProgram();

        QCOMPARE(program.Main(), starts);
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages[0];
        QCOMPARE(shown.title, QString("Skrivo"));
        if (!starts) {
            QCOMPARE(program.ExitCode(), 1);
            QCOMPARE(shown.icon, QMessageBox::Critical);
            QCOMPARE(shown.text, texts::DataFolderUnusable(named, "Not a directory") +
                                     texts::HomeNotAFolder() + texts::WillNowClose());
            QVERIFY(!program.GetTaskEditor());
            return;
        }
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.text, texts::DataFolderInstead(named, "Not a directory", DataDir()));
        QVERIFY(program.GetTaskEditor());
    }

    // The data folder stops taking files while the editor is open: closing it says why and
    // offers to end the program; Cancel keeps the editor and its task.
    void editorThatCannotWriteTheTaskLetsTheUserQuit_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Close") << QMessageBox::Close << true;
        QTest::newRow("Cancel") << QMessageBox::Cancel << false;
    }

    void editorThatCannotWriteTheTaskLetsTheUserQuit() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, ends);
        Program& program = Start();
        QSignalSpy endRequested(&program, &Program::EndRequested);
        QVERIFY(QDir(Working()).removeRecursively());
        f_->dialogs.answers.push_back(answer);

        CloseEditorWith("20", "1:1");
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages[0];
        QVERIFY(shown.text.contains(Working() + "Current.tsk"));
        QVERIFY(shown.text.contains("No such file or directory"));
        QCOMPARE(shown.buttons, QMessageBox::Close | QMessageBox::Cancel);
        QCOMPARE(endRequested.count(), ends ? 1 : 0);
        QCOMPARE(program.GetTaskEditor() == nullptr, ends);
        QVERIFY(!program.GetMainWindow()->isVisible());
    }

    // A copy killed while it saved a task leaves hidden temporary files; the next start removes
    // them, and only them.
    void staleTemporaryFilesAreRemovedAtStart() {
        MakeWorking();
        QDir().mkpath(DataDir() + "Tasks");
        const QStringList stale{Working() + ".skrivo-a1B2c3", DataDir() + "Tasks/.skrivo-Zz9xY8"};
        const QStringList kept{Working() + ".skrivo-longer1", Working() + "notes.skrivo-abcdef",
                               DataDir() + "Tasks/orders.tsk"};
        for (const QString& file : stale + kept) {
            WriteBytes(file, std::string(4096, 'x'));
        }
        QDir().mkpath(Working() + ".skrivo-folder");
        Start();

        for (const QString& file : stale) {
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        }
        for (const QString& file : kept) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        }
        QVERIFY(QFileInfo(Working() + ".skrivo-folder").isDir());
    }

    // The new main window after Setup shows page 1 under "Page 1", whatever page the old one
    // was on.
    void pageLabelAfterSetup() {
        MakeWorking();
        std::string task = "Untitled\r\n10";
        for (int line = 1; line <= 100; ++line) {
            task += "\r\n" + std::to_string(line) + ":" + std::to_string(line);
        }
        WriteTask(Working() + "Current.tsk", task);
        Start();
        MainWindow* before = f_->program->GetMainWindow();
        QTest::mouseClick(before->findChild<QPushButton*>("FForwardBtn"), Qt::LeftButton);
        QCOMPARE(before->findChild<QLabel*>("ShowPage")->text(), QString("Page 2"));
        QTest::mouseClick(before->findChild<QPushButton*>("TasksBtn"), Qt::LeftButton);

        QStringList lines;
        for (int line = 1; line <= 70; ++line) {
            lines << QString("%1:%1").arg(line);
        }
        CloseEditorWith("10", lines.join('\n'));
        MainWindow* after = f_->program->GetMainWindow();
        QVERIFY(after && after != before && after->isVisible());
        QCOMPARE(after->findChild<QLabel*>("ShowPage")->text(), QString("Page 1"));
        QCOMPARE(after->findChild<QLabel*>("FName(0)")->text(), QString("Field 1"));
    }

    // The main window and the run windows come back where the user left them, at the next start
    // too; the places are kept in Places.ini in the data folder.
    void windowPlacesKeptAcrossStarts() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        Start();
        MainWindow* edit = f_->program->GetMainWindow();
        const QPoint centred = edit->pos();
        const QPoint mainPlace = centred + QPoint(-40, 25);
        edit->move(mainPlace);
        PasteWindow* paste = PressPaste();
        QVERIFY(paste);
        const QPoint runPlace(30, 45);
        paste->move(runPlace);
        QTest::keyClick(paste, Qt::Key_Escape);
        FlushDeletes();
        QVERIFY(edit->isVisible());
        edit->close();
        QVERIFY(QFileInfo(DataDir() + "Places.ini").isFile());

        f_->program.reset();
        FlushDeletes();
        Start();
        QCOMPARE(f_->program->GetMainWindow()->pos(), mainPlace);
        PasteWindow* again = PressPaste();
        QVERIFY(again);
        QCOMPARE(again->pos(), runPlace);
        QTest::keyClick(again, Qt::Key_Escape);
        FlushDeletes();
    }

    // What a start makes of the file: a place off the screen is brought back onto it; a damaged
    // or linked file gives the centre, and a linked one is never written through.
    void placesFileAtStart_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("centred");
        QTest::newRow("far off the screen")
            << QByteArray("[MainWindow]\nLeft=50000\nTop=-300\n") << false << false;
        QTest::newRow("damaged") << QByteArray("[MainWindow]\nLeft=abc\nTop=\x01\xff\n[[[\n")
                                 << false << true;
        QTest::newRow("linked") << QByteArray("[MainWindow]\nLeft=5\nTop=5\n") << true << true;
        // Not read, and replaced by a small file at the end.
        QTest::newRow("oversized") << QByteArray("[MainWindow]\nLeft=5\nTop=5\n[Other]\n") +
                                          QByteArray("k=v\n").repeated(1 << 20)
                                   << false << true;
    }
    void placesFileAtStart() {
        QFETCH(QByteArray, file);
        QFETCH(bool, linked);
        QFETCH(bool, centred);
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        const QString places = DataDir() + "Places.ini";
        const QString elsewhere = f_->appData.filePath("elsewhere.ini");
        WriteBytes(linked ? elsewhere : places, file.toStdString());
        if (linked) {
            QVERIFY(QFile::link(elsewhere, places));
        }
        Start();
        MainWindow* edit = f_->program->GetMainWindow();
        QVERIFY(edit->isVisible());
        const QRect area = edit->screen()->availableGeometry();
        QVERIFY(area.contains(QRect(edit->pos(), edit->size())));
        // Centred by the frame it had before it was shown, which may differ by a border.
        const int offCentre = edit->frameGeometry().center().x() - area.center().x();
        if (centred) {
            QVERIFY2(std::abs(offCentre) <= Px(60), qPrintable(QString::number(offCentre)));
        } else {
            QCOMPARE(edit->y(), area.top());
            QVERIFY(offCentre > Px(60));
        }
        edit->move(edit->pos() + QPoint(3, 3));
        edit->close();
        if (linked) {
            QCOMPARE(ReadBytes(elsewhere), file.toStdString());
            QVERIFY(QFileInfo(places).isSymLink());
        }
        if (file.size() > 64 * 1024) {
            QVERIFY(QFileInfo(places).size() < 1024);
        }
    }

    // Help with no launcher to open the page: the user is told which page and why.
    void helpThatCannotOpenSaysSo() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n30\r\n1:1");
        Start();
        f_->desktop.SetStartFails(true);
        QTest::mouseClick(f_->program->GetMainWindow()->findChild<QLabel*>("Label1"),
                          Qt::LeftButton);
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages.front();
        QCOMPARE(shown.title, QString("Skrivo"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.text, QString("\"/opt/skrivo/help/1.htm\" cannot be opened: The program "
                                     "could not be started."));
        QVERIFY(!QFileInfo::exists(DataDir() + "kick.dat"));
    }

    // Only the lock tells that another copy runs: another program's window with our title is
    // neither shown nor taken for a running copy.
    void aWindowWithOurTitleIsLeftAlone() {
        const WindowId other = AddHiddenWindow(AppTitle);
        Program& program = Start();

        QVERIFY(program.GetTaskEditor() && program.GetTaskEditor()->isVisible());
        QVERIFY(!f_->desktop.Find(other)->IsVisible());
        QVERIFY(LastActivated() != other);
    }

    void hiddenMainWindowBesideAnEditorBringsUpTheEditor() {
        Program& first = Start();
        TaskEditor* editor = first.GetTaskEditor();
        // The first copy's hidden main window, as the window tree shows it.
        const WindowId hiddenMain = AddHiddenWindow(AppTitle);
        Program second(f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QVERIFY(!f_->desktop.Find(hiddenMain)->IsVisible());
        QCOMPARE(LastActivated(), static_cast<WindowId>(editor->winId()));
        QVERIFY(!second.GetMainWindow());
        QCOMPARE(CountTopLevel("skrivo::TaskEditor"), 1);
    }

    void secondCopyWhileTheFirstHoldsTheLockDoesNotRun() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n10\r\n1:1");
        Program& first = Start();
        WriteBytes(Working() + "Main.Dat", "captured");
        Program second(f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QVERIFY(!second.GetMainWindow());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("captured"));
        QCOMPARE(LastActivated(), static_cast<WindowId>(first.GetMainWindow()->winId()));
        QCOMPARE(CountTopLevel("skrivo::MainWindow"), 1);
        QVERIFY(f_->dialogs.messages.empty());
    }

    // A copy that cannot reach the one holding the store's lock (on another display, with
    // another runtime folder) says so and leaves the store alone.
    void secondCopyThatCannotReachTheFirstLeavesTheStore() {
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n10\r\n1:1");
        Program& first = Start();
        QVERIFY(first.GetMainWindow()->isVisible());
        WriteBytes(Working() + "Main.Dat", "captured");
        QTemporaryDir otherRuntime;
        Program second(f_->platform, f_->dialogs, otherRuntime.path());

        QVERIFY(!second.Main());
        QVERIFY(!second.GetMainWindow());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("captured"));
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QVERIFY(f_->dialogs.messages[0].text.contains(Working().chopped(1)));
    }

    // A lock that cannot be used tells nothing about other copies: the start is refused, naming
    // the lock, why, and how to mend it, before the store is touched.
    void unusableLockRefusesTheStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a symbolic link") << "link"
                                         << "Error: it is a symbolic link";
        QTest::newRow("a folder") << "folder"
                                  << "Error: it is a folder";
    }

    void unusableLockRefusesTheStart() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n10\r\n1:1");
        WriteBytes(Working() + "Main.Dat", "captured");
        const QString lock = Working() + "Main.Dat.lock";
        if (kind == "link") {
            QVERIFY(QFile::link(DataDir() + "elsewhere", lock));
        } else {
            QVERIFY(QDir().mkdir(lock));
        }
        Program& program = f_->MakeProgram();

        QVERIFY(!program.Main());
        QCOMPARE(program.ExitCode(), 1);
        QVERIFY(!program.GetMainWindow());
        QCOMPARE(ReadBytes(Working() + "Main.Dat"), std::string("captured"));
        QVERIFY(!QFileInfo::exists(DataDir() + "elsewhere"));
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& told = f_->dialogs.messages.front();
        QCOMPARE(told.icon, QMessageBox::Critical);
        QVERIFY2(told.text.startsWith("Skrivo cannot use its lock file\n" + lock + "\n\n" + reason),
                 qPrintable(told.text));
        QVERIFY(told.text.contains("Remove the file"));
    }

    // The first copy's window comes up on its own display; a copy started on another one says
    // where, instead of ending without a word.
    void secondCopyOnAnotherDisplaySaysWhere_data() {
        QTest::addColumn<QString>("secondDisplay");
        QTest::addColumn<bool>("told");
        QTest::newRow("another display") << ":7" << true;
        QTest::newRow("the same display, another screen") << ":5.1" << false;
    }

    void secondCopyOnAnotherDisplaySaysWhere() {
        QFETCH(QString, secondDisplay);
        QFETCH(bool, told);
        const QByteArray display = qgetenv("DISPLAY");
        struct Restore {
            QByteArray value;
            ~Restore() { qputenv("DISPLAY", value); }
        } restore{display};
        MakeWorking();
        WriteTask(Working() + "Current.tsk", "Untitled\r\n10\r\n1:1");
        qputenv("DISPLAY", ":5");
        Program& first = Start();
        qputenv("DISPLAY", secondDisplay.toLocal8Bit());
        Program second(f_->platform, f_->dialogs, f_->instanceFolder.path());

        QVERIFY(!second.Main());
        QCOMPARE(LastActivated(), static_cast<WindowId>(first.GetMainWindow()->winId()));
        if (!told) {
            QVERIFY(f_->dialogs.messages.empty());
            return;
        }
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f_->dialogs.messages[0].text,
                 "Skrivo is already running on display :5, using the records in\n" + Working() +
                     "\n\nIts window was brought up there. Only one copy can use them at a "
                     "time.");
    }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
