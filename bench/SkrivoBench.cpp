// skrivo_bench [--profile] [--skrivo-only] [--no-sway] [sheet] [gnumeric] [calc]
// skrivo_bench store
//
// How fast Skrivo's capture and paste runs move a 50 x 4 block against `sheet`,
// Gnumeric and LibreOffice Calc, next to the xdotool + xclip script a user would write, with
// both results checked cell by cell. `sheet` runs twice: under the `us` keyboard layout and under
// `ru`, which has no Latin letters for Ctrl+C and Ctrl+V. Runs on a private display
// (with-display). Gnumeric and LibreOffice Calc (its gtk3 plugin) are measured once more as
// native Wayland programs over the Wayland backend, in a private headless sway (with-sway) that
// the benchmark starts for itself (--no-sway leaves them out); their rows join the table.
//
// The runs are the product's own CaptureRun and PasteRun over the real X11 desktop; only the
// windows around them are replaced by the few answers the runs ask for.

#include "Input.h"
#include "Program.h"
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
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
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
// The whole run under sway: two programs, LibreOffice's start and copies included.
constexpr int SwayLimitSeconds = 900;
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
    // The xdotool + xclip script runs only against X11 programs.
    bool scriptMeasured = true;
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

// What a Skrivo run needs of the program it measures, on either desktop.
class BenchSheet {
public:
    virtual ~BenchSheet() = default;
    virtual WindowId Window() const = 0;
    // The program in front with the cell at (row, column) selected.
    virtual bool GoToCell(int row, int column) = 0;
    virtual std::optional<CsvTable> ReadRange(int row, int column, int rows, int columns) = 0;
};

class X11Sheet : public BenchSheet {
public:
    explicit X11Sheet(Spreadsheet& sheet) : sheet_(sheet) {}
    WindowId Window() const override { return sheet_.Window(); }
    bool GoToCell(int row, int column) override {
        return sheet_.Activate() && sheet_.GoToCell(row, column);
    }
    std::optional<CsvTable> ReadRange(int row, int column, int rows, int columns) override {
        return sheet_.ReadRange(row, column, rows, columns);
    }

private:
    Spreadsheet& sheet_;
};

// Skrivo's capture of the block and its paste of the records back beside it, timed and checked
// cell by cell; false when the store could not be made.
bool MeasureSkrivo(Row& row, BenchSheet& sheet, exchange::Desktop& platform,
                   const CsvTable& block) {
    // Skrivo's capture, from the first cell as the user clicked it.
    Store store;
    std::string storeError;
    if (!store.Open(storeError)) {
        row.notes << QString::fromStdString(storeError);
        return false;
    }
    sheet.GoToCell(0, 0);
    {
        BenchCaptureView view;
        CaptureRun run(store.records, ActiveTaskPath(store.folders), platform, view);
        Times->Clear();
        const RunTimes times;
        const RunOutcome outcome = run.Start(sheet.Window(), std::to_string(Rows));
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
        sheet.GoToCell(0, PasteColumn);
        BenchPasteView view;
        PasteRun run(store.records, store.task, ActiveTaskPath(store.folders), platform, view);
        Times->Clear();
        const RunTimes times;
        const RunOutcome outcome = run.Paste(PasteMode::AllRecords, sheet.Window());
        row.skrivoPaste = Cells / times.End(row.name + QStringLiteral(": Skrivo paste"),
                                            &row.pasteOwnMs, &row.pasteCpuMs);
        const int wrong =
            CountMismatches(block, sheet.ReadRange(0, PasteColumn, Rows, Columns), 0, Rows);
        row.skrivoPasteOk = outcome.kind == RunOutcome::Kind::Finished && wrong == 0;
        if (!row.skrivoPasteOk)
            row.notes << QStringLiteral("Skrivo paste: %1 wrong cells %2")
                             .arg(wrong)
                             .arg(QString::fromStdString(outcome.message));
    }
    return true;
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

    X11Sheet driven(*sheet);
    if (!MeasureSkrivo(row, driven, platform, block)) {
        return row;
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

// Gnumeric or LibreOffice Calc as a native Wayland program, driven through the Wayland backend's
// own keys, windows and clipboard: what the bench knows of an X11 sheet through xdotool and xclip.
class WaylandSheet : public BenchSheet {
public:
    explicit WaylandSheet(platform::Platform& desktop) : desktop_(desktop) {}
    WaylandSheet(const WaylandSheet&) = delete;
    WaylandSheet& operator=(const WaylandSheet&) = delete;
    ~WaylandSheet() override { Stop(); }

    // The sheet on `csv`, its window found; false with `error` set when it did not appear.
    bool Start(SheetKind kind, const QString& csv, QString* error) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        QString title = QFileInfo(csv).fileName();
        if (kind == SheetKind::Calc) {
            env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
            process_.setProgram(QStringLiteral("soffice"));
            process_.setArguments(
                {QStringLiteral("-env:UserInstallation=") +
                     QUrl::fromLocalFile(profile_.filePath(QStringLiteral("profile"))).toString(),
                 QStringLiteral("--calc"), QStringLiteral("--norestore"),
                 QStringLiteral("--nologo"),
                 QStringLiteral("--infilter=Text - txt - csv (StarCalc):44,34,76,1"), csv});
            title += QStringLiteral(" - LibreOffice Calc");
        } else {
            process_.setProgram(QStringLiteral("gnumeric"));
            process_.setArguments({csv});
            title += QStringLiteral(" - Gnumeric");
        }
        process_.setProcessEnvironment(env);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            *error = process_.errorString();
            return false;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while ((window_ = desktop_.windows.FindByTitle(title.toStdString())) == 0) {
            if (Clock::now() >= deadline) {
                *error = QStringLiteral("no window \"%1\"").arg(title);
                return false;
            }
            desktop_.clipboard.WaitUntil(Clock::now() + std::chrono::milliseconds(20),
                                         [] { return false; });
        }
        return true;
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        // LibreOffice's launcher ignores SIGTERM, and its soffice.bin is a child of it: every
        // process of the program is ended by PID.
        skrivo::e2e::KillWithDescendants(process_.processId());
        process_.waitForFinished(3000);
    }

    WindowId Window() const override { return window_; }
    bool GoToCell(int row, int column) override {
        std::vector<platform::KeyStroke> keys{Named(platform::Key::Home, false, true)};
        keys.insert(keys.end(), row, Named(platform::Key::Down));
        keys.insert(keys.end(), column, Named(platform::Key::Right));
        return desktop_.windows.BringToFront(window_) && desktop_.keyboard.Send(keys, true);
    }
    // Copies the range and reads the copy (tab-separated lines).
    std::optional<CsvTable> ReadRange(int row, int column, int rows, int columns) override {
        if (!GoToCell(row, column)) {
            return std::nullopt;
        }
        std::vector<platform::KeyStroke> select(columns - 1, Named(platform::Key::Right, true));
        select.insert(select.end(), rows - 1, Named(platform::Key::Down, true));
        if (!desktop_.keyboard.Send(select, true)) {
            return std::nullopt;
        }
        const std::optional<std::string> text = Copy();
        desktop_.keyboard.Send({Named(platform::Key::Escape)}, true);
        if (!text) {
            return std::nullopt;
        }
        CsvTable table;
        for (QString line : QString::fromStdString(*text).split(u'\n')) {
            line.remove(u'\r');
            if (table.size() < rows) {
                table << line.split(u'\t');
            }
        }
        return table;
    }

    // The program's own time for one paste: Ctrl+V and a Ctrl+C after it until that copy is seen
    // (on Wayland nothing answers a ping; the copy comes only once both keys are handled), the
    // median of five.
    double OwnPasteMs(int row) {
        std::vector<double> samples;
        if (!GoToCell(row, PasteColumn)) {
            return 0;
        }
        for (int i = 0; i < 5; ++i) {
            const std::string text = QStringLiteral("own paste %1").arg(i).toStdString();
            if (!desktop_.clipboard.Own({std::make_shared<const std::string>(text), {}})) {
                return 0;
            }
            const std::uint64_t before = desktop_.clipboard.OwnerChanges();
            const auto start = Clock::now();
            if (!desktop_.keyboard.Send({Ctrl(U'v'), Ctrl(U'c')}, true) ||
                !desktop_.clipboard.WaitUntil(Clock::now() + CopyLimit, [&] {
                    return desktop_.clipboard.OwnerChanges() != before;
                })) {
                return 0;
            }
            samples.push_back(Seconds(Clock::now() - start) * 1000);
            desktop_.keyboard.Send({Named(platform::Key::Tab)}, true);
        }
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }

private:
    static constexpr auto CopyLimit = std::chrono::seconds(30);

    static platform::KeyStroke Named(platform::Key key, bool shift = false, bool ctrl = false) {
        platform::KeyStroke stroke = platform::KeyStroke::Named(key);
        stroke.shift = shift;
        stroke.ctrl = ctrl;
        return stroke;
    }
    static platform::KeyStroke Ctrl(char32_t c) {
        platform::KeyStroke stroke = platform::KeyStroke::Typing(c);
        stroke.ctrl = true;
        return stroke;
    }
    // Ctrl+C, then the copy seen and read.
    std::optional<std::string> Copy() {
        const std::uint64_t before = desktop_.clipboard.OwnerChanges();
        if (!desktop_.keyboard.Send({Ctrl(U'c')}, true) ||
            !desktop_.clipboard.WaitUntil(Clock::now() + CopyLimit, [&] {
                return desktop_.clipboard.OwnerChanges() != before;
            })) {
            return std::nullopt;
        }
        const platform::ClipboardText text = desktop_.clipboard.ReadText(
            desktop_.clipboard.Owner(), Clock::now() + std::chrono::seconds(5), 1 << 20);
        if (text.status != platform::ClipboardText::Status::Text) {
            return std::nullopt;
        }
        return text.text;
    }

    platform::Platform& desktop_;
    QProcess process_;
    QTemporaryDir profile_;
    WindowId window_ = 0;
};

// A row as one line between the benchmark and its own run under sway: tab-separated fields, the
// notes joined by a unit separator.
QString RowLine(const Row& r) {
    QStringList fields{r.name};
    for (const double value : {r.skrivoCapture, r.skrivoPaste, r.ownPasteMs, r.captureOwnMs,
                               r.captureCpuMs, r.pasteOwnMs, r.pasteCpuMs}) {
        fields << QString::number(value, 'g', 10);
    }
    fields << QString::number(r.skrivoCaptureOk) << QString::number(r.skrivoPasteOk)
           << r.notes.join(QChar(0x1f));
    return fields.join(u'\t');
}

std::optional<Row> ReadRowLine(const QString& line) {
    const QStringList fields = line.split(u'\t');
    if (fields.size() != 11) {
        return std::nullopt;
    }
    Row r;
    r.name = fields[0];
    double* const values[] = {&r.skrivoCapture, &r.skrivoPaste, &r.ownPasteMs, &r.captureOwnMs,
                              &r.captureCpuMs,  &r.pasteOwnMs,  &r.pasteCpuMs};
    for (int i = 0; i < 7; ++i) {
        *values[i] = fields[1 + i].toDouble();
    }
    r.skrivoCaptureOk = fields[8] == QLatin1String("1");
    r.skrivoPasteOk = fields[9] == QLatin1String("1");
    if (!fields[10].isEmpty()) {
        r.notes = fields[10].split(QChar(0x1f));
    }
    r.scriptMeasured = false;
    return r;
}

// Under with-sway: the named programs (Gnumeric, Calc) as native Wayland programs over the Wayland
// backend, each row written as a line into `rowsPath`.
int MeasureUnderSway(const QStringList& named, const QString& rowsPath) {
    std::string error;
    backends::Opened opened =
        backends::OpenBackend(backends::Asked::Wayland, {true, false, {}}, error);
    if (!opened.backend) {
        std::fprintf(stderr, "skrivo_bench: %s\n", error.c_str());
        return 1;
    }
    opened.backend->AttachToEventLoop();
    bench::CallTimes times;
    bench::TimedDesktop timed(opened.backend->Get(), times);
    exchange::Desktop platform(timed.Get());
    Times = &times;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bench.csv"));
    const CsvTable block = SourceBlock();
    QString csvError;
    if (!fixtures::WriteCsvFile(csv, block, &csvError)) {
        std::fprintf(stderr, "skrivo_bench: %s\n", qPrintable(csvError));
        return 1;
    }
    QFile rows(rowsPath);
    if (!rows.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "skrivo_bench: %s\n", qPrintable(rows.errorString()));
        return 1;
    }
    const std::pair<SheetKind, const char*> programs[] = {{SheetKind::Gnumeric, "gnumeric"},
                                                          {SheetKind::Calc, "calc"}};
    for (const auto& [kind, name] : programs) {
        if (!named.isEmpty() && !named.contains(QString::fromLatin1(name))) {
            continue;
        }
        std::fprintf(stderr, "skrivo_bench: %s under sway ...\n", qPrintable(KindName(kind)));
        Row row;
        row.name = KindName(kind) + QStringLiteral(" (sway, Wayland program)");
        WaylandSheet sheet(platform.Mechanisms());
        QString startError;
        if (!sheet.Start(kind, csv, &startError)) {
            row.notes << QStringLiteral("not started: ") + startError;
        } else if (MeasureSkrivo(row, sheet, platform, block)) {
            row.ownPasteMs = sheet.OwnPasteMs(Rows + 2);
        }
        sheet.Stop();
        rows.write((RowLine(row) + u'\n').toUtf8());
        rows.flush();
    }
    return 0;
}

// The rows of Gnumeric and Calc as native Wayland programs: this program run again under a private
// headless sway.
std::vector<Row> SwayRows(const QStringList& named) {
    QTemporaryDir dir;
    const QString rowsPath = dir.filePath(QStringLiteral("rows.txt"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(SKRIVO_WITH_SWAY),
                QStringList{QStringLiteral("--timeout"), QString::number(SwayLimitSeconds),
                            QCoreApplication::applicationFilePath(), QStringLiteral("--sway-rows"),
                            rowsPath} +
                    named + (Profile ? QStringList{QStringLiteral("--profile")} : QStringList()));
    std::vector<Row> rows;
    // with-sway ends everything it started by itself, at the latest after its time-out.
    const bool finished = child.waitForFinished((SwayLimitSeconds + 60) * 1000);
    QFile file(rowsPath);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (const std::optional<Row> row = ReadRowLine(line)) {
                rows.push_back(*row);
            }
        }
    }
    if (!finished || child.exitCode() != 0 || rows.empty()) {
        Row failed;
        failed.name = QStringLiteral("sway");
        failed.scriptMeasured = false;
        failed.notes << QStringLiteral("the run under with-sway ended with status %1 after %2 rows")
                            .arg(finished ? child.exitCode() : -1)
                            .arg(rows.size());
        rows.push_back(failed);
    }
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    return rows;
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
    Profile = app.arguments().contains(QStringLiteral("--profile"));
    // Named programs only, when any is named (sheet, gnumeric, calc).
    const QStringList named =
        app.arguments().filter(QRegularExpression(QStringLiteral("^(sheet|gnumeric|calc)$")));
    // The benchmark's own run under sway (see SwayRows).
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--sway-rows"));
        at >= 0 && at + 1 < app.arguments().size()) {
        return MeasureUnderSway(named, app.arguments()[at + 1]);
    }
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
        static const char* const names[] = {"sheet", "gnumeric", "calc"};
        if (!named.isEmpty() && !named.contains(QString::fromLatin1(names[static_cast<int>(kind)])))
            continue;
        std::fprintf(stderr, "skrivo_bench: %s, %s layout ...\n", qPrintable(KindName(kind)),
                     layout);
        rows.push_back(Measure(kind, QString::fromLatin1(layout), *platform, csv, block));
    }
    UseLayout(QStringLiteral("us"));
    if (!app.arguments().contains(QStringLiteral("--no-sway")) &&
        (named.isEmpty() || named.contains(QStringLiteral("gnumeric")) ||
         named.contains(QStringLiteral("calc")))) {
        std::fprintf(stderr,
                     "skrivo_bench: Gnumeric and Calc as Wayland programs under sway ...\n");
        for (Row& row :
             SwayRows(named.filter(QRegularExpression(QStringLiteral("^(gnumeric|calc)$"))))) {
            rows.push_back(std::move(row));
        }
    }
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
        const QString none = QStringLiteral("—");
        out << "| " << r.name << " | " << cell(r.skrivoCapture, r.skrivoCaptureOk) << " | "
            << (r.scriptMeasured ? cell(r.scriptCapture, r.scriptCaptureOk) : none) << " | "
            << (r.scriptMeasured
                    ? QString::number(r.scriptCapture > 0 ? r.skrivoCapture / r.scriptCapture : 0,
                                      'f', 1)
                    : none)
            << " | " << cell(r.skrivoPaste, r.skrivoPasteOk) << " | "
            << (r.scriptMeasured ? cell(r.scriptPaste, r.scriptPasteOk) + " (" +
                                       (r.scriptSleep < 0 ? QStringLiteral("none correct")
                                                          : QString::number(r.scriptSleep) + " s") +
                                       ")"
                                 : none)
            << " | "
            << (r.scriptMeasured
                    ? QString::number(r.scriptPaste > 0 ? r.skrivoPaste / r.scriptPaste : 0, 'f', 1)
                    : none)
            << " | " << QString::number(r.skrivoPaste > 0 ? 1000 / r.skrivoPaste : 0, 'f', 1)
            << " | " << QString::number(r.ownPasteMs, 'f', 1) << " | "
            << own(r.captureOwnMs, r.captureCpuMs) << " | " << own(r.pasteOwnMs, r.pasteCpuMs)
            << " |\n";
    }
    out << "\nSkrivo's own ms/cell: the time of a run outside the platform calls that wait for the "
           "program's (or the window manager's) answer, per cell; in brackets the process's CPU "
           "time over the run, per cell.\n\n"
           "Rows \"(sway, Wayland program)\": the program as a native Wayland program in a "
           "headless "
           "sway, over the Wayland backend; its own paste time there is a Ctrl+V and a Ctrl+C "
           "after "
           "it until that copy is seen, as nothing on Wayland answers a ping. The script is "
           "measured only against X11 programs.\n\n";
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
