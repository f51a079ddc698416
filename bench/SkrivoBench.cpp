// skrivo_bench [--profile] [--skrivo-only] [sheet] [gnumeric] [calc] | skrivo_bench store
//
// How fast Skrivo's capture and paste runs move a 50 x 4 block against `sheet`,
// Gnumeric and LibreOffice Calc, next to the xdotool + xclip script a user would write, with
// both results checked cell by cell. `sheet` runs twice: under the `us` keyboard layout and under
// `ru`, which has no Latin letters for Ctrl+C and Ctrl+V. Runs on a private display
// (with-display).
//
// The runs are the product's own CaptureRun and PasteRun over the real X11 desktop; only the
// windows around them are replaced by the few answers the runs ask for.

#include "Input.h"
#include "Spreadsheet.h"
#include "Timing.h"
#include "backends/Backends.h"
#include "exchange/Desktop.h"
#include "runs/CaptureRun.h"
#include "runs/PasteRun.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace skrivo;
using namespace skrivo::e2e;
using Clock = std::chrono::steady_clock;

namespace {

// The platform time of each Skrivo run; printed call by call with --profile.
bench::CallTimes* Times = nullptr;
bool Profile = false;
// Set with --skrivo-only: the script's runs are left out.
bool SkrivoOnly = false;

constexpr int Rows = 50;
constexpr int Columns = 4;
constexpr int Cells = Rows * Columns;
// Where Skrivo pastes, and where the script's trial pastes go (rows of empty cells below).
constexpr int PasteColumn = 5;
constexpr int TrialRows = 5;
// The pause between capture and paste a user cannot be quicker than.
constexpr int UserPause = 2500;
constexpr int SheetRows = 400;
// Sleeps after Ctrl+V the script tries, shortest first.
const std::vector<double> ScriptSleeps = {0,    0.005, 0.01, 0.02, 0.05, 0.1,
                                          0.15, 0.2,   0.25, 0.3,  0.4,  0.5};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Text that no spreadsheet takes for a number or a date, some of it beyond ASCII.
CsvTable SourceBlock() {
    static const char* const words[] = {"alpha", "ł bravo", "charlie é", "Я delta"};
    CsvTable table;
    for (int r = 0; r < SheetRows; ++r) {
        QStringList row;
        for (int c = 0; c < Columns; ++c) {
            row << (r < Rows ? QStringLiteral("%1 r%2c%3")
                                   .arg(QString::fromUtf8(words[c]))
                                   .arg(r + 1)
                                   .arg(c + 1)
                             : QString());
        }
        table << row;
    }
    return table;
}

class BenchCaptureView : public CaptureView {
public:
    void ShowRecord(std::int32_t) override {}
    void MarkFieldFilled(std::int32_t) override {}
    void MarkFieldEmpty(std::int32_t) override {}
    void ShowProgress(const RunProgress&) override {}
    void HideControlWindow() override {}
    WindowId ShowMainWindow() override { return 0; }
};

class BenchPasteView : public RunView {
public:
    void ShowProgress(const RunProgress&) override {}
    WindowId ShowMainWindow() override { return 0; }
};

// A store and an active task "1:1".."4:4" in a folder of their own.
struct Store {
    QTemporaryDir dir;
    DataFolders folders;
    ActiveTask task;
    RecordStore records;

    bool Open(std::string& error) {
        folders.WorkingDir = QDir(dir.path()).filePath(QString()).toStdString() + "/";
        records.SetPath(folders.WorkingDir + "Main.Dat");
        std::ofstream file(ActiveTaskPath(folders), std::ios::binary);
        file << ScrambleText("Bench\r\n40\r\n1:1\r\n2:2\r\n3:3\r\n4:4\r\n");
        file.close();
        if (!Load()) {
            error = "the benchmark's task does not load";
            return false;
        }
        return true;
    }

    // Loads the active task and recreates the store in its shape, as the program's start does.
    bool Load() {
        if (LoadActiveTask(folders, task) != TaskLoad::Loaded) {
            return false;
        }
        records.SetShape(task.FieldLength, task.FieldCount);
        records.Reset(task.FileBytes);
        return true;
    }
};

struct Row {
    QString name;
    double skrivoCapture = 0, scriptCapture = 0, skrivoPaste = 0, scriptPaste = 0;
    bool skrivoCaptureOk = false, scriptCaptureOk = false, skrivoPasteOk = false,
         scriptPasteOk = false;
    double scriptSleep = -1;
    double ownPasteMs = 0;
    // Skrivo's own milliseconds per cell: the run's time outside the waits for the program's
    // answers, and the process's CPU time over the run.
    double captureOwnMs = 0, captureCpuMs = 0, pasteOwnMs = 0, pasteCpuMs = 0;
    QStringList notes;
};

// One Skrivo run timed: its wall seconds, and its own share per cell (see Row).
struct RunTimes {
    Clock::time_point start = Clock::now();
    double cpu = CpuSeconds();

    double End(const QString& title, double* ownMs, double* cpuMs) const {
        const double seconds = Seconds(Clock::now() - start);
        *cpuMs = (CpuSeconds() - cpu) * 1000 / Cells;
        *ownMs = (seconds - Times->WaitSeconds()) * 1000 / Cells;
        if (Profile) {
            Times->Print(qPrintable(title));
        }
        Times->Clear();
        return seconds;
    }
};

QString ScriptPath() {
    return QStringLiteral(SKRIVO_BENCH_SCRIPT);
}

bool RunScript(const QStringList& arguments, QString* output = nullptr) {
    QProcess script;
    script.start(ScriptPath(), arguments);
    const bool done = script.waitForFinished(600'000) &&
                      script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(script.readAllStandardError());
    if (!done)
        script.kill();
    return done;
}

int CountMismatches(const CsvTable& expected, const std::optional<CsvTable>& got, int firstRow,
                    int rows) {
    if (!got)
        return rows * Columns;
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            const QString have = r < got->size() && c < (*got)[r].size() ? (*got)[r][c] : QString();
            if (have != expected[firstRow + r][c])
                ++wrong;
        }
    return wrong;
}

// The script pastes `rows` records from `firstRow` at (row, PasteColumn) with `sleep` after each
// Ctrl+V; the number of wrong cells (all when it could not run), and the time it took.
int ScriptPaste(Spreadsheet& sheet, const CsvTable& block, int firstRow, int rows, int row,
                double sleep, double* seconds) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.tsv"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly))
        return rows * Columns;
    for (int r = firstRow; r < firstRow + rows; ++r)
        file.write((block[r].join(u'\t') + u'\n').toUtf8());
    file.close();
    if (!sheet.Activate() || !sheet.GoToCell(row, PasteColumn))
        return rows * Columns;
    const auto start = Clock::now();
    const bool ran = RunScript({QStringLiteral("paste"), QString::number(sleep), in});
    // The last paste counts once the program has taken it.
    sheet.Sync();
    if (seconds)
        *seconds = Seconds(Clock::now() - start);
    if (!ran)
        return rows * Columns;
    return CountMismatches(block, sheet.ReadRange(row, PasteColumn, rows, Columns), firstRow, rows);
}

// The program's own time for one paste: Ctrl+V until it answers a ping, the median of five.
double OwnPasteMs(Spreadsheet& sheet, int row) {
    std::vector<double> samples;
    if (!sheet.Activate() || !sheet.GoToCell(row, PasteColumn))
        return 0;
    for (int i = 0; i < 5; ++i) {
        // xclip takes the clipboard in a child after it returns: wait for the owner change.
        const int seen = Observer().ClipboardChanges();
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard")});
        xclip.write(QStringLiteral("own paste %1").arg(i).toUtf8());
        xclip.closeWriteChannel();
        xclip.waitForFinished(5000);
        Observer().WaitForClipboardChange(seen, std::chrono::seconds(5));
        sheet.Sync();
        const auto start = Clock::now();
        PressKeys({QStringLiteral("ctrl+v")});
        sheet.Sync();
        samples.push_back(Seconds(Clock::now() - start) * 1000);
        PressKeys({QStringLiteral("Tab")});
        sheet.Sync();
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Sets the keyboard layout of the display as a user would; false when setxkbmap fails.
bool UseLayout(const QString& layout) {
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
}

Row Measure(SheetKind kind, const QString& layout, exchange::Desktop& platform, const QString& csv,
            const CsvTable& block) {
    Row row;
    row.name = KindName(kind) + QStringLiteral(" (%1)").arg(layout);
    if (!UseLayout(layout)) {
        row.notes << QStringLiteral("the layout could not be set");
        return row;
    }
    QString error;
    auto sheet = Spreadsheet::Start(kind, csv, &error);
    if (!sheet) {
        row.notes << QStringLiteral("not started: ") + error;
        return row;
    }

    // Skrivo's capture, from the first cell as the user clicked it.
    Store store;
    std::string storeError;
    if (!store.Open(storeError)) {
        row.notes << QString::fromStdString(storeError);
        return row;
    }
    sheet->Activate();
    sheet->GoToCell(0, 0);
    {
        BenchCaptureView view;
        CaptureRun run(store.records, ActiveTaskPath(store.folders), platform, view);
        Times->Clear();
        const RunTimes times;
        const RunOutcome outcome = run.Start(sheet->Window(), std::to_string(Rows));
        row.skrivoCapture = Cells / times.End(row.name + QStringLiteral(": Skrivo capture"),
                                              &row.captureOwnMs, &row.captureCpuMs);
        int wrong = 0;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c) {
                const QString got = r < store.records.RecordCount()
                                        ? QString::fromStdString(store.records.ReadField(r, c))
                                        : QStringLiteral("(no record)");
                if (got != block[r][c] && ++wrong <= 5)
                    row.notes << QStringLiteral(
                                     "Skrivo capture: row %1 column %2 is \"%3\", not \"%4\"")
                                     .arg(r + 1)
                                     .arg(c + 1)
                                     .arg(got, block[r][c]);
            }
        row.skrivoCaptureOk = outcome.kind == RunOutcome::Kind::Finished && wrong == 0 &&
                              store.records.RecordCount() == Rows;
        if (!row.skrivoCaptureOk)
            row.notes << QStringLiteral("Skrivo capture: %1 wrong cells %2")
                             .arg(wrong)
                             .arg(QString::fromStdString(outcome.message));
    }

    // Skrivo's paste of the records it captured. A user needs a few seconds between the two runs
    // (checking the records, clicking the first cell and the paste button); without them the
    // paste would first wait for the capture's last clipboard change to be old enough to paste
    // into LibreOffice.
    QThread::msleep(UserPause);
    {
        sheet->Activate();
        sheet->GoToCell(0, PasteColumn);
        BenchPasteView view;
        PasteRun run(store.records, store.task, ActiveTaskPath(store.folders), platform, view);
        Times->Clear();
        const RunTimes times;
        const RunOutcome outcome = run.Paste(PasteMode::AllRecords, sheet->Window());
        row.skrivoPaste = Cells / times.End(row.name + QStringLiteral(": Skrivo paste"),
                                            &row.pasteOwnMs, &row.pasteCpuMs);
        const int wrong =
            CountMismatches(block, sheet->ReadRange(0, PasteColumn, Rows, Columns), 0, Rows);
        row.skrivoPasteOk = outcome.kind == RunOutcome::Kind::Finished && wrong == 0;
        if (!row.skrivoPasteOk)
            row.notes << QStringLiteral("Skrivo paste: %1 wrong cells %2")
                             .arg(wrong)
                             .arg(QString::fromStdString(outcome.message));
    }

    // The script's capture.
    if (!SkrivoOnly) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        sheet->Activate();
        sheet->GoToCell(0, 0);
        const auto start = Clock::now();
        QString output;
        const bool ran = RunScript(
            {QStringLiteral("copy"), QString::number(Rows), QString::number(Columns), out},
            &output);
        row.scriptCapture = Cells / Seconds(Clock::now() - start);
        QFile file(out);
        QStringList values;
        if (file.open(QIODevice::ReadOnly))
            values = QString::fromUtf8(file.readAll()).split(u'\n');
        int wrong = 0;
        for (int i = 0; i < Cells; ++i)
            if (i >= values.size() || values[i] != block[i / Columns][i % Columns])
                ++wrong;
        row.scriptCaptureOk = ran && wrong == 0;
        if (!row.scriptCaptureOk)
            row.notes << QStringLiteral("script capture: %1 wrong cells %2").arg(wrong).arg(output);
    }

    // The script's paste: the shortest sleep that gets a small block right, then the whole block
    // with it (a longer one if the whole block goes wrong).
    int area = Rows + 5;
    std::size_t sleepIndex = SkrivoOnly ? ScriptSleeps.size() : 0;
    for (; sleepIndex < ScriptSleeps.size(); ++sleepIndex, area += TrialRows + 1) {
        if (ScriptPaste(*sheet, block, 0, TrialRows, area, ScriptSleeps[sleepIndex], nullptr) == 0)
            break;
    }
    for (; sleepIndex < ScriptSleeps.size(); ++sleepIndex) {
        area += TrialRows + 1;
        double seconds = 0;
        const int wrong =
            ScriptPaste(*sheet, block, 0, Rows, area, ScriptSleeps[sleepIndex], &seconds);
        row.scriptSleep = ScriptSleeps[sleepIndex];
        row.scriptPaste = Cells / seconds;
        row.scriptPasteOk = wrong == 0;
        if (wrong == 0)
            break;
        row.notes << QStringLiteral("script paste with %1 s sleeps: %2 wrong cells")
                         .arg(ScriptSleeps[sleepIndex])
                         .arg(wrong);
        area += Rows;
    }

    row.ownPasteMs = OwnPasteMs(*sheet, area + Rows + 2);
    sheet->Stop();
    return row;
}

// CPU time Skrivo's capture spends waiting about 1 s for a copy that never comes (the target,
// xmessage, has no Ctrl+C). Returns CPU seconds per wall second, or -1.
double WaitCpu(exchange::Desktop& platform, double* wall) {
    Program target;
    const QString title = QStringLiteral("skrivo bench no copy");
    if (!target.Start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title,
                                                   QStringLiteral("this window never copies")}))
        return -1;
    const WindowId window = Observer().WaitForWindow(title, std::chrono::seconds(10));
    if (window == 0)
        return -1;
    Store store;
    std::string error;
    if (!store.Open(error))
        return -1;
    // One field: one copy wait.
    {
        std::ofstream task(ActiveTaskPath(store.folders), std::ios::binary);
        task << ScrambleText("Wait\r\n40\r\n1:1\r\n");
    }
    if (!store.Load())
        return -1;
    BenchCaptureView view;
    CaptureRun run(store.records, ActiveTaskPath(store.folders), platform, view);
    // About 1 s: one pass waits at most 1 ms for a clipboard event.
    run.SetCopyWaitPasses(1000);
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    run.Start(window, "1");
    *wall = Seconds(Clock::now() - start);
    const double used = CpuSeconds() - cpu;
    target.Stop();
    return used / *wall;
}

} // namespace

// The main window shows a record by reading the fields on screen, whatever the size of the store:
// times to read one record's fields near the start, the middle and the end of a store of
// StoreRecords records, and the process's peak memory beside the store's size.
constexpr std::int32_t StoreRecords = 1000000;
constexpr std::int32_t StoreFieldLength = 20;
constexpr std::int32_t StoreFields = 4;
constexpr int StoreReads = 200;

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void MeasureShowRecord(QTextStream& out) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Main.Dat")).toStdString();
    {
        std::ofstream file(path, std::ios::binary);
        std::string record;
        for (std::int32_t field = 0; field < StoreFields; ++field)
            record += QStringLiteral("field %1").arg(field + 1).leftJustified(StoreFieldLength).toStdString();
        std::string chunk;
        for (int r = 0; r < 1000; ++r)
            chunk += record;
        for (std::int32_t r = 0; r < StoreRecords; r += 1000)
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    const long memoryBefore = PeakMemoryKiB();
    RecordStore store(path);
    store.SetShape(StoreFieldLength, StoreFields);
    store.TakeOverRecords(StoreRecords);
    out << QStringLiteral("Showing a record of a store of %1 records (%2 MB): the fields read for "
                          "the grid, %3 times each.\n\n")
               .arg(StoreRecords)
               .arg(static_cast<double>(StoreRecords) * StoreFields * StoreFieldLength / 1e6, 0,
                    'f', 0)
               .arg(StoreReads);
    out << "| Record | ms per record shown |\n|---|---|\n";
    for (const std::int32_t record : {0, StoreRecords / 2, StoreRecords - 1}) {
        const auto started = std::chrono::steady_clock::now();
        for (int read = 0; read < StoreReads; ++read)
            (void)store.ReadFields(record, 0, StoreFields);
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - started)
                              .count() /
                          StoreReads;
        out << "| " << record + 1 << " | " << QString::number(ms, 'f', 3) << " |\n";
    }
    out << QStringLiteral("\nPeak memory of the process: %1 MB before the store was opened, %2 MB "
                          "after.\n\n")
               .arg(memoryBefore / 1024.0, 0, 'f', 1)
               .arg(PeakMemoryKiB() / 1024.0, 0, 'f', 1);
    out.flush();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        QTextStream out(stdout);
        MeasureShowRecord(out);
    }
    // `store` alone: only the store's figures, no display needed.
    if (app.arguments().contains(QStringLiteral("store")))
        return 0;
    std::string error;
    // The benchmark's programs are X11 programs on its private display.
    backends::Opened opened = backends::OpenBackend(backends::Asked::X11, {false, true}, error);
    std::unique_ptr<platform::Backend>& desktop = opened.backend;
    if (!desktop) {
        std::fprintf(stderr, "skrivo_bench: %s\n", error.c_str());
        return 1;
    }
    desktop->AttachToEventLoop();
    bench::CallTimes times;
    bench::TimedDesktop timed(desktop->Get(), times);
    exchange::Desktop timedDesktop(timed.Get());
    exchange::Desktop* platform = &timedDesktop;
    Times = &times;
    Profile = app.arguments().contains(QStringLiteral("--profile"));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bench.csv"));
    const CsvTable block = SourceBlock();
    QString csvError;
    if (!fixtures::WriteCsvFile(csv, block, &csvError)) {
        std::fprintf(stderr, "skrivo_bench: %s\n", qPrintable(csvError));
        return 1;
    }

    std::vector<Row> rows;
    SkrivoOnly = app.arguments().contains(QStringLiteral("--skrivo-only"));
    const std::pair<SheetKind, const char*> runs[] = {{SheetKind::Sheet, "us"},
                                                      {SheetKind::Sheet, "ru"},
                                                      {SheetKind::Gnumeric, "us"},
                                                      {SheetKind::Calc, "us"}};
    for (const auto& [kind, layout] : runs) {
        // Named programs only, when any is named (sheet, gnumeric, calc).
        const QStringList named =
            app.arguments().filter(QRegularExpression(QStringLiteral("^(sheet|gnumeric|calc)$")));
        static const char* const names[] = {"sheet", "gnumeric", "calc"};
        if (!named.isEmpty() && !named.contains(QString::fromLatin1(names[static_cast<int>(kind)])))
            continue;
        std::fprintf(stderr, "skrivo_bench: %s, %s layout ...\n", qPrintable(KindName(kind)),
                     layout);
        rows.push_back(Measure(kind, QString::fromLatin1(layout), *platform, csv, block));
    }
    UseLayout(QStringLiteral("us"));
    double wall = 0;
    exchange::Desktop untimed(desktop->Get());
    const double waitCpu = WaitCpu(untimed, &wall);

    QTextStream out(stdout);
    auto cell = [](double value, bool ok) {
        return QString::number(value, 'f', 1) + (ok ? QString() : QStringLiteral(" (wrong)"));
    };
    out << QStringLiteral("Block of %1 rows x %2 columns; cells per second, each result checked "
                          "cell by cell.\n\n")
               .arg(Rows)
               .arg(Columns);
    auto own = [](double ownMs, double cpuMs) {
        return QString::number(ownMs, 'f', 2) + QStringLiteral(" (CPU ") +
               QString::number(cpuMs, 'f', 2) + QStringLiteral(")");
    };
    out << "| Program | Capture: Skrivo | Capture: script | Ratio | Paste: Skrivo | Paste: script "
           "(sleep) | Ratio | Skrivo ms/cell pasted | Program's own paste ms | Skrivo's own "
           "ms/cell: "
           "capture | Skrivo's own ms/cell: paste |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        out << "| " << r.name << " | " << cell(r.skrivoCapture, r.skrivoCaptureOk) << " | "
            << cell(r.scriptCapture, r.scriptCaptureOk) << " | "
            << QString::number(r.scriptCapture > 0 ? r.skrivoCapture / r.scriptCapture : 0, 'f', 1)
            << " | " << cell(r.skrivoPaste, r.skrivoPasteOk) << " | "
            << cell(r.scriptPaste, r.scriptPasteOk) << " ("
            << (r.scriptSleep < 0 ? QStringLiteral("none correct")
                                  : QString::number(r.scriptSleep) + " s")
            << ") | "
            << QString::number(r.scriptPaste > 0 ? r.skrivoPaste / r.scriptPaste : 0, 'f', 1)
            << " | " << QString::number(r.skrivoPaste > 0 ? 1000 / r.skrivoPaste : 0, 'f', 1)
            << " | " << QString::number(r.ownPasteMs, 'f', 1) << " | "
            << own(r.captureOwnMs, r.captureCpuMs) << " | " << own(r.pasteOwnMs, r.pasteCpuMs)
            << " |\n";
    }
    out << "\nSkrivo's own ms/cell: the time of a run outside the platform calls that wait for the "
           "program's (or the window manager's) answer, per cell; in brackets the process's CPU "
           "time over the run, per cell.\n\n";
    if (waitCpu >= 0)
        out << QStringLiteral(
                   "CPU time of a capture's copy wait: %1 ms over %2 s of waiting (%3 %)\n")
                   .arg(waitCpu * wall * 1000, 0, 'f', 1)
                   .arg(wall, 0, 'f', 2)
                   .arg(waitCpu * 100, 0, 'f', 1);
    else
        out << "CPU time of a capture's copy wait: not measured (no window without Ctrl+C)\n";
    for (const Row& r : rows)
        for (const QString& note : r.notes)
            out << r.name << ": " << note << "\n";
    out.flush();

    bool allOk = true;
    for (const Row& r : rows)
        allOk = allOk && r.skrivoCaptureOk && r.skrivoPasteOk;
    return allOk ? 0 : 1;
}
