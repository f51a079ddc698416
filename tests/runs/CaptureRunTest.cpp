// The capture run over the simulated desktop: the keys a table receives, the fields stored, the
// record positions afterwards, Cancel, the copy time-out, and every way the run refuses or stops.

#include "runs/CaptureRun.h"

#include "FullDisk.h"
#include "RunsLogLines.h"
#include "TaskFileFixture.h"
#include "exchange/Timeouts.h"
#include "runs/RunTexts.h"
#include "sim/SimDesktop.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

using namespace skrivo;
using namespace skrivo::platform;
using namespace skrivo::platform::sim;

using Texts = std::vector<std::string>;
using Records = std::vector<Texts>;
using Kind = RunOutcome::Kind;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Records)

namespace {

// The windows as the run sees them: a log of what the run asked of the grid and the windows, and
// the run's state when it hid its control window.
class RecordingView final : public CaptureView {
public:
    const CaptureRun* run = nullptr;
    std::optional<RunState> stateAtHide;
    Texts events;
    std::vector<RunProgress> progress;
    WindowId mainWindow = 0;

    void ShowRecord(std::int32_t record) override { events.push_back("show " + Str(record)); }
    void MarkFieldFilled(std::int32_t field) override { events.push_back("green " + Str(field)); }
    void MarkFieldEmpty(std::int32_t field) override { events.push_back("white " + Str(field)); }
    void ShowProgress(const RunProgress& shown) override { progress.push_back(shown); }
    void HideControlWindow() override {
        events.push_back("hide");
        stateAtHide = run->State();
    }
    WindowId ShowMainWindow() override {
        events.push_back("main");
        return mainWindow;
    }

private:
    static std::string Str(std::int32_t n) { return std::to_string(n); }
};

// A table of `rows` rows whose cells name their place: "r1c1", "r1c2", ...
SimTable::Cells NamedCells(int rows, int columns) {
    SimTable::Cells cells(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            cells[static_cast<std::size_t>(r)].push_back("r" + std::to_string(r + 1) + "c" +
                                                         std::to_string(c + 1));
        }
    }
    return cells;
}

// A working folder with Current.tsk and a store of `records` blank records, the main window and a
// table in the foreground with its cursor on the first cell to copy, as the user leaves them.
struct Capture {
    QTemporaryDir dir;
    DataFolders folders = testing::WorkingIn(dir);
    ActiveTask task;
    RecordStore store{folders.StorePath};
    SimDesktop desktop;
    exchange::Desktop platform{desktop.AsPlatform()};
    RecordingView view;
    CaptureRun run{store, ActiveTaskPath(folders), platform, view};
    SimTable* table = nullptr;
    // The last foreign window in the foreground, which the run copies from.
    WindowId target = 0;

    explicit Capture(const Texts& taskLines, SimTable::Cells cells = NamedCells(12, 8),
                     int fieldLength = 20, int records = 1) {
        view.run = &run;
        std::string plain = "Untitled\r\n" + std::to_string(fieldLength);
        for (const std::string& line : taskLines) {
            plain += "\r\n" + line;
        }
        if (!testing::StartWithTask(folders, plain, task, store)) {
            qFatal("task not loaded");
        }
        for (int r = 1; r < records; ++r) {
            store.AppendBlankRecord();
        }
        store.SetCurrentRecord(0);
        view.mainWindow = desktop.AddWindow(" Skrivo v1.01", 0, false).Id();
        table = &desktop.AddTable("sheet", std::move(cells));
        // The user clicked the first cell to copy.
        table->SetCursor(0, FirstColumn(taskLines));
        target = table->Id();
    }

    void WriteTask(const std::string& plain) { testing::WriteActiveTask(folders, plain); }

    static int FirstColumn(const Texts& taskLines) {
        return taskLines.empty() ? 0 : std::max(std::stoi(taskLines.front()) - 1, 0);
    }

    // `added`: the current record was added blank by Add New Records for this capture.
    RunOutcome Run(const std::string& reps, int passes = timeouts::CopyWaitPasses,
                   bool added = false) {
        run.SetCopyWaitPasses(passes);
        run.SetStartsOnAddedRecord(added);
        return run.Start(target, reps);
    }

    Records Stored() const {
        Records records;
        for (std::int32_t r = 0; r < store.RecordCount(); ++r) {
            records.push_back(store.ReadFields(r, 0, task.FieldCount));
        }
        return records;
    }

    void FillStore(const std::string& value) {
        for (std::int32_t r = 0; r < store.RecordCount(); ++r) {
            store.WriteFields(r, 0, Texts(static_cast<std::size_t>(task.FieldCount), value));
        }
    }

    std::vector<SimCall::Kind> CallKinds() const {
        std::vector<SimCall::Kind> kinds;
        for (const SimCall& call : desktop.Calls()) {
            kinds.push_back(call.kind);
        }
        return kinds;
    }
};

// The keys of one row: a Ctrl+C on each copy column, with the moves between them.
Texts Row(const Texts& moves) {
    Texts keys{"^{c}"};
    for (const std::string& move : moves) {
        keys.push_back(move);
        keys.push_back("^{c}");
    }
    return keys;
}

Texts Join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const Texts& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// A copy that never comes in the second row, from a store and a current record; what is kept.
struct TimeOutCase {
    // A store of `records` "old" records, the capture from record `current` on; `added`: that
    // record was added blank by Add New Records.
    int records = 0;
    int current = 0;
    bool added = false;
    QString summary{};
    QString kept{};
    Records stored{};
};
Q_DECLARE_METATYPE(TimeOutCase)

// The target lost at some key of the run; where the run stops and what the store holds.
struct LostCase {
    bool dialog = false;
    // The target is lost right after it received `afterKeys` with its cursor at `row`, `column`;
    // an empty `afterKeys` loses it before the run starts.
    QString afterKeys{};
    int row = 0;
    int column = 0;
    QString where{};
    Records records{};
};
Q_DECLARE_METATYPE(LostCase)

class CaptureRunTest : public QObject {
    Q_OBJECT

private slots:
    void copiesRows_data();
    void copiesRows();
    void endOfRunRaisesMainWindow();
    void copiedText_data();
    void copiedText();
    void recordPositions_data();
    void recordPositions();
    void cancelFinishesTheRow();
    void startWhileRunningIsIgnored();
    void copyTimeOut_data();
    void copyTimeOut();
    void textlessCopyIsMadeAgain_data();
    void textlessCopyIsMadeAgain();
    void targetLost_data();
    void targetLost();
    void storeWriteFailure_data();
    void storeWriteFailure();
    void storeResizedByAnotherProgram();
    void clipboardReadFailures_data();
    void clipboardReadFailures();
    void recordCount_data();
    void recordCount();
    void refusedCountSendsNothing();
    void nothingWithoutTarget();
    void missingTask();
    void keysOffTheLayout();
    void unusableTask_data();
    void unusableTask();
    void unreadableTask();
    void clipboardNoise_data();
    void clipboardNoise();
    void keyboardTakenElsewhere_data();
    void keyboardTakenElsewhere();
    void cancelWithinLongMove();
    void logsStartAndEnd_data();
    void logsStartAndEnd();
};

void CaptureRunTest::copiesRows_data() {
    QTest::addColumn<Texts>("task");
    QTest::addColumn<QString>("count");
    QTest::addColumn<Texts>("keys");
    QTest::addColumn<Records>("records");

    const Texts tab1{"{TAB}", "{TAB}", "{TAB}"};
    QTest::newRow("1:4 2:3 3:2 4:1, two rows")
        << Texts{"1:4", "2:3", "3:2", "4:1"} << "2"
        << Join({{"{TAB}+{TAB}"}, Row(tab1), {"{DOWN}+{TAB 3}"}, Row(tab1)})
        << Records{{"r1c1", "r1c2", "r1c3", "r1c4"}, {"r2c1", "r2c2", "r2c3", "r2c4"}};

    const Texts gaps{"{TAB 3}", "{TAB 4}"};
    QTest::newRow("1:1 4:4 8:8, one row")
        << Texts{"1:1", "4:4", "8:8"} << "1" << Join({{"{TAB}+{TAB}"}, Row(gaps)})
        << Records{{"r1c1", "r1c4", "r1c8"}};
    QTest::newRow("1:1 4:4 8:8, three rows")
        << Texts{"1:1", "4:4", "8:8"} << "3"
        << Join({{"{TAB}+{TAB}"},
                 Row(gaps),
                 {"{DOWN}+{TAB 7}"},
                 Row(gaps),
                 {"{DOWN}+{TAB 7}"},
                 Row(gaps)})
        << Records{{"r1c1", "r1c4", "r1c8"}, {"r2c1", "r2c4", "r2c8"}, {"r3c1", "r3c4", "r3c8"}};
    QTest::newRow("one task line: the row move is Down alone")
        << Texts{"2:1"} << "3" << Texts{"{TAB}+{TAB}", "^{c}", "{DOWN}", "^{c}", "{DOWN}", "^{c}"}
        << Records{{"r1c2"}, {"r2c2"}, {"r3c2"}};
    QTest::newRow("count typed with blanks and a half")
        << Texts{"3:1"} << " 2.5" << Texts{"{TAB}+{TAB}", "^{c}", "{DOWN}", "^{c}"}
        << Records{{"r1c3"}, {"r2c3"}};
}

void CaptureRunTest::copiesRows() {
    QFETCH(Texts, task);
    QFETCH(QString, count);
    QFETCH(Texts, keys);
    QFETCH(Records, records);

    Capture c(task);
    const RunOutcome outcome = c.Run(count.toStdString());
    QCOMPARE(outcome.kind, Kind::Finished);

    QCOMPARE(c.table->ReceivedKeys(), keys);
    QCOMPARE(c.Stored(), records);
    const auto rows = static_cast<std::int64_t>(records.size());
    QCOMPARE(outcome.summary,
             std::to_string(rows) + (rows == 1 ? " record" : " records") + " captured");
    // Each row is announced as it begins, counted within the run.
    QCOMPARE(c.view.progress.size(), records.size());
    for (std::int64_t r = 0; r < rows; ++r) {
        QCOMPARE(c.view.progress[static_cast<std::size_t>(r)].record, r + 1);
        QCOMPARE(c.view.progress[static_cast<std::size_t>(r)].total, rows);
    }
    // Every key string reached the table and waited until it was handled.
    for (const SimCall& send : c.desktop.CallsOf(SimCall::Kind::Send)) {
        QCOMPARE(send.window, c.table->Id());
        QVERIFY(send.wait);
    }
    // The marker of each cell keeps only the last copy's text, so that a source offering many
    // formats does not slow every cell; only the one left at the end reads them all.
    const std::vector<SimCall> owns = c.desktop.CallsOf(SimCall::Kind::Own);
    QCOMPARE(std::count(keys.begin(), keys.end(), "^{c}") + 1,
             std::count_if(owns.begin(), owns.end(), [](const SimCall& own) {
                 return std::count(own.formats.begin(), own.formats.end(),
                                   exchange::CellClipboard::MarkerFormat) == 1;
             }));
    QCOMPARE(c.desktop.CallsOf(SimCall::Kind::ReadFormats).size(), std::size_t{1});
}

void CaptureRunTest::endOfRunRaisesMainWindow() {
    Capture c({"1:1", "2:2"}, {{"a", ""}, {"", "d"}});
    QCOMPARE(c.Run("2").kind, Kind::Finished);

    // Each row starts white; a copied cell turns green, an empty one stays white.
    QCOMPARE(c.view.events, (Texts{"white 0", "white 1", "green 0", "show 1", "white 0", "white 1",
                                   "green 1", "hide", "show 1", "main"}));
    // The main window comes up in front and is left an ordinary window; the clipboard is ours,
    // with the last cell's text on offer.
    QCOMPARE(c.desktop.Foreground(), c.view.mainWindow);
    QCOMPARE(c.desktop.ClipboardOwner(), SimDesktop::ProgramOwner);
    QCOMPARE(c.desktop.ClipboardTextRaw(), std::optional<std::string>("d"));
    QVERIFY(!c.desktop.Find(c.view.mainWindow)->IsTopmost());
    QVERIFY(c.store.Filled());
    QCOMPARE(c.view.stateAtHide, std::optional<RunState>(RunState::Running));
    QCOMPARE(c.run.State(), RunState::Idle);
}

void CaptureRunTest::copiedText_data() {
    QTest::addColumn<std::string>("cell");
    QTest::addColumn<std::string>("stored");
    QTest::addColumn<bool>("green");

    QTest::newRow("line end dropped") << std::string("abc\n") << std::string("abc") << true;
    QTest::newRow("CR LF dropped once")
        << std::string("abc\r\n\r\n") << std::string("abc\r\n") << true;
    QTest::newRow("inner line break kept")
        << std::string("ab\ncd") << std::string("ab\r\ncd") << true;
    QTest::newRow("line break alone") << std::string("\n") << std::string() << false;
    QTest::newRow("empty cell") << std::string() << std::string() << false;
    QTest::newRow("cut to the field length")
        << std::string("abcdefghijk") << std::string("abcdefgh") << true;
    QTest::newRow("cut never splits a character")
        << std::string("abcdefg\xC3\xA9") << std::string("abcdefg") << true;
    QTest::newRow("blanks only: green, read back empty")
        << std::string("   ") << std::string() << true;
    QTest::newRow("leading blanks kept") << std::string("  x") << std::string("  x") << true;
}

void CaptureRunTest::copiedText() {
    QFETCH(std::string, cell);
    QFETCH(std::string, stored);
    QFETCH(bool, green);

    Capture c({"1:1"}, {{cell}}, 8);
    QCOMPARE(c.Run("1").kind, Kind::Finished);
    QCOMPARE(c.store.ReadField(0, 0), stored);
    QCOMPARE(c.view.events.at(1), std::string(green ? "green 0" : "hide"));
}

void CaptureRunTest::recordPositions_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("recordCount");
    QTest::addColumn<int>("currentAfter");

    QTest::newRow("Add New Records on a fresh store") << 1 << 0 << 3 << 3 << 2;
    QTest::newRow("Overwrite from the fifth of nine") << 9 << 4 << 10 << 14 << 13;
    QTest::newRow("Overwrite within the store") << 9 << 2 << 3 << 9 << 4;
}

void CaptureRunTest::recordPositions() {
    QFETCH(int, records);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(int, recordCount);
    QFETCH(int, currentAfter);

    Capture c({"1:1", "2:2"}, NamedCells(count, 2), 20, records);
    c.FillStore("old");
    c.store.SetCurrentRecord(current);
    QCOMPARE(c.Run(std::to_string(count)).kind, Kind::Finished);

    QCOMPARE(c.store.RecordCount(), recordCount);
    QCOMPARE(c.store.CurrentRecord(), currentAfter);
    QVERIFY(c.store.Filled());
    QCOMPARE(c.view.events.back(), std::string("main"));
    QCOMPARE(c.view.events.at(c.view.events.size() - 2), "show " + std::to_string(currentAfter));
    const Records stored = c.Stored();
    for (int r = 0; r < recordCount; ++r) {
        const int row = r - current + 1;
        const Texts expected = row >= 1 && row <= count ? Texts{"r" + std::to_string(row) + "c1",
                                                                "r" + std::to_string(row) + "c2"}
                                                        : Texts{"old", "old"};
        QCOMPARE(stored[static_cast<std::size_t>(r)], expected);
    }
}

void CaptureRunTest::cancelFinishesTheRow() {
    Capture c({"1:1", "2:2", "3:3"}, NamedCells(5, 3));
    // Cancel pressed while the second row's first copy is awaited.
    c.desktop.SetKeyHook([&c](SimWindow*, std::string_view keys) {
        if (keys == "^{c}" && c.table->Row() == 1) {
            QVERIFY(c.run.Cancel());
        }
    });
    const RunOutcome outcome = c.Run("5");
    QCOMPARE(outcome.kind, Kind::Finished);
    QCOMPARE(outcome.summary, std::string("2 of 5 records captured, then cancelled"));

    const Texts row = Row({"{TAB}", "{TAB}"});
    QCOMPARE(c.table->ReceivedKeys(), Join({{"{TAB}+{TAB}"}, row, {"{DOWN}+{TAB 2}"}, row}));
    QCOMPARE(c.Stored(), (Records{{"r1c1", "r1c2", "r1c3"}, {"r2c1", "r2c2", "r2c3"}}));
    QCOMPARE(c.store.CurrentRecord(), 1);
    QCOMPARE(c.view.events.back(), std::string("main"));
}

// A second Start while the run yields (a click that came in meanwhile) starts nothing: the first
// run's rows come out as if it had not been there.
void CaptureRunTest::startWhileRunningIsIgnored() {
    Capture c({"1:1", "2:2"}, NamedCells(3, 2));
    std::vector<Kind> nested;
    c.desktop.SetYieldHook([&c, &nested] {
        if (nested.empty()) {
            nested.push_back(c.run.Start(c.target, "3").kind);
            QCOMPARE(c.run.State(), RunState::Running);
        }
    });
    const RunOutcome outcome = c.Run("2");

    QCOMPARE(nested, std::vector<Kind>{Kind::AlreadyRunning});
    QCOMPARE(outcome.kind, Kind::Finished);
    QCOMPARE(outcome.summary, std::string("2 records captured"));
    const Texts row = Row({"{TAB}"});
    QCOMPARE(c.table->ReceivedKeys(), Join({{"{TAB}+{TAB}"}, row, {"{DOWN}+{TAB}"}, row}));
    QCOMPARE(c.Stored(), (Records{{"r1c1", "r1c2"}, {"r2c1", "r2c2"}}));
}

void CaptureRunTest::copyTimeOut_data() {
    QTest::addColumn<TimeOutCase>("timeOut");

    const Texts old{"old", "old", "old"};
    const Texts first{"r1c1", "r1c2", "r1c3"};
    QTest::newRow("a record of the store overwritten")
        << TimeOutCase{.records = 3,
                       .summary = "1 record captured, stopped at record 2, field 2",
                       .kept = "Record 2 keeps what it held before",
                       .stored = Records{first, old, old}};
    QTest::newRow("a record added by the run")
        << TimeOutCase{.records = 1,
                       .summary = "1 record captured, stopped at record 2, field 2",
                       .kept = "Record 2, copied only in part, was left out.",
                       .stored = Records{first}};
    QTest::newRow("the record Add New Records added, in its first row")
        << TimeOutCase{.records = 2,
                       .current = 1,
                       .added = true,
                       .summary = "0 records captured, stopped at record 2, field 2",
                       .kept = "Record 2, copied only in part, was left out.",
                       .stored = Records{old}};
}

// A source that stops copying (a menu or dialog opened in it) stops the run at once, with a
// message; no record is left filled in part.
void CaptureRunTest::copyTimeOut() {
    QFETCH(TimeOutCase, timeOut);
    constexpr int passes = 50;

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(3, 3), 20, timeOut.records);
    c.FillStore("old");
    c.store.SetCurrentRecord(timeOut.current);
    const bool filledBefore = c.store.Filled();
    // The second cell of the second row (of the first, on the added record) is never copied.
    const int stopRow = timeOut.added ? 0 : 1;
    c.desktop.SetKeyHook([&c, stopRow](SimWindow*, std::string_view keys) {
        if (keys == "{TAB}" && c.table->Row() == stopRow && c.table->Column() == 1) {
            c.table->SetCopyDelay(SimTable::NeverCopies);
        }
    });
    const RunOutcome outcome = c.Run("3", passes, timeOut.added);

    QCOMPARE(outcome.kind, Kind::Stopped);
    QVERIFY2(outcome.summary.starts_with(timeOut.summary.toStdString() +
                                         ": The window copied from gave no "
                                         "copy of the cell within 10 s."),
             outcome.summary.c_str());
    QVERIFY2(outcome.message.starts_with(outcome.summary +
                                         "\n\nEvery whole row copied before "
                                         "is kept. " +
                                         timeOut.kept.toStdString()),
             outcome.message.c_str());
    // No key after the Ctrl+C that was not answered.
    const Texts row = Row({"{TAB}", "{TAB}"});
    const Texts cut{"^{c}", "{TAB}", "^{c}"};
    QCOMPARE(c.table->ReceivedKeys(), stopRow == 0
                                          ? Join({{"{TAB}+{TAB}"}, cut})
                                          : Join({{"{TAB}+{TAB}"}, row, {"{DOWN}+{TAB 2}"}, cut}));
    QCOMPARE(c.Stored(), timeOut.stored);
    QCOMPARE(c.store.RecordCount(), static_cast<std::int32_t>(timeOut.stored.size()));
    // The record stopped at stays current, unless it went.
    QCOMPARE(c.store.CurrentRecord(),
             std::min(timeOut.current + stopRow, c.store.RecordCount() - 1));
    QCOMPARE(c.store.Filled(), filledBefore || stopRow > 0);
    QCOMPARE(c.view.stateAtHide, std::optional<RunState>(RunState::TimedOut));
    QCOMPARE(c.view.events.back(), std::string("main"));
    // The wait waited on the clipboard in its passes rather than spinning.
    QVERIFY(c.desktop.ClipboardWaits() >= passes - 1);
}

void CaptureRunTest::textlessCopyIsMadeAgain_data() {
    QTest::addColumn<int>("textlessCopies");
    QTest::addColumn<int>("copiesOfCell");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one copy dropped") << 1 << 2 << "r1c2";
    QTest::newRow("every retry dropped too")
        << timeouts::CopyRetries + 1 << timeouts::CopyRetries + 1 << "";
}

void CaptureRunTest::textlessCopyIsMadeAgain() {
    QFETCH(int, textlessCopies);
    QFETCH(int, copiesOfCell);
    QFETCH(QString, stored);
    // Enough passes for every retry before the copy wait gives up.
    constexpr int passes = (timeouts::CopyRetries + 2) * timeouts::CopyRetryPasses;

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(1, 3));
    c.desktop.SetKeyHook([&c, textlessCopies](SimWindow*, std::string_view keys) {
        if (keys == "{TAB}" && c.table->Column() == 1) {
            c.table->SetTextlessCopies(textlessCopies);
        }
    });
    const bool timedOut = stored.isEmpty();
    QCOMPARE(c.Run("1", passes).kind, timedOut ? Kind::Stopped : Kind::Finished);

    // The cell is copied again, each time after a new marker; the row goes on after it, unless
    // no copy ever came.
    Texts cell(static_cast<std::size_t>(copiesOfCell), "^{c}");
    QCOMPARE(c.table->ReceivedKeys(), Join({{"{TAB}+{TAB}", "^{c}", "{TAB}"},
                                            cell,
                                            timedOut ? Texts{} : Texts{"{TAB}", "^{c}"}}));
    QCOMPARE(c.Stored(), (timedOut ? Records{{"", "", ""}} : Records{{"r1c1", "r1c2", "r1c3"}}));
    QCOMPARE(c.view.stateAtHide == RunState::TimedOut, timedOut);
}

void CaptureRunTest::targetLost_data() {
    QTest::addColumn<LostCase>("lost");

    const Texts old{"old", "old", "old"};
    // The row left unfinished is not stored: its record keeps what it held.
    const Records secondRowStarted{{"r1c1", "r1c2", "r1c3"}, old, old};
    QTest::newRow("target closed within a row") << LostCase{.afterKeys = "{TAB}",
                                                            .row = 1,
                                                            .column = 1,
                                                            .where = "record 2, field 2",
                                                            .records = secondRowStarted};
    QTest::newRow("a dialog of the target takes the focus within a row")
        << LostCase{.dialog = true,
                    .afterKeys = "{TAB}",
                    .row = 1,
                    .column = 1,
                    .where = "record 2, field 2",
                    .records = secondRowStarted};
    QTest::newRow("a dialog after the last copy of a row")
        << LostCase{.dialog = true,
                    .afterKeys = "^{c}",
                    .row = 0,
                    .column = 2,
                    .where = "record 2, field 1",
                    .records = Records{{"r1c1", "r1c2", "r1c3"}, old, old}};
    QTest::newRow("target closed before the start") << LostCase{.afterKeys = "",
                                                                .row = 0,
                                                                .column = 0,
                                                                .where = "record 1, field 1",
                                                                .records = Records{old, old, old}};
}

void CaptureRunTest::targetLost() {
    QFETCH(LostCase, lost);

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(3, 3), 20, 3);
    c.FillStore("old");
    const WindowId target = c.table->Id();
    auto lose = [&c, dialog = lost.dialog, target] {
        if (dialog) {
            c.desktop.OpenDialog("Text Import", target);
        } else {
            c.desktop.Close(target);
        }
    };
    if (lost.afterKeys.isEmpty()) {
        lose();
    } else {
        c.desktop.SetKeyHook([&, keys = lost.afterKeys.toStdString()](SimWindow*,
                                                                      std::string_view sent) {
            if (sent == keys && c.table->Row() == lost.row && c.table->Column() == lost.column) {
                lose();
            }
        });
    }
    const RunOutcome outcome = c.Run("3");

    QCOMPARE(outcome.kind, Kind::Stopped);
    const std::string done = lost.afterKeys.isEmpty() ? "0 records" : "1 record";
    QVERIFY2(outcome.message.starts_with(done + " captured, stopped at " +
                                         lost.where.toStdString() + ": "),
             outcome.message.c_str());
    QVERIFY(outcome.message.find(lost.dialog ? "did not come to the front in time"
                                             : "has closed") != std::string::npos);
    QCOMPARE(outcome.message.find("Record 2 keeps what it held before") != std::string::npos,
             lost.afterKeys == "{TAB}");
    QCOMPARE(c.Stored(), lost.records);
    // No key after the failed activation; the main window is back.
    const std::vector<SimCall> calls = c.desktop.Calls();
    const auto failed =
        std::find_if(calls.begin(), calls.end(), [](const SimCall& call) { return !call.ok; });
    QVERIFY(failed != calls.end());
    QVERIFY(std::none_of(failed, calls.end(),
                         [](const SimCall& call) { return call.kind == SimCall::Kind::Send; }));
    QCOMPARE(c.desktop.Foreground(), c.view.mainWindow);
    QCOMPARE(c.view.events.back(), std::string("main"));
    // A run that stored no row leaves the store as it found it.
    QCOMPARE(c.store.Filled(), !lost.afterKeys.isEmpty());
}

void CaptureRunTest::storeWriteFailure_data() {
    // The disk has room for the store up to `room` bytes; or, with `room` -1, the second write
    // at byte `failAt` (the first adds the blank record) meets an I/O error.
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Records>("records");

    const Records threeRows{
        {"r1c1", "r1c2", "r1c3"}, {"r2c1", "r2c2", "r2c3"}, {"r3c1", "r3c2", "r3c3"}};
    QTest::newRow("disk full while a record is added") << 3 * 60 + 25 << -1 << "record 4, field 1"
                                                       << "No space left on device" << threeRows;
    QTest::newRow("disk full at the first record added")
        << 60 + 1 << -1 << "record 2, field 1"
        << "No space left on device" << Records{threeRows[0]};
    QTest::newRow("a row that cannot be written: its added record goes")
        << -1 << 60 << "record 2, field 1"
        << "Input/output error" << Records{threeRows[0]};
}

// The run stops with the store cut back to whole records and the main window back: the program
// goes on, and nothing copied before the failure is lost.
void CaptureRunTest::storeWriteFailure() {
    QFETCH(int, room);
    QFETCH(int, failAt);
    QFETCH(QString, where);
    QFETCH(QString, error);
    QFETCH(Records, records);

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(6, 3));
    struct WritesRestored {
        ~WritesRestored() { skrivo::testing::RestoreWrites(); }
    } restored;
    if (room >= 0) {
        skrivo::testing::FillDiskAt(c.store.Path(), room);
    } else {
        skrivo::testing::SetWriteFunctionForTesting(
            [failAt, writes = 0](const std::string&, int fd, const void* bytes, std::size_t count,
                                 std::int64_t offset) mutable -> long {
                if (offset == failAt && ++writes == 2) {
                    errno = EIO;
                    return -1;
                }
                return ::pwrite(fd, bytes, count, offset);
            });
    }
    const RunOutcome outcome = c.Run("6");
    skrivo::testing::RestoreWrites();

    QCOMPARE(outcome.kind, Kind::Stopped);
    const std::string whole = std::to_string(records.size());
    for (const std::string& says :
         {"captured, stopped at " + where.toStdString() + ": ",
          "The record store " + c.store.Path() + " could not be written: " + error.toStdString() +
              ".",
          "Everything copied before that point is kept: the store holds " + whole +
              " whole record"}) {
        QVERIFY2(outcome.message.find(says) != std::string::npos, outcome.message.c_str());
    }
    QCOMPARE(outcome.message.find("Free some space") != std::string::npos, room >= 0);
    QCOMPARE(QFile(QString::fromStdString(c.store.Path())).size(),
             static_cast<qint64>(records.size()) * 60);
    QCOMPARE(c.store.RecordCount(), static_cast<std::int32_t>(records.size()));
    QCOMPARE(c.store.CurrentRecord(), c.store.RecordCount() - 1);
    QCOMPARE(c.Stored(), records);
    QCOMPARE(c.view.events.back(), std::string("main"));
    QCOMPARE(c.desktop.Foreground(), c.view.mainWindow);
    QVERIFY(c.store.Filled());
}

// Another program makes the store longer while a row is copied: the run stops saying so in its own
// words, and not one more byte is written to the store, not even to cut it back.
void CaptureRunTest::storeResizedByAnotherProgram() {
    Capture c({"1:1", "2:2", "3:3"}, NamedCells(6, 3));
    struct WritesRestored {
        ~WritesRestored() { skrivo::testing::RestoreWrites(); }
    } restored;
    int writesAfter = -1;
    skrivo::testing::SetWriteFunctionForTesting([&writesAfter](const std::string&, int fd,
                                                               const void* bytes, std::size_t count,
                                                               std::int64_t offset) -> long {
        if (writesAfter >= 0) {
            ++writesAfter;
        }
        const long written = ::pwrite(fd, bytes, count, offset);
        if (offset == 60 && writesAfter < 0) {
            // The blank record for row 2 is there; another program appends to the store.
            writesAfter = 0;
            (void)::pwrite(fd, "0123456789", 10, 120);
        }
        return written;
    });
    const RunOutcome outcome = c.Run("6");
    skrivo::testing::RestoreWrites();

    QCOMPARE(outcome.kind, Kind::Stopped);
    QVERIFY2(outcome.message.find("another program changed its size from 120 to 130 bytes") !=
                 std::string::npos,
             outcome.message.c_str());
    QVERIFY2(outcome.message.find("Stale file handle") == std::string::npos,
             outcome.message.c_str());
    QCOMPARE(writesAfter, 0);
    QFile store(QString::fromStdString(c.store.Path()));
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.size(), qint64{130});
    QCOMPARE(store.readAll().right(10), QByteArray("0123456789"));
}

void CaptureRunTest::clipboardReadFailures_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("stops");
    QTest::newRow("read again until it works") << timeouts::ClipboardReadRetries << false;
    QTest::newRow("gives up at the bound") << timeouts::ClipboardReadRetries + 1 << true;
}

void CaptureRunTest::clipboardReadFailures() {
    QFETCH(int, failures);
    QFETCH(bool, stops);

    Capture c({"1:1", "2:2"}, NamedCells(2, 2));
    c.desktop.SetKeyHook([&c, failures](SimWindow*, std::string_view keys) {
        // After the marker of the second cell: the reads of its copy fail.
        if (keys == "^{c}" && c.table->Column() == 1) {
            c.desktop.FailReads(failures);
        }
    });
    const RunOutcome outcome = c.Run("2");

    if (stops) {
        QCOMPARE(outcome.kind, Kind::Stopped);
        QVERIFY2(outcome.message.starts_with("0 records captured, stopped at record 1, field 2: "
                                             "The copied text could not be read"),
                 outcome.message.c_str());
        QCOMPARE(c.Stored(), (Records{{"", ""}}));
        QCOMPARE(c.table->ReceivedKeys(), Join({{"{TAB}+{TAB}"}, Row({"{TAB}"})}));
    } else {
        QCOMPARE(outcome.kind, Kind::Finished);
        QCOMPARE(c.Stored(), (Records{{"r1c1", "r1c2"}, {"r2c1", "r2c2"}}));
    }
}

void CaptureRunTest::recordCount_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");

    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("half rounds to even") << "2.5" << 2;
    QTest::newRow("half rounds up to even") << "1.5" << 2;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("half rounds to zero") << "0.5" << 0;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("above 32 bits") << "2147483648" << 0;
    QTest::newRow("far too large") << "1e300" << 0;
}

void CaptureRunTest::recordCount() {
    QFETCH(QString, typed);
    QFETCH(int, count);
    const std::optional<std::int32_t> read = ReadRecordCount(typed.toStdString());
    QCOMPARE(read.value_or(0), count);
}

void CaptureRunTest::refusedCountSendsNothing() {
    Capture c({"1:1"});
    QCOMPARE(c.Run("0").kind, Kind::CountRefused);
    QCOMPARE(c.CallKinds(), std::vector<SimCall::Kind>{SimCall::Kind::PlayAlertSound});
    QVERIFY(!c.view.stateAtHide);
    QVERIFY(c.view.events.empty());
}

void CaptureRunTest::nothingWithoutTarget() {
    Capture c({"1:1"});
    c.target = 0;
    QCOMPARE(c.Run("1").kind, Kind::NoTarget);
    QVERIFY(c.desktop.Calls().empty());
    QVERIFY(!c.view.stateAtHide);
}

void CaptureRunTest::missingTask() {
    Capture c({"1:1"});
    c.FillStore("old");
    QVERIFY(QFile::remove(QString::fromStdString(ActiveTaskPath(c.folders))));
    const RunOutcome outcome = c.Run("1");

    QCOMPARE(outcome.kind, Kind::TaskMissing);
    QCOMPARE(outcome.message, "The file - " + c.folders.WorkingDir + "Current.tsk is Missing");
    QCOMPARE(c.CallKinds(), std::vector<SimCall::Kind>{SimCall::Kind::PlayAlertSound});
    QCOMPARE(c.Stored(), (Records{{"old"}}));
}

void CaptureRunTest::unusableTask_data() {
    QTest::addColumn<std::string>("task");
    QTest::addColumn<std::string>("says");

    QTest::newRow("a line without a colon")
        << std::string("Untitled\r\n20\r\n1:1\r\n2") << std::string("without a colon");
    QTest::newRow("copy numbers falling")
        << std::string("Untitled\r\n20\r\n2:1\r\n1:2") << std::string("must rise");
    QTest::newRow("copy number 0")
        << std::string("Untitled\r\n20\r\n0:1\r\n1:2") << std::string("must rise");
    // The key reader takes at most 100000 presses of one key: refused before the first key,
    // not after the first copy of a row.
    QTest::newRow("copy columns too far apart")
        << std::string("Untitled\r\n20\r\n1:1\r\n100002:2") << std::string("too far apart");
    QTest::newRow("more lines than the records have fields")
        << std::string("Untitled\r\n20\r\n1:1\r\n2:2\r\n3:3") << std::string("has changed");
}

void CaptureRunTest::unusableTask() {
    QFETCH(std::string, task);
    QFETCH(std::string, says);

    Capture c({"1:1", "2:2"}, NamedCells(2, 3), 20, 2);
    c.FillStore("old");
    c.WriteTask(task);
    const RunOutcome outcome = c.Run("2");

    QCOMPARE(outcome.kind, Kind::Refused);
    QVERIFY2(outcome.message.find(says) != std::string::npos, outcome.message.c_str());
    QVERIFY(c.desktop.Calls().empty());
    QCOMPARE(c.Stored(), (Records{{"old", "old"}, {"old", "old"}}));
}

// A layout without the c of Ctrl+C, where the desktop cannot add a key for it: the run is refused
// before its first key, naming the key, and the store is left as it was.
void CaptureRunTest::keysOffTheLayout() {
    Capture c({"1:1", "2:2"}, NamedCells(2, 3), 20, 2);
    c.FillStore("old");
    c.desktop.SetOffLayout(U'c');
    const RunOutcome outcome = c.Run("2");

    QCOMPARE(outcome.kind, Kind::Refused);
    QCOMPARE(outcome.message,
             std::string("The keys \"^{c}\" are not on the keyboard layout, and this desktop lets "
                         "Skrivo type only what the layout has. Add a keyboard layout that has "
                         "them. Nothing was sent."));
    QVERIFY(c.desktop.Calls().empty());
    QCOMPARE(c.Stored(), (Records{{"old", "old"}, {"old", "old"}}));
}

// A Current.tsk that cannot be read refuses the run with the reason, as at paste; the program
// goes on.
void CaptureRunTest::unreadableTask() {
    Capture c({"1:1"});
    c.FillStore("old");
    const std::string path = ActiveTaskPath(c.folders);
    const std::string elsewhere = c.folders.WorkingDir + "elsewhere.tsk";
    QVERIFY(QFile::rename(QString::fromStdString(path), QString::fromStdString(elsewhere)));
    // Skrivo never reads its data files through a link.
    QVERIFY(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(path)));
    const RunOutcome outcome = c.Run("1");

    QCOMPARE(outcome.kind, Kind::Refused);
    QVERIFY2(
        outcome.message.starts_with("The file " + path + " cannot be read (it is a symbolic link"),
        outcome.message.c_str());
    QVERIFY(c.desktop.Calls().empty());
    QCOMPARE(c.Stored(), (Records{{"old"}}));
}

// Other programs on the clipboard: only the source's own copy is ever stored; a clipboard that
// another program takes from every copy at once stops the run rather than give its text.
void CaptureRunTest::clipboardNoise_data() {
    QTest::addColumn<int>("takerTicks");     // -1: no program that takes the clipboard
    QTest::addColumn<bool>("copyElsewhere"); // a copy made elsewhere right after a source's copy
    QTest::addColumn<bool>("reader");        // a clipboard manager reads every text we offer
    QTest::addColumn<bool>("finished");

    QTest::newRow("a manager takes the clipboard a moment after each change")
        << 3 << false << false << true;
    QTest::newRow("a manager takes the clipboard at once") << 0 << false << false << false;
    QTest::newRow("a copy made elsewhere after the source's copy") << -1 << true << false << true;
    QTest::newRow("a manager reads each change") << -1 << false << true << true;
}

void CaptureRunTest::clipboardNoise() {
    QFETCH(int, takerTicks);
    QFETCH(bool, copyElsewhere);
    QFETCH(bool, reader);
    QFETCH(bool, finished);

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(3, 3), 20, 3);
    c.FillStore("old");
    if (takerTicks >= 0) {
        c.desktop.SetClipboardTaker("manager", takerTicks);
    }
    c.desktop.SetClipboardReader(reader);
    bool copiedElsewhere = false;
    c.desktop.SetKeyHook([&](SimWindow*, std::string_view keys) {
        if (copyElsewhere && !copiedElsewhere && keys == "^{c}" && c.table->Row() == 1 &&
            c.table->Column() == 1) {
            copiedElsewhere = true;
            c.desktop.CopyFromOtherProgram("elsewhere");
        }
    });
    const RunOutcome outcome = c.Run("3");

    const Records all{{"r1c1", "r1c2", "r1c3"}, {"r2c1", "r2c2", "r2c3"}, {"r3c1", "r3c2", "r3c3"}};
    if (finished) {
        QCOMPARE(outcome.kind, Kind::Finished);
        QCOMPARE(c.Stored(), all);
        return;
    }
    QCOMPARE(outcome.kind, Kind::Stopped);
    QVERIFY2(outcome.message.starts_with("0 records captured, stopped at record 1, field 1: " +
                                         std::string(runtexts::ClipboardKeptTaken)),
             outcome.message.c_str());
    QCOMPARE(c.Stored(),
             (Records{{"old", "old", "old"}, {"old", "old", "old"}, {"old", "old", "old"}}));
}

// The user activates another window during a capture: no key of the run goes on after it, and
// the row it was in is not stored, so no record is ever shifted.
void CaptureRunTest::keyboardTakenElsewhere_data() {
    QTest::addColumn<QString>("afterKeys"); // the other window is activated after these keys ...
    QTest::addColumn<bool>("atYield");      // ... or at the next yield after them
    QTest::addColumn<QString>("says");

    QTest::newRow("while a move of the second row is handled")
        << "{TAB}" << false << runtexts::SourceLostKeyboardDuringKeys;
    QTest::newRow("while a copy of the second row is handled")
        << "^{c}" << false << runtexts::SourceLostKeyboardDuringKeys;
    QTest::newRow("between two key strings of the second row")
        << "{TAB}" << true << runtexts::SourceLostKeyboard;
}

void CaptureRunTest::keyboardTakenElsewhere() {
    QFETCH(QString, afterKeys);
    QFETCH(bool, atYield);
    QFETCH(QString, says);

    Capture c({"1:1", "2:2", "3:3"}, NamedCells(3, 3), 20, 3);
    c.FillStore("old");
    const WindowId other = c.desktop.AddWindow("editor", 0, false).Id();
    bool due = false;
    std::size_t keysBefore = 0;
    auto activateOther = [&] {
        keysBefore = c.table->ReceivedKeys().size();
        c.desktop.Focus(other);
    };
    c.desktop.SetKeyHook([&, keys = afterKeys.toStdString()](SimWindow*, std::string_view sent) {
        if (sent == keys && c.table->Row() == 1 && c.table->Column() == 1 && !due) {
            due = true;
            if (!atYield) {
                activateOther();
            }
        }
    });
    c.desktop.SetYieldHook([&] {
        if (due && atYield && c.desktop.Foreground() != other && keysBefore == 0) {
            activateOther();
        }
    });
    const RunOutcome outcome = c.Run("3");

    QCOMPARE(outcome.kind, Kind::Stopped);
    QVERIFY2(outcome.message.starts_with("1 record captured, stopped at record 2, field ") &&
                 outcome.message.find(says.toStdString()) != std::string::npos,
             outcome.message.c_str());
    QCOMPARE(c.Stored(),
             (Records{{"r1c1", "r1c2", "r1c3"}, {"old", "old", "old"}, {"old", "old", "old"}}));
    // Nothing went to the table after the other window was activated, nor to the other window.
    QCOMPARE(c.table->ReceivedKeys().size(), keysBefore);
    QVERIFY(c.desktop.Find(other)->ReceivedKeys().empty());
}

// A move across 40000 columns goes in pieces; Cancel between them ends the run within one piece.
void CaptureRunTest::cancelWithinLongMove() {
    Capture c({"1:1", "40000:2"}, NamedCells(2, 40000), 20, 2);
    c.FillStore("old");
    int sends = 0;
    c.desktop.SetKeyHook([&](SimWindow*, std::string_view keys) {
        if (keys.starts_with("{TAB") && ++sends == 3) {
            QVERIFY(c.run.Cancel());
        }
    });
    const RunOutcome outcome = c.Run("2");

    QCOMPARE(outcome.kind, Kind::Finished);
    QCOMPARE(outcome.summary, std::string("0 of 2 records captured, then cancelled"));
    QCOMPARE(sends, 3);
    QCOMPARE(c.Stored(), (Records{{"old", "old"}, {"old", "old"}}));
}

QTEST_APPLESS_MAIN(CaptureRunTest)
#include "CaptureRunTest.moc"

void CaptureRunTest::logsStartAndEnd_data() {
    QTest::addColumn<QString>("count");
    // What happens in the second row: "" nothing, "cancel" Cancel is pressed, "no copy" the
    // source stops copying.
    QTest::addColumn<QString>("secondRow");
    QTest::addColumn<QStringList>("lines");

    const QString started =
        QStringLiteral("capture run started: 3 records from record 1 into window %1");
    QTest::newRow("finished") << "3"
                              << ""
                              << QStringList{started,
                                             "capture run ended, finished - 3 records captured"};
    QTest::newRow("cancelled")
        << "3"
        << "cancel"
        << QStringList{started,
                       "capture run ended, cancelled - 2 of 3 records captured, then cancelled"};
    QTest::newRow("stopped")
        << "3"
        << "no copy"
        << QStringList{started,
                       "capture run ended, stopped - 1 record captured, stopped at record 2, "
                       "field 1: The window copied from gave no copy of the cell within 10 s. A "
                       "menu or a dialog may be open in it; close it and capture the rest."};
    QTest::newRow("refused count")
        << "none"
        << "" << QStringList{"capture run not started: the record count \"none\" is refused"};
}

// The log a user sends with a report says where each run began and how it ended, around the
// platform calls it made.
void CaptureRunTest::logsStartAndEnd() {
    QFETCH(QString, count);
    QFETCH(QString, secondRow);
    QFETCH(QStringList, lines);

    Capture c({"1:1", "2:2"}, NamedCells(3, 2));
    c.desktop.SetKeyHook([&c, secondRow](SimWindow*, std::string_view keys) {
        if (c.table->Row() != 1) {
            return;
        }
        if (secondRow == "cancel" && keys == "^{c}") {
            QVERIFY(c.run.Cancel());
        } else if (secondRow == "no copy" && keys.starts_with("{DOWN}")) {
            c.table->SetCopyDelay(SimTable::NeverCopies);
        }
    });
    testing::RunsLogLines log;
    c.Run(count.toStdString(), 50);

    for (QString& line : lines) {
        line.replace(QStringLiteral("%1"), QStringLiteral("0x%1").arg(c.target, 0, 16));
    }
    QCOMPARE(log.Of("capture"), lines);
}
