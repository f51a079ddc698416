// The task editor on its own: loading the active task, the key filters, New, Open, Save and
// Save As with scripted dialogs, and closing.

#include "ui/TaskEditor.h"

#include "WindowTestFixture.h"
#include "store/DataFolders.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace skrivo;
using namespace skrivo::testing;
using platform::sim::SimCall;
using platform::sim::SimDesktop;

class TaskEditorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<SimDesktop> desktop_;
    std::unique_ptr<exchange::Desktop> platform_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    DataFolders folders_;
    RecordStore store_;
    ActiveTask task_;
    QPointer<TaskEditor> form_;

    QString Tasks() const { return QString::fromStdString(folders_.TasksDir); }
    QString Working() const { return QString::fromStdString(folders_.WorkingDir); }
    QString Current() const { return Working() + "Current.tsk"; }
    QString Store() const { return QString::fromStdString(store_.Path()); }

    TaskEditor& Open() {
        form_ = new TaskEditor(folders_, store_, task_, 0, {*platform_, *dialogs_});
        return *form_;
    }
    QLineEdit* T1() const { return form_->findChild<QLineEdit*>("T1"); }
    QPlainTextEdit* T2() const { return form_->findChild<QPlainTextEdit*>("T2"); }
    void Trigger(const char* action) { form_->findChild<QAction*>(action)->trigger(); }

private slots:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        desktop_ = std::make_unique<SimDesktop>();
        SetUpDesktop(*desktop_, root_->path());
        platform_ = std::make_unique<exchange::Desktop>(desktop_->AsPlatform());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        folders_ = DataFolders{};
        folders_.DataDir = root_->path().toStdString() + "/";
        folders_.TasksDir = folders_.DataDir + "Tasks/";
        folders_.WorkingDir = folders_.DataDir + "Working/";
        folders_.StorePath = folders_.WorkingDir + "Main.Dat";
        store_ = RecordStore(folders_.StorePath);
        MakeFolder(folders_.TasksDir);
        MakeFolder(folders_.WorkingDir);
        WriteBytes(Store(), "records");
    }

    void cleanup() { delete form_; }

    void layoutAndTexts() {
        TaskEditor& form = Open();
        form.show();
        QCOMPARE(form.findChild<QLabel*>("Label3(14)")->text(), QString("and not"));
        QCOMPARE(form.findChild<QLabel*>("Label2(3)")->text(), QString("OK Button"));
        QCOMPARE(form.findChild<QLabel*>("Label3(17)")->text(),
                 QString("Clicking the \"OK\" button or closing this window primes the program "
                         "for the currently displayed task."));
        QCOMPARE(form.findChild<QWidget*>("Picture1")->palette().color(QPalette::Window),
                 QColor(255, 255, 192));
        QCOMPARE(form.findChild<QAction*>("MSaveAs")->shortcut(), QKeySequence("Ctrl+A"));
        QCOMPARE(T1()->maxLength(), 6);
        if (!qEnvironmentVariableIsEmpty("SKRIVO_SCREENSHOTS")) {
            form.grab().save(qEnvironmentVariable("SKRIVO_SCREENSHOTS") + "/TasksForm.png");
        }
    }

    void loaditCopesWithAnyBytes_data() {
        QTest::addColumn<std::string>("stored");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("t1");
        QTest::addColumn<QString>("t2");
        QTest::newRow("saved task")
            << ScrambleText("/data/Tasks/orders.tsk\r\n40\r\n1:2\r\n2:1\r\n\r\n")
            << " Task - orders.tsk"
            << "40"
            << "1:2\n2:1\n\n";
        QTest::newRow("sample name")
            << ScrambleText("Demo1.tsk\r\n500\r\n1:1") << " Task - Demo1.tsk"
            << "500"
            << "1:1";
        QTest::newRow("empty file") << std::string() << " Task - "
                                    << ""
                                    << "";
        QTest::newRow("no line break") << ScrambleText("name") << " Task - name"
                                       << ""
                                       << "";
        QTest::newRow("lone CR and LF") << ScrambleText("a\rb\r1:1\n\r2:2") << " Task - a"
                                        << ""
                                        << ":1\n2:2";
        QTest::newRow("byte 0") << std::string("\xcf\0\xf3\xf6", 4)
                                << QString(" Task - 1") + QChar(0) << ""
                                << "";
    }

    void loaditCopesWithAnyBytes() {
        QFETCH(std::string, stored);
        QFETCH(QString, caption);
        QFETCH(QString, t1);
        QFETCH(QString, t2);
        WriteBytes(Current(), stored);
        Open();
        QCOMPARE(form_->windowTitle(), caption);
        QCOMPARE(T1()->text(), t1);
        QCOMPARE(T2()->toPlainText(), t2);
    }

    void sampleNameIsPlacedInTheTasksFolder() {
        WriteTask(Current(), "demo1.tsk\r\n500\r\n1:1");
        Open();
        QCOMPARE(form_->TaskPath(), folders_.TasksDir + "demo1.tsk");
        Trigger("MSave");
        QVERIFY(dialogs_->fileDialogs.empty());
        QCOMPARE(ReadBytes(Tasks() + "demo1.tsk"), ReadBytes(Current()));
        QCOMPARE(ReadTask(Current()), folders_.TasksDir + "demo1.tsk\r\n500\r\n1:1");
    }

    void keyFilters_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("T1 digits only") << "T1"
                                        << "1a 2:3"
                                        << "123";
        QTest::newRow("T1 six at most") << "T1"
                                        << "1234567"
                                        << "123456";
        QTest::newRow("T1 backspace") << "T1"
                                      << "12\b3"
                                      << "13";
        QTest::newRow("T1 no enter") << "T1"
                                     << "1\r2"
                                     << "12";
        QTest::newRow("T2 digits and colon") << "T2"
                                             << "1:a 4x"
                                             << "1:4";
        QTest::newRow("T2 enter and backspace") << "T2"
                                                << "1:4\r2:33\b"
                                                << "1:4\n2:3";
    }

    void keyFilters() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Open();
        T1()->clear();
        QWidget* target = box == "T1" ? static_cast<QWidget*>(T1()) : T2();
        for (const QChar c : typed) {
            const int key = c == '\b'   ? Qt::Key_Backspace
                            : c == '\r' ? Qt::Key_Return
                                        : QKeySequence(QString(c))[0].key();
            QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::NoModifier);
        }
        // Ctrl+V, as a typed control character, is dropped as well.
        QGuiApplication::clipboard()->setText("7");
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box == "T1" ? T1()->text() : T2()->toPlainText(), shown);
    }

    void menuShortcutsWinOverTheTextBoxes() {
        Open().show();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        T2()->setFocus();
        QTest::keyClick(T2(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(dialogs_->fileDialogs.size(), std::size_t{1});
        QCOMPARE(dialogs_->fileDialogs[0].Title, QString("Saving"));
    }

    void newClearsWithoutTouchingFiles() {
        WriteTask(Current(), "/x/a.tsk\r\n40\r\n1:1");
        const std::string before = ReadBytes(Current());
        Open();
        Trigger("MNew");
        QCOMPARE(form_->windowTitle(), QString(" Task - Untitled"));
        QCOMPARE(T1()->text(), QString("500"));
        QCOMPARE(T2()->toPlainText(), QString());
        QCOMPARE(ReadBytes(Current()), before);
        QCOMPARE(ReadBytes(Store()), std::string("records"));
    }

    void saveUntitledAsksThenNamedDoesNot() {
        Open();
        T2()->setPlainText("1:1\n2:2");
        Trigger("MSave");
        QCOMPARE(dialogs_->fileDialogs.size(), std::size_t{1});
        const FileDialogSettings& asked = dialogs_->fileDialogs[0];
        QCOMPARE(asked.Title, QString("Saving"));
        QCOMPARE(asked.Folder, Tasks());
        QCOMPARE(asked.DefaultSuffix, QString("tsk"));
        QCOMPARE(asked.Filter, QString("*.tsk"));
        QVERIFY(!asked.Open);
        QCOMPARE(form_->TaskPath(), std::string("Untitled"));
        QVERIFY(!QFileInfo::exists(Current()));

        const QString named = Tasks() + "orders.tsk";
        dialogs_->files.push_back(named);
        Trigger("MSave");
        QCOMPARE(form_->windowTitle(), QString(" Task - orders.tsk"));
        QCOMPARE(ReadTask(named), named.toStdString() + "\r\n500\r\n1:1\r\n2:2");
        QCOMPARE(ReadBytes(named), ReadBytes(Current()));
        QVERIFY(!QFileInfo::exists(Store()));

        T2()->setPlainText("3:3");
        Trigger("MSave");
        QCOMPARE(dialogs_->fileDialogs.size(), std::size_t{2});
        QCOMPARE(ReadTask(named), named.toStdString() + "\r\n500\r\n3:3");
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(CallCount(*desktop_, SimCall::Kind::PlayAlertSound), 0);
    }

    void saveAsOntoAnExistingFileAsks_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("overwritten");
        QTest::newRow("OK") << QMessageBox::Ok << true;
        QTest::newRow("Cancel") << QMessageBox::Cancel << false;
    }

    void saveAsOntoAnExistingFileAsks() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, overwritten);
        const QString mine = Tasks() + "mine.tsk";
        const QString other = Tasks() + "other.tsk";
        WriteTask(Current(), mine.toStdString() + "\r\n50\r\n1:1");
        WriteBytes(mine, ReadBytes(Current()));
        WriteTask(other, "other\r\n60\r\n1:2");
        const std::string otherBefore = ReadBytes(other);
        Open();
        dialogs_->files.push_back(other);
        dialogs_->answers.push_back(answer);
        Trigger("MSaveAs");

        QCOMPARE(CallCount(*desktop_, SimCall::Kind::PlayAlertSound), 1);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text, QString(" This file already exists - Overwrite ? "));
        QCOMPARE(dialogs_->messages[0].title, QString("Warning"));
        QCOMPARE(dialogs_->messages[0].icon, QMessageBox::NoIcon);
        QCOMPARE(dialogs_->messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        if (overwritten) {
            QCOMPARE(form_->TaskPath(), other.toStdString());
            QCOMPARE(ReadTask(other), other.toStdString() + "\r\n50\r\n1:1");
        } else {
            QCOMPARE(form_->TaskPath(), mine.toStdString());
            QCOMPARE(ReadBytes(other), otherBefore);
            QCOMPARE(ReadBytes(Current()), ReadBytes(mine));
            QCOMPARE(ReadBytes(Store()), std::string("records"));
        }
    }

    void saveToAnUnusableFolderAsksAgain() {
        Open();
        dialogs_->files.push_back(root_->path() + "/missing/folder/x.tsk");
        Trigger("MSave");
        QCOMPARE(dialogs_->fileDialogs.size(), std::size_t{2});
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QVERIFY(dialogs_->messages[0].text.contains("/missing/folder/x.tsk"));
        QCOMPARE(form_->TaskPath(), std::string("Untitled"));
        QVERIFY(!QFileInfo::exists(Current()));
    }

    void failedSaveKeepsTheNamedFile() {
        const QString named = Tasks() + "kept.tsk";
        WriteTask(Current(), named.toStdString() + "\r\n50\r\n1:1");
        WriteBytes(named, ReadBytes(Current()));
        const std::string before = ReadBytes(named);
        Open();
        T2()->setPlainText("1:1\n2:2");
        QVERIFY(QDir(Working()).removeRecursively());
        Trigger("MSave");

        QCOMPARE(ReadBytes(named), before);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QVERIFY(dialogs_->messages[0].text.contains("Current.tsk"));
        QVERIFY(dialogs_->messages[0].text.contains("No such file or directory"));
    }

    void openCopiesTheChosenFileAndSaveUsesItsLine1() {
        // A task copied to another name outside the program still names its first path.
        const QString stored = Tasks() + "first.tsk";
        const QString copy = Tasks() + "copy.tsk";
        WriteTask(copy, stored.toStdString() + "\r\n70\r\n1:3");
        Open();
        dialogs_->files.push_back(copy);
        Trigger("MOpen");
        QCOMPARE(dialogs_->fileDialogs[0].Title, QString("Open"));
        QVERIFY(dialogs_->fileDialogs[0].Open);
        QCOMPARE(ReadBytes(Current()), ReadBytes(copy));
        QCOMPARE(form_->windowTitle(), QString(" Task - first.tsk"));
        QCOMPARE(T1()->text(), QString("70"));
        QCOMPARE(ReadBytes(Store()), std::string("records"));

        Trigger("MSave");
        QCOMPARE(dialogs_->fileDialogs.size(), std::size_t{1});
        QCOMPARE(ReadBytes(stored), ReadBytes(copy));
    }

    void cancelledOrFailedOpenChangesNothing_data() {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<int>("messages");
        QTest::newRow("cancelled") << std::optional<QString>() << 0;
        QTest::newRow("unreadable") << std::optional<QString>("/nonexistent/x.tsk") << 1;
    }

    void cancelledOrFailedOpenChangesNothing() {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(int, messages);
        WriteTask(Current(), "/x/a.tsk\r\n40\r\n1:1");
        const std::string before = ReadBytes(Current());
        Open();
        dialogs_->files.push_back(chosen);
        Trigger("MOpen");
        QCOMPARE(static_cast<int>(dialogs_->messages.size()), messages);
        QCOMPARE(ReadBytes(Current()), before);
        QCOMPARE(form_->windowTitle(), QString(" Task - a.tsk"));
    }

    // A task file is small: anything else is refused at once, saying why, and Current.tsk stays.
    void openRefusesWhatIsNoTaskFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("FIFO") << "fifo"
                              << "it is a named pipe (FIFO), not an ordinary file, and Skrivo "
                                 "reads only ordinary files";
        QTest::newRow("link to /dev/zero")
            << "zero"
            << "it is a device, not an ordinary file, and Skrivo reads only ordinary files";
        QTest::newRow("folder")
            << "folder"
            << "it is a folder, not an ordinary file, and Skrivo reads only ordinary files";
        QTest::newRow("over 2 MiB")
            << "long"
            << "it holds more than 2097152 bytes, more than a task file may hold";
        QTest::newRow("more lines than a task has")
            << "lines"
            << "it has 104858 task lines, and a task has at most 104857";
    }
    void openRefusesWhatIsNoTaskFile() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        WriteTask(Current(), "/x/a.tsk\r\n40\r\n1:1");
        const std::string before = ReadBytes(Current());
        const QString chosen = Tasks() + "chosen.tsk";
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", chosen));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(chosen));
        } else if (kind == "long") {
            WriteTask(chosen, "t\r\n40\r\n1:1" + std::string(2 << 20, ' '));
        } else {
            std::string text = "t\r\n40";
            for (int line = 1; line <= 104858; ++line) {
                text += "\r\n1:1";
            }
            WriteTask(chosen, text + "\r\n\r\n");
        }
        Open();
        dialogs_->files.push_back(chosen);
        QElapsedTimer timer;
        timer.start();
        Trigger("MOpen");
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text,
                 "The task could not be opened.\n\nFile: " + chosen + "\nError: " + why);
        QCOMPARE(ReadBytes(Current()), before);
        QCOMPARE(form_->windowTitle(), QString(" Task - a.tsk"));
    }

    // Current.tsk too long for a task, or of more lines than a task has, is not shown: the editor
    // starts with a new task and says why. Millions of empty lines at its end show as none.
    void activeTaskTooLongStartsANewOne_data() {
        QTest::addColumn<std::string>("stored");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("t2");
        QTest::newRow("over 2 MiB")
            << ScrambleText("t\r\n40\r\n1:1" + std::string(2 << 20, ' '))
            << "it holds more than 2097152 bytes, more than a task file may hold"
            << "";
        std::string lines = "t\r\n40";
        for (int line = 1; line <= 104858; ++line) {
            lines += "\r\n1:1";
        }
        QTest::newRow("more lines than a task has")
            << ScrambleText(lines) << "it has 104858 task lines, and a task has at most 104857"
            << "";
        QTest::newRow("two million line breaks")
            << ScrambleText("t\r\n40\r\n1:1\r\n" + std::string((2 << 20) - 20, '\r')) << ""
            << "1:1";
    }
    void activeTaskTooLongStartsANewOne() {
        QFETCH(std::string, stored);
        QFETCH(QString, why);
        QFETCH(QString, t2);
        WriteBytes(Current(), stored);
        QElapsedTimer timer;
        timer.start();
        Open();
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(T2()->toPlainText(), t2);
        if (why.isEmpty()) {
            QVERIFY(dialogs_->messages.empty());
            QCOMPARE(T1()->text(), QString("40"));
            return;
        }
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text,
                 "The active task could not be loaded; the editor starts with a new task.\n\n"
                 "File: " +
                     Current() + "\nError: " + why);
        QCOMPARE(form_->windowTitle(), QString(" Task - Untitled"));
        QCOMPARE(ReadBytes(Current()), stored);
    }

    // A Current.tsk that cannot be read (Skrivo never reads its data files through a link) is
    // refused the same way: the editor starts a new task, and the program goes on.
    void activeTaskUnreadableStartsANewOne() {
        const QString elsewhere = Current() + ".elsewhere";
        WriteBytes(elsewhere, ScrambleText("t\r\n40\r\n1:1"));
        QFile::remove(Current());
        QVERIFY(QFile::link(elsewhere, Current()));
        Open();
        QCOMPARE(T2()->toPlainText(), QString());
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QVERIFY2(dialogs_->messages[0].text.startsWith(
                     "The active task could not be loaded; the editor starts with a new task.\n\n"
                     "File: " +
                     Current() + "\nError: it is a symbolic link"),
                 qPrintable(dialogs_->messages[0].text));
        QCOMPARE(form_->windowTitle(), QString(" Task - Untitled"));
    }

    void closeWritesTheTaskAndSignals_data() {
        QTest::addColumn<QString>("t1");
        QTest::newRow("blanks around") << " 25 ";
        // Pasted through the box's context menu, which keeps line breaks: they must not add task
        // lines that were never checked (found by fuzzing the editor's checks).
        QTest::newRow("line break pasted") << "25\r\n9:";
        QTest::newRow("line feed pasted") << "2\n5";
    }
    void closeWritesTheTaskAndSignals() {
        QFETCH(QString, t1);
        Open();
        QSignalSpy unloaded(form_.data(), &TaskEditor::Unloaded);
        QSignalSpy kept(form_.data(), &TaskEditor::RecordsKept);
        T1()->setText(t1);
        T2()->setPlainText("1:2\n3:1\n\n");
        QVERIFY(form_->close());
        QCOMPARE(unloaded.count(), 1);
        // The store held "records": they were put aside for the program to offer back.
        QCOMPARE(kept.count(), 1);
        QCOMPARE(ReadBytes(Working() + "Previous.Dat"), std::string("records"));
        QCOMPARE(ReadTask(Current()), std::string("Untitled\r\n25\r\n1:2\r\n3:1\r\n\r\n"));
        QVERIFY(!QFileInfo::exists(Store()));
    }

    void closeRefusesWhatCannotBecomeAStore_data() {
        QTest::addColumn<QString>("t1");
        QTest::addColumn<int>("lines");
        QTest::newRow("beyond 32 bits") << "999999" << 2148;
        // Pasted into T1 through its context menu, which the key filter does not see.
        QTest::newRow("1e9 pasted") << "1e9" << 2;
        QTest::newRow("beyond 1 MiB") << "600000" << 2;
    }
    void closeRefusesWhatCannotBecomeAStore() {
        QFETCH(QString, t1);
        QFETCH(int, lines);
        Open();
        QStringList text;
        for (int line = 1; line <= lines; ++line) {
            text << QString("%1:%1").arg(line);
        }
        T1()->setText(t1);
        T2()->setPlainText(text.join('\n'));
        QVERIFY(!form_->close());
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].title, QString("Skrivo"));
        QCOMPARE(dialogs_->messages[0].icon, QMessageBox::Warning);
        QVERIFY(dialogs_->messages[0].text.contains("more than 1048576 characters per record"));
        QVERIFY(!QFileInfo::exists(Current()));
        QCOMPARE(ReadBytes(Store()), std::string("records"));
    }
};

QTEST_MAIN(TaskEditorTest)
#include "TaskEditorTest.moc"
