// The paste run over the simulated desktop: the keys a table receives, the texts put on the
// clipboard, the cells that arrive, and where a run stops when the target goes away.

#include "runs/PasteRun.h"

#include "RunsLogLines.h"
#include "TaskFileFixture.h"
#include "exchange/Timeouts.h"
#include "platform/ClipboardText.h"
#include "runs/RunTexts.h"
#include "sim/SimDesktop.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>

using namespace skrivo;
using platform::sim::SimCall;
using platform::sim::SimDesktop;
using platform::sim::SimTable;

namespace {

using Records = QList<QStringList>;

// Records what the run asks of its window.
class FakeView : public RunView {
public:
    explicit FakeView(SimDesktop& desktop) : desktop_(desktop) {}

    WindowId mainWindow = 0;
    std::vector<RunProgress> progress;
    int mainShown = 0;
    // At ShowMainWindow: the desktop's calls and yields so far.
    std::size_t callsAtShow = 0;
    int yieldsAtShow = 0;

    void ShowProgress(const RunProgress& shown) override { progress.push_back(shown); }
    WindowId ShowMainWindow() override {
        ++mainShown;
        callsAtShow = desktop_.Calls().size();
        yieldsAtShow = desktop_.Yields();
        return mainWindow;
    }

private:
    SimDesktop& desktop_;
};

// A task and a store in a temporary working folder, a main window and a table on the simulated
// desktop, the table's cursor on the first target cell (row 1, column 1) and the table the
// foreign window last active.
struct Fixture {
    static constexpr int StartRow = 1;
    static constexpr int StartColumn = 1;

    QTemporaryDir dir;
    DataFolders folders = testing::WorkingIn(dir);
    ActiveTask task;
    RecordStore store{folders.StorePath};
    SimDesktop desktop;
    exchange::Desktop platform{desktop.AsPlatform()};
    FakeView view{desktop};
    PasteRun run{store, task, ActiveTaskPath(folders), platform, view};
    // What the last Paste returned, and the desktop's calls from the main window's showing to
    // the run's return.
    RunOutcome outcome;
    std::vector<SimCall> callsAfterShow;
    SimTable* table = nullptr;
    // The last foreign window in the foreground, which the run pastes into.
    WindowId target = 0;
    std::string storeBefore;

    RunOutcome Paste(PasteMode mode) {
        outcome = run.Paste(mode, target);
        const std::vector<SimCall> calls = desktop.Calls();
        callsAfterShow.assign(
            calls.begin() + static_cast<std::ptrdiff_t>(std::min(view.callsAtShow, calls.size())),
            calls.end());
        return outcome;
    }

    static std::string TaskText(const QStringList& lines, int fieldLength) {
        std::string text = "paste.tsk\r\n" + std::to_string(fieldLength);
        for (const QString& line : lines) {
            text += "\r\n" + line.toStdString();
        }
        return text;
    }
    void WriteTask(const QStringList& lines, int fieldLength = 20) {
        testing::WriteActiveTask(folders, TaskText(lines, fieldLength));
    }

    void Start(const QStringList& lines, const Records& records, int fieldLength = 20) {
        QVERIFY(testing::StartWithTask(folders, TaskText(lines, fieldLength), task, store));
        for (qsizetype r = 0; r < records.size(); ++r) {
            if (r > 0) {
                store.AppendBlankRecord();
            }
            std::vector<std::string> values;
            for (const QString& value : records[r]) {
                values.push_back(value.toStdString());
            }
            store.WriteFields(static_cast<std::int32_t>(r), 0, values);
        }
        store.SetCurrentRecord(0);
        view.mainWindow = desktop.AddWindow(" Skrivo v1.01", 0, false).Id();
        table = &desktop.AddTable("Sheet");
        table->SetCursor(StartRow, StartColumn);
        target = table->Id();
        storeBefore = StoreBytes();
        desktop.ClearCalls();
    }

    std::string StoreBytes() const {
        QFile file(QString::fromStdString(store.Path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
    }

    QStringList Keys() const {
        QStringList keys;
        for (const std::string& key : table->ReceivedKeys()) {
            keys << QString::fromStdString(key);
        }
        return keys;
    }

    QStringList ClipboardTexts() const {
        QStringList texts;
        for (const SimCall& call : desktop.CallsOf(SimCall::Kind::Own)) {
            if (call.ok && call.hasText) {
                texts << QString::fromStdString(platform::LfToCrLf(call.text));
            }
        }
        return texts;
    }

    // The table's filled cells as "row,column=text".
    QStringList Cells() const {
        QStringList cells;
        const SimTable::Cells& all = table->AllCells();
        for (std::size_t row = 0; row < all.size(); ++row) {
            for (std::size_t column = 0; column < all[row].size(); ++column) {
                if (!all[row][column].empty()) {
                    cells << QStringLiteral("%1,%2=%3")
                                 .arg(row)
                                 .arg(column)
                                 .arg(QString::fromStdString(all[row][column]));
                }
            }
        }
        return cells;
    }

    // The run ended as every run ends: main window shown, one yield, raised without taking the
    // focus and left an ordinary window, RunState 0; the store and CurrentRecord as they were.
    void VerifyEnded(std::int32_t currentRecord) {
        QCOMPARE(view.mainShown, 1);
        QCOMPARE(desktop.Yields(), view.yieldsAtShow + 1);
        QVERIFY(std::none_of(callsAfterShow.begin(), callsAfterShow.end(), [](const SimCall& call) {
            return call.kind == SimCall::Kind::BringToFront ||
                   call.kind == SimCall::Kind::ShowAndActivate || call.kind == SimCall::Kind::Send;
        }));
        QVERIFY(!desktop.Find(view.mainWindow)->IsTopmost());
        QCOMPARE(run.State(), RunState::Idle);
        QCOMPARE(store.CurrentRecord(), currentRecord);
        QCOMPARE(StoreBytes(), storeBefore);
    }

    // Every key string reached the target and waited until it was handled, and each Ctrl+V's
    // text was taken before the clipboard changed again: the hand-over that keeps a slow target
    // from pasting the next field's text.
    void VerifyHandOver() const {
        bool awaitingTake = false;
        for (const SimCall& call : desktop.Calls()) {
            if (call.kind == SimCall::Kind::Send) {
                QVERIFY(call.wait);
                QCOMPARE(call.window, target);
                awaitingTake = call.text == "^{v}";
            } else if (call.kind == SimCall::Kind::AwaitInputHandled) {
                QCOMPARE(call.window, target);
                awaitingTake = false;
            } else if (call.kind == SimCall::Kind::Own) {
                QVERIFY(!awaitingTake);
            }
        }
    }
};

} // namespace

// A task, the records in the store, the paste button and the current record; what reaches the
// table.
struct PasteCase {
    QStringList lines{};
    Records records{};
    int mode = 0;
    int current = 0;
    QStringList keys{};
    QStringList clipboard{};
    QStringList cells{};
};
Q_DECLARE_METATYPE(PasteCase)

class PasteRunTest : public QObject {
    Q_OBJECT

private slots:
    void Pastes_data();
    void Pastes();
    void StoreRecordCount_data();
    void StoreRecordCount();
    void CancelDuringSecondOfFive();
    void CancelClickTakesTheKeyboard();
    void NothingBeforeAnyForeignWindow();
    void PasteWhileRunningIsIgnored();
    void RefusedBeforeAnyKey_data();
    void RefusedBeforeAnyKey();
    void KeysOffTheLayout();
    void Faults_data();
    void Faults();
    void LogsStartAndEnd_data();
    void LogsStartAndEnd();
};

void PasteRunTest::Pastes_data() {
    QTest::addColumn<PasteCase>("row");

    const int thisRecord = static_cast<int>(PasteMode::ThisRecord);
    const int allRecords = static_cast<int>(PasteMode::AllRecords);

    QTest::newRow("columns 1 to 4 arrive as 4 to 1")
        << PasteCase{.lines = QStringList{"1:4", "2:3", "3:2", "4:1"},
                     .records = Records{{"a", "b", "c", "d"}},
                     .mode = thisRecord,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}", "{TAB}", "^{v}",
                                         "{TAB}", "^{v}"},
                     .clipboard = QStringList{"d", "c", "b", "a"},
                     .cells = QStringList{"1,1=d", "1,2=c", "1,3=b", "1,4=a"}};
    QTest::newRow("gaps, all of two records") << PasteCase{
        .lines = QStringList{"1:1", "4:4", "8:8"},
        .records = Records{{"a0", "b0", "c0"}, {"a1", "b1", "c1"}},
        .mode = allRecords,
        .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB 3}", "^{v}", "{TAB 4}", "^{v}",
                            "{DOWN}+{TAB 7}", "^{v}", "{TAB 3}", "^{v}", "{TAB 4}", "^{v}"},
        .clipboard = QStringList{"a0", "b0", "c0", "a1", "b1", "c1"},
        .cells = QStringList{"1,1=a0", "1,4=b0", "1,8=c0", "2,1=a1", "2,4=b1", "2,8=c1"}};
    QTest::newRow("paste numbers 2, 7, 1") << PasteCase{
        .lines = QStringList{"1:2", "2:7", "3:1"},
        .records = Records{{"x", "y", "z"}, {"x2", "y2", "z2"}},
        .mode = allRecords,
        .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}", "{TAB 5}", "^{v}",
                            "{DOWN}+{TAB 6}", "^{v}", "{TAB}", "^{v}", "{TAB 5}", "^{v}"},
        .clipboard = QStringList{"z", "x", "y", "z2", "x2", "y2"},
        .cells = QStringList{"1,1=z", "1,2=x", "1,7=y", "2,1=z2", "2,2=x2", "2,7=y2"}};
    QTest::newRow("empty middle field keeps its moves")
        << PasteCase{.lines = QStringList{"1:1", "2:2", "3:3"},
                     .records = Records{{"a", "", "c"}},
                     .mode = thisRecord,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "{TAB}", "^{v}"},
                     .clipboard = QStringList{"a", "c"},
                     .cells = QStringList{"1,1=a", "1,3=c"}};
    QTest::newRow("leading blanks kept, trailing and blank-only never sent")
        << PasteCase{.lines = QStringList{"1:1", "2:2", "3:3"},
                     .records = Records{{"  lead  ", "   ", "x"}},
                     .mode = thisRecord,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "{TAB}", "^{v}"},
                     .clipboard = QStringList{"  lead", "x"},
                     .cells = QStringList{"1,1=  lead", "1,3=x"}};
    QTest::newRow("one task line: the row move is Down alone")
        << PasteCase{.lines = QStringList{"1:3"},
                     .records = Records{{"r0"}, {"r1"}, {"r2"}},
                     .mode = allRecords,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{DOWN}", "^{v}", "{DOWN}", "^{v}"},
                     .clipboard = QStringList{"r0", "r1", "r2"},
                     .cells = QStringList{"1,1=r0", "2,1=r1", "3,1=r2"}};
    QTest::newRow("this record is the one shown")
        << PasteCase{.lines = QStringList{"1:1", "2:2"},
                     .records = Records{{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}},
                     .mode = thisRecord,
                     .current = 2,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}"},
                     .clipboard = QStringList{"a2", "b2"},
                     .cells = QStringList{"1,1=a2", "1,2=b2"}};
    QTest::newRow("all records from the first, whatever is shown")
        << PasteCase{.lines = QStringList{"1:1", "2:2"},
                     .records = Records{{"a0", "b0"}, {"a1", "b1"}},
                     .mode = allRecords,
                     .current = 1,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}", "{DOWN}+{TAB}",
                                         "^{v}", "{TAB}", "^{v}"},
                     .clipboard = QStringList{"a0", "b0", "a1", "b1"},
                     .cells = QStringList{"1,1=a0", "1,2=b0", "2,1=a1", "2,2=b1"}};
    QTest::newRow("text beyond ASCII arrives whole")
        << PasteCase{.lines = QStringList{"1:1"},
                     .records = Records{{"é ł Я 漢"}},
                     .mode = thisRecord,
                     .keys = QStringList{"{TAB}+{TAB}", "^{v}"},
                     .clipboard = QStringList{"é ł Я 漢"},
                     .cells = QStringList{"1,1=é ł Я 漢"}};
}

void PasteRunTest::Pastes() {
    QFETCH(PasteCase, row);

    Fixture f;
    f.Start(row.lines, row.records);
    f.store.SetCurrentRecord(row.current);
    f.Paste(static_cast<PasteMode>(row.mode));

    QCOMPARE(f.Keys(), row.keys);
    QCOMPARE(f.ClipboardTexts(), row.clipboard);
    QCOMPARE(f.Cells(), row.cells);
    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
    const qsizetype pasted =
        row.mode == static_cast<int>(PasteMode::ThisRecord) ? 1 : row.records.size();
    QCOMPARE(f.outcome.summary,
             std::to_string(pasted) + (pasted == 1 ? " record pasted" : " records pasted"));
    QCOMPARE(f.view.progress.size(), static_cast<std::size_t>(pasted));
    QCOMPARE(f.view.progress.back().record, pasted);
    QCOMPARE(f.view.progress.back().total, pasted);
    f.VerifyHandOver();
    f.VerifyEnded(row.current);
}

void PasteRunTest::StoreRecordCount_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("rows");
    // Records of 4 bytes; a part of a record counts to the nearest whole, halves to even.
    QTest::newRow("empty store") << 0 << 0;
    QTest::newRow("two whole records") << 8 << 2;
    QTest::newRow("2.25 records") << 9 << 2;
    QTest::newRow("2.5 records") << 10 << 2;
    QTest::newRow("2.75 records") << 11 << 3;
    QTest::newRow("3.5 records") << 14 << 4;
}

void PasteRunTest::StoreRecordCount() {
    QFETCH(int, bytes);
    QFETCH(int, rows);

    Fixture f;
    f.Start({"1:1"}, {{"x"}}, 4);
    std::filesystem::resize_file(f.store.Path(), 0);
    QFile store(QString::fromStdString(f.store.Path()));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(QByteArray("abcdefghijklmnop").left(bytes));
    store.close();
    f.storeBefore = f.StoreBytes();

    f.Paste(PasteMode::AllRecords);

    QCOMPARE(f.Keys().count("^{v}"), rows);
    QCOMPARE(f.Keys().count("{DOWN}"), std::max(rows - 1, 0));
    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
    f.VerifyEnded(0);
}

void PasteRunTest::CancelDuringSecondOfFive() {
    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}, {"a4", "b4"}});
    int pastes = 0;
    bool cancelled = false;
    f.desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view keys) {
        // The user presses Cancel (twice) while the second record is being pasted.
        if (keys == "^{v}" && ++pastes == 3) {
            cancelled = f.run.Cancel() && f.run.Cancel();
            QCOMPARE(f.run.State(), RunState::CancelRequested);
            QCOMPARE(f.desktop.Foreground(), f.table->Id());
        }
    });
    f.Paste(PasteMode::AllRecords);

    QVERIFY(cancelled);
    QCOMPARE(f.outcome.summary, std::string("2 of 5 records pasted, then cancelled"));
    QCOMPARE(f.view.progress.size(), std::size_t{2});
    QCOMPARE(f.Keys(), (QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}", "{DOWN}+{TAB}", "^{v}",
                                    "{TAB}", "^{v}"}));
    QCOMPARE(f.Cells(), (QStringList{"1,1=a0", "1,2=b0", "2,1=a1", "2,2=b1"}));
    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
    f.VerifyEnded(0);
    QVERIFY(!f.run.Cancel());
}

// The click on Cancel makes the paste window the active one while a key string is handled; the
// Cancel itself is heard only at the next yield. That is a cancel, not a stop with a box.
void PasteRunTest::CancelClickTakesTheKeyboard() {
    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
    const WindowId runWindow =
        f.desktop.AddWindow("Select the first cell to paste to ...", 0, false).Id();
    bool clicked = false;
    f.desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view keys) {
        if (keys == "{TAB}" && f.table->Row() == 2 && !clicked) {
            clicked = true;
            f.desktop.Focus(runWindow);
        }
    });
    f.desktop.SetYieldHook([&] {
        if (clicked && f.run.State() == RunState::Running) {
            QVERIFY(f.run.Cancel());
        }
    });
    f.Paste(PasteMode::AllRecords);

    QVERIFY(clicked);
    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
    QCOMPARE(f.outcome.summary, std::string("1 of 3 records pasted, then cancelled"));
    QVERIFY(f.desktop.Find(runWindow)->ReceivedKeys().empty());
    f.VerifyEnded(0);
}

void PasteRunTest::NothingBeforeAnyForeignWindow() {
    Fixture f;
    f.Start({"1:1"}, {{"x"}});
    f.target = 0;
    QCOMPARE(f.Paste(PasteMode::ThisRecord).kind, RunOutcome::Kind::NoTarget);
    QCOMPARE(f.Paste(PasteMode::AllRecords).kind, RunOutcome::Kind::NoTarget);

    QVERIFY(f.desktop.Calls().empty());
    QCOMPARE(f.view.mainShown, 0);
    QCOMPARE(f.run.State(), RunState::Idle);
    // Cancel without a run closes the window.
    QVERIFY(!f.run.Cancel());
}

// A second paste while the run yields (a click that came in meanwhile) starts nothing: the first
// run's records arrive as if it had not been there.
void PasteRunTest::PasteWhileRunningIsIgnored() {
    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a0", "b0"}, {"a1", "b1"}});
    std::vector<RunOutcome::Kind> nested;
    f.desktop.SetYieldHook([&f, &nested] {
        if (nested.empty()) {
            nested.push_back(f.run.Paste(PasteMode::ThisRecord, f.target).kind);
            QCOMPARE(f.run.State(), RunState::Running);
        }
    });
    f.Paste(PasteMode::AllRecords);

    QCOMPARE(nested, std::vector<RunOutcome::Kind>{RunOutcome::Kind::AlreadyRunning});
    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
    QCOMPARE(f.outcome.summary, std::string("2 records pasted"));
    QCOMPARE(f.Keys(), (QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}", "{DOWN}+{TAB}", "^{v}",
                                    "{TAB}", "^{v}"}));
    QCOMPARE(f.Cells(), (QStringList{"1,1=a0", "1,2=b0", "2,1=a1", "2,2=b1"}));
    f.VerifyEnded(0);
}

void PasteRunTest::RefusedBeforeAnyKey_data() {
    QTest::addColumn<QStringList>("lines");
    // The task written over Current.tsk after it was loaded; "-" removes it, "->" makes it
    // a link to it.
    QTest::addColumn<QStringList>("rewritten");
    QTest::addColumn<int>("mode");
    // "" makes the store a folder; otherwise its length in records of one byte.
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const int allRecords = static_cast<int>(PasteMode::AllRecords);
    const QString nothing = QStringLiteral(" Nothing was pasted.");
    const QString pasteNumbers =
        "The paste field numbers of the active task must all be different and at least 1." +
        nothing;

    QTest::newRow("Current.tsk missing")
        << QStringList{"1:1"} << QStringList{"-"} << allRecords << "1"
        << "Warning"
        << "The file - %1Current.tsk is Missing";
    QTest::newRow("Current.tsk cannot be read")
        << QStringList{"1:1"} << QStringList{"->"} << allRecords << "1"
        << "Skrivo"
        << "The file %1Current.tsk cannot be read (it is a symbolic link; Skrivo keeps only "
           "ordinary files in its data folder and neither follows nor changes links there)." +
               nothing;
    QTest::newRow("task line without a colon")
        << QStringList{"1:1", "2:2"} << QStringList{"1:1", "22"} << allRecords << "2"
        << "Skrivo"
        << "The active task cannot be used: each task line needs a copy field number, a colon "
           "and a paste field number." +
               nothing;
    QTest::newRow("task changed since it was loaded")
        << QStringList{"1:1", "2:2"} << QStringList{"1:1", "2:2", "3:3"} << allRecords << "2"
        << "Skrivo"
        << "The active task has changed since it was loaded, so its fields no longer match the "
           "records." +
               nothing;
    QTest::newRow("repeated paste numbers leave a rank without a field")
        << QStringList{"1:5", "2:5", "3:2"} << QStringList{} << allRecords << "3"
        << "Skrivo" << pasteNumbers;
    QTest::newRow("repeated paste numbers that rank as a permutation")
        << QStringList{"1:1", "2:1"} << QStringList{} << allRecords << "2"
        << "Skrivo" << pasteNumbers;
    QTest::newRow("paste number 0")
        << QStringList{"1:0", "2:1"} << QStringList{} << allRecords << "2"
        << "Skrivo" << pasteNumbers;
    // "{TAB 100001}" is more than the key reader takes; the run stopped after the first field.
    QTest::newRow("paste columns too far apart")
        << QStringList{"1:1", "2:100002"} << QStringList{} << allRecords << "2"
        << "Skrivo"
        << "The paste field numbers of the active task are too far apart: the first and the last "
           "may be at most 100000 columns apart." +
               nothing;
    QTest::newRow("store cannot be read")
        << QStringList{"1:1"} << QStringList{} << allRecords << ""
        << "Skrivo"
        << "The file %1Main.Dat cannot be read (Is a directory)." + nothing;
    QTest::newRow("more records than 32 bits count")
        << QStringList{"1:1"} << QStringList{} << allRecords << "2147483648"
        << "Skrivo"
        << "The record store holds more than 2147483647 records." + nothing;
}

void PasteRunTest::RefusedBeforeAnyKey() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rewritten);
    QFETCH(int, mode);
    QFETCH(QString, store);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Fixture f;
    f.Start(lines, {}, 1);
    if (rewritten == QStringList{"-"}) {
        QVERIFY(QFile::remove(QString::fromStdString(ActiveTaskPath(f.folders))));
    } else if (rewritten == QStringList{"->"}) {
        const QString task = QString::fromStdString(ActiveTaskPath(f.folders));
        QVERIFY(QFile::rename(task, task + ".elsewhere"));
        QVERIFY(QFile::link(task + ".elsewhere", task));
    } else if (!rewritten.isEmpty()) {
        f.WriteTask(rewritten, 1);
    }
    std::filesystem::remove(f.store.Path());
    if (store.isEmpty()) {
        std::filesystem::create_directory(f.store.Path());
    } else {
        QFile file(QString::fromStdString(f.store.Path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(store.toLongLong()));
    }

    f.Paste(static_cast<PasteMode>(mode));

    QCOMPARE(f.desktop.CallsOf(SimCall::Kind::BringToFront).size(), std::size_t{0});
    QCOMPARE(f.desktop.CallsOf(SimCall::Kind::Send).size(), std::size_t{0});
    QCOMPARE(f.desktop.CallsOf(SimCall::Kind::Own).size(), std::size_t{0});
    if (text.contains("%1")) {
        text = text.arg(QString::fromStdString(f.folders.WorkingDir));
    }
    QCOMPARE(QString::fromStdString(f.outcome.message), text);
    // The missing-task warning (its own title, no icon) comes with the alert sound before it.
    const bool warning = title == "Warning";
    QCOMPARE(f.outcome.kind, warning ? RunOutcome::Kind::TaskMissing : RunOutcome::Kind::Refused);
    QCOMPARE(f.desktop.CallsOf(SimCall::Kind::PlayAlertSound).size(), std::size_t{warning});
    // Nothing on screen: the window shows the refusal and hands back.
    QCOMPARE(f.view.mainShown, 0);
    QCOMPARE(f.run.State(), RunState::Idle);
}

// A layout without the v of Ctrl+V, where the desktop cannot add a key for it: the run is
// refused before its first key, naming the key, rather than stopped after it has moved the cursor.
void PasteRunTest::KeysOffTheLayout() {
    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a", "b"}});
    f.desktop.SetOffLayout(U'v');
    f.Paste(PasteMode::AllRecords);

    QCOMPARE(f.outcome.kind, RunOutcome::Kind::Refused);
    QCOMPARE(f.outcome.message,
             std::string("The keys \"^{v}\" are not on the keyboard layout, and this desktop lets "
                         "Skrivo type only what the layout has. Add a keyboard layout that has "
                         "them. Nothing was pasted."));
    QVERIFY(f.desktop.Calls().empty());
    QCOMPARE(f.run.State(), RunState::Idle);
}

void PasteRunTest::Faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("keys");
    // "" when the run completes.
    QTest::addColumn<QString>("stoppedAt");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("done");

    const QStringList all{"{TAB}+{TAB}",  "^{v}", "{TAB}", "^{v}",
                          "{DOWN}+{TAB}", "^{v}", "{TAB}", "^{v}"};
    QTest::newRow("target closed mid-record")
        << "close" << QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}"} << "record 1, field 2"
        << "The target window could not be brought to the front. The window has closed."
        << "0 records";
    QTest::newRow("target's dialog took the keyboard after a tab")
        << "dialog" << all.mid(0, 6) << "record 2, field 2"
        << "The target window could not be brought to the front. The window did not come to "
           "the front in time. The text pasted last holds a line break or a tab, for which many "
           "programs "
           "open a dialog that takes the keyboard."
        << "1 record";
    QTest::newRow("clipboard cannot be set beyond the retries")
        << "set text" << QStringList{"{TAB}+{TAB}"} << "record 1, field 1"
        << "The text could not be put on the clipboard. The connection to the display is "
           "broken."
        << "0 records";
    QTest::newRow("clipboard set within the retries") << "set text late" << all << ""
                                                      << ""
                                                      << "2 records";
    QTest::newRow("target never takes the pasted text")
        << "ignores paste" << QStringList{"{TAB}+{TAB}", "^{v}"} << "record 1, field 1"
        << "The target program did not take the text to paste."
        << "0 records";
    // A clipboard manager's reads of the text are not the target's.
    QTest::newRow("a clipboard manager reads the text, the target does not")
        << "manager reads" << QStringList{"{TAB}+{TAB}", "^{v}"} << "record 1, field 1"
        << "The target program did not take the text to paste."
        << "0 records";
    QTest::newRow("another program takes the clipboard from every text at once")
        << "manager takes" << QStringList{"{TAB}+{TAB}"} << "record 1, field 1"
        << "The text could not be put on the clipboard. Another program took the clipboard "
           "meanwhile."
        << "0 records";
    QTest::newRow("the user activates another window during a tab")
        << "click elsewhere" << QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}"} << "record 1, field 2"
        << QString(runtexts::TargetLostKeyboardDuringKeys) << "0 records";
}

void PasteRunTest::Faults() {
    QFETCH(QString, fault);
    QFETCH(QStringList, keys);
    QFETCH(QString, stoppedAt);
    QFETCH(QString, reason);
    QFETCH(QString, done);

    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a0", "b0"}, {"a\t1", "b1"}});
    platform::sim::SimWindow* dialog = nullptr;
    if (fault == "close") {
        f.desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view sent) {
            if (sent == "{TAB}") {
                f.desktop.Close(f.table->Id());
            }
        });
    } else if (fault == "dialog") {
        f.desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view sent) {
            if (sent == "^{v}" && f.table->Cell(f.table->Row(), f.table->Column()) == "a\t1") {
                dialog = &f.desktop.OpenDialog("Text Import", f.table->Id());
            }
        });
    } else if (fault == "set text") {
        f.desktop.FailOwns(timeouts::ClipboardSetRetries + 1);
    } else if (fault == "set text late") {
        f.desktop.FailOwns(timeouts::ClipboardSetRetries);
    } else if (fault == "ignores paste") {
        f.table->SetIgnoresPaste(true);
    } else if (fault == "manager reads") {
        f.table->SetIgnoresPaste(true);
        f.desktop.SetClipboardReader(true);
    } else if (fault == "manager takes") {
        f.desktop.SetClipboardTaker("manager", 0);
    } else if (fault == "click elsewhere") {
        const WindowId other = f.desktop.AddWindow("editor", 0, false).Id();
        f.desktop.SetKeyHook([&f, other](platform::sim::SimWindow*, std::string_view sent) {
            if (sent == "{TAB}") {
                f.desktop.Focus(other);
            }
        });
    }

    f.Paste(PasteMode::AllRecords);

    QCOMPARE(f.Keys(), keys);
    if (dialog != nullptr) {
        QVERIFY(dialog->ReceivedKeys().empty());
    }
    if (stoppedAt.isEmpty()) {
        QCOMPARE(f.outcome.kind, RunOutcome::Kind::Finished);
        // One yield before each record and one at the end, besides the retries.
        QCOMPARE(f.desktop.Yields(), timeouts::ClipboardSetRetries + 3);
    } else {
        QCOMPARE(f.outcome.kind, RunOutcome::Kind::Stopped);
        // A run that ends early never reads as done: it says how far it came, where it
        // stopped and why.
        const QString summary = done + " pasted, stopped at " + stoppedAt + ": " + reason;
        QCOMPARE(QString::fromStdString(f.outcome.message),
                 summary + "\n\nThe fields before it have been pasted. The records are unchanged.");
        QCOMPARE(f.outcome.summary, summary.toStdString());
    }
    f.VerifyHandOver();
    f.VerifyEnded(0);
}

QTEST_APPLESS_MAIN(PasteRunTest)
#include "PasteRunTest.moc"

void PasteRunTest::LogsStartAndEnd_data() {
    QTest::addColumn<int>("mode");
    // The Ctrl+V at which Cancel is pressed; 0 for none.
    QTest::addColumn<int>("cancelAtPaste");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("this record") << static_cast<int>(PasteMode::ThisRecord) << 0
                                 << QStringList{
                                        "paste run started: 1 record from record 2 into window %1",
                                        "paste run ended, finished - 1 record pasted"};
    QTest::newRow("all records, cancelled")
        << static_cast<int>(PasteMode::AllRecords) << 3
        << QStringList{"paste run started: 3 records from record 1 into window %1",
                       "paste run ended, cancelled - 2 of 3 records pasted, then cancelled"};
}

void PasteRunTest::LogsStartAndEnd() {
    QFETCH(int, mode);
    QFETCH(int, cancelAtPaste);
    QFETCH(QStringList, lines);

    Fixture f;
    f.Start({"1:1", "2:2"}, {{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}});
    f.store.SetCurrentRecord(1);
    int pastes = 0;
    f.desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view keys) {
        if (keys == "^{v}" && ++pastes == cancelAtPaste) {
            f.run.Cancel();
        }
    });
    testing::RunsLogLines log;
    f.Paste(static_cast<PasteMode>(mode));

    for (QString& line : lines) {
        line.replace(QStringLiteral("%1"), QStringLiteral("0x%1").arg(f.target, 0, 16));
    }
    QCOMPARE(log.Of("paste"), lines);
}
