// skrivo-demo [--output DIR] [--source gnumeric|sheet]
//
// The whole main job with no one at the keyboard, on the X display it is given (run it under
// with-display): a sample sheet in Gnumeric (or the test table `sheet` where Gnumeric is absent),
// Skrivo started on a demo task, ten rows captured by clicking Skrivo's buttons and typing the
// count, pasted in another column order into a second sheet, and the result checked cell by cell.
// A screenshot of each stage goes to DIR. Exit status 0 when every cell matched, 1 on a mismatch,
// 2 when a stage could not be reached.

#include "Csv.h"
#include "Input.h"
#include "Program.h"
#include "Spreadsheet.h"
#include "tasks/TaskText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <optional>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

const QString MainTitle = QStringLiteral(" Skrivo v1.01");
const QString CaptureTitle = QStringLiteral("Enter the number of records to copy..");
const QString PasteTitle = QStringLiteral("Select the first cell to paste to ...");

// The demo task: source column 1 goes to target column 3, 2 to 1, 3 to 2.
constexpr int FieldLength = 30;
const char* const TaskLines[] = {"1:3", "2:1", "3:2"};
constexpr int TargetColumnOf[] = {2, 0, 1};

const skrivo::fixtures::CsvTable SourceTable = {
    {"First name", "Last name", "City"}, {"Zoë", "Almeida", "São Paulo"},
    {"Łukasz", "Nowak", "Kraków"},       {"Søren", "Kierkegaard", "København"},
    {"Ada", "Lovelace", "London"},       {"Jürgen", "Müller", "Köln"},
    {"Amélie", "Poulain", "Paris"},      {"Björk", "Guðmundsdóttir", "Reykjavík"},
    {"Grace", "Hopper", "New York"},     {"Ñico", "Peña", "Málaga"},
    {"Linus", "Åberg", "Malmö"},
};
constexpr int Rows = 10;
constexpr int Columns = 3;

// Where the user clicks, in twips from each window's client origin (15 twips per pixel): the
// centres of the buttons and the count box as the windows lay them out.
struct TwipsPoint {
    int x;
    int y;
};
constexpr double TwipsPerPixel = 15.0;
// The main window's button panel starts at 8316 twips and moves 5500 left for a task of up to 30
// fields; the buttons sit in its Picture1 frame at 36, 4572.
constexpr int PanelLeft = 8316 - 5500 + 36;
constexpr int PanelTop = 4572;
constexpr TwipsPoint AddNewRecordsBtn = {PanelLeft + 36 + 1596 / 2, PanelTop + 36 + 300 / 2};
constexpr TwipsPoint PasteBtn = {PanelLeft + 36 + 1596 / 2, PanelTop + 360 + 300 / 2};
// The first grid cell: hovering over it shows its field in the data viewer.
constexpr TwipsPoint FirstCell = {108 + 2568 / 2, 36 + 240 / 2};
constexpr TwipsPoint RepsBox = {72 + 1272 / 2, 36 + 288 / 2};
constexpr TwipsPoint CaptureStartBtn = {1728 + 2280 / 2, 396 + 300 / 2};
constexpr TwipsPoint PasteAllBtn = {2160 + 2028 / 2, 288 + 300 / 2};

// Where the windows are put so that every stage shows them side by side on the 1600x1000 display;
// a width of 0 keeps the window's own size (Skrivo's main window has a fixed one).
struct Place {
    int x, y, width, height;
};
constexpr Place SourcePlace = {0, 0, 1080, 470};
constexpr Place TargetPlace = {0, 510, 1080, 470};
constexpr Place MainPlace = {1120, 60, 0, 0};

// The program's own timer remembers the last foreign active window every 500 ms; a little more
// than two ticks makes sure it has seen the sheet the user just clicked.
constexpr int TargetNoticedMs = 1200;
constexpr auto StartLimit = 60s;
constexpr auto RunLimit = 120s;
constexpr auto ActivateLimit = 10s;
constexpr int PollMs = 100;
constexpr int ToolLimitMs = 30000;
// An empty corner of the screen, right of the windows and below Skrivo.
constexpr int ParkX = 1590;
constexpr int ParkY = 990;

struct Stop {
    QString reason;
};

void Say(const QString& text) {
    std::fprintf(stderr, "demo: %s\n", qPrintable(text));
}

// The tool's standard output; nullopt when it failed or took too long. Its complaints go to our
// standard error unless `quiet`.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  bool quiet = false) {
    QProcess process;
    if (quiet)
        process.setStandardErrorFile(QProcess::nullDevice());
    else
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(ToolLimitMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Mapped and on screen. The capture and paste windows are hidden, not destroyed, when their run
// ends, and the main window comes back without always taking the focus, so neither a window's
// existence nor the active window tells that a run is over.
bool IsViewable(WindowId window) {
    const auto info =
        RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, true);
    return info && info->contains("Map State: IsViewable");
}

// Moves the pointer off every window, so that no tooltip or hover shows in a screenshot.
void ParkPointer() {
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(ParkX), QString::number(ParkY)});
}

void Require(bool ok, const QString& what) {
    if (!ok)
        throw Stop{what};
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

void Click(WindowId window, TwipsPoint point) {
    Require(ClickAt(window, qRound(point.x / TwipsPerPixel), qRound(point.y / TwipsPerPixel)),
            QStringLiteral("cannot click in window %1").arg(window));
}

void Hover(WindowId window, TwipsPoint point) {
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
             QString::number(qRound(point.x / TwipsPerPixel)),
             QString::number(qRound(point.y / TwipsPerPixel))});
}

void PlaceWindow(WindowId window, const Place& place) {
    const QString id = QString::number(window);
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), id,
                                        QString::number(place.x), QString::number(place.y)});
    if (place.width > 0)
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("windowsize"), QStringLiteral("--sync"), id,
                 QString::number(place.width), QString::number(place.height)});
}

// A window shown (mapped and active): the capture and paste windows are hidden, not destroyed,
// when their run ends, so their mere existence says nothing.
WindowId WaitForActive(const QString& title) {
    WindowId window = 0;
    const bool found = WaitFor(
        [&] {
            window = Observer().FindWindow(title);
            return window != 0 && Observer().ActiveWindow() == window;
        },
        StartLimit);
    Require(found, QStringLiteral("the window \"%1\" did not come up").arg(title));
    return window;
}

class Demo {
public:
    Demo(QString outputDir, SheetKind sourceKind)
        : outputDir_(std::move(outputDir)), sourceKind_(sourceKind) {}

    // 0 matched, 1 mismatch; throws Stop when a stage cannot be reached.
    int Run();

private:
    // The whole screen, or only `window` when it is given.
    void Screenshot(const QString& name, const QString& caption, WindowId window = 0);
    void PrepareData();
    void StartPrograms();
    void Capture();
    void Paste();
    int Check();

    QString outputDir_;
    SheetKind sourceKind_;
    QTemporaryDir work_;
    std::unique_ptr<Spreadsheet> source_;
    std::unique_ptr<Spreadsheet> target_;
    Program skrivo_;
    WindowId main_ = 0;
    int shot_ = 0;
};

void Demo::Screenshot(const QString& name, const QString& caption, WindowId window) {
    const QString file =
        QDir(outputDir_).filePath(QStringLiteral("%1-%2.png").arg(++shot_).arg(name));
    if (window == 0)
        ParkPointer();
    // Let the windows finish painting what the last step changed.
    QThread::msleep(500);
    const QString which = window != 0 ? QString::number(window) : QStringLiteral("root");
    if (RunTool(QStringLiteral("import"), {QStringLiteral("-window"), which, file}))
        Say(QStringLiteral("%1: %2").arg(file, caption));
    else
        Say(QStringLiteral("no screenshot %1 (is imagemagick installed?)").arg(file));
}

void Demo::PrepareData() {
    Require(work_.isValid(), QStringLiteral("cannot make a temporary folder"));
    QString error;
    Require(skrivo::fixtures::WriteCsvFile(work_.filePath(QStringLiteral("people.csv")),
                                           SourceTable, &error),
            error);
    // The target has the header in its own column order and room below it.
    skrivo::fixtures::CsvTable target = {QStringList(Columns, QString())};
    for (int c = 0; c < Columns; ++c)
        target[0][TargetColumnOf[c]] = SourceTable[0][c];
    Require(skrivo::fixtures::WriteCsvFile(work_.filePath(QStringLiteral("contacts.csv")), target,
                                           &error),
            error);

    const QString working =
        work_.filePath(QStringLiteral("data/Nuvik Software/Skrivo_Data/Working"));
    Require(QDir().mkpath(working), QStringLiteral("cannot make %1").arg(working));
    std::string task = "Demo\r\n" + std::to_string(FieldLength) + "\r\n";
    for (const char* line : TaskLines)
        task += std::string(line) + "\r\n";
    const std::string scrambled = skrivo::ScrambleText(task);
    QFile file(working + QStringLiteral("/Current.tsk"));
    Require(file.open(QIODevice::WriteOnly) &&
                file.write(scrambled.data(), static_cast<qint64>(scrambled.size())) ==
                    static_cast<qint64>(scrambled.size()),
            QStringLiteral("cannot write the demo task"));
}

void Demo::StartPrograms() {
    QString error;
    source_ = Spreadsheet::Start(sourceKind_, work_.filePath(QStringLiteral("people.csv")), &error);
    Require(source_ != nullptr, error);
    PlaceWindow(source_->Window(), SourcePlace);
    target_ = Spreadsheet::Start(SheetKind::Sheet, work_.filePath(QStringLiteral("contacts.csv")),
                                 &error);
    Require(target_ != nullptr, error);
    PlaceWindow(target_->Window(), TargetPlace);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work_.filePath(QStringLiteral("data")));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Require(skrivo_.Start(QStringLiteral(SKRIVO_PATH), {}, environment), skrivo_.Error());
    main_ = Observer().WaitForWindow(MainTitle, StartLimit);
    Require(main_ != 0,
            QStringLiteral("Skrivo's main window did not come up:\n") + skrivo_.Output());
    PlaceWindow(main_, MainPlace);
    Require(Observer().Activate(main_, ActivateLimit), QStringLiteral("Skrivo is not active"));
    Screenshot(QStringLiteral("start"),
               QStringLiteral("the source sheet, the empty target and Skrivo"));
}

void Demo::Capture() {
    // The user clicks the first cell to copy; Skrivo notes the sheet as its target.
    Require(source_->Activate() && source_->GoToCell(1, 0),
            QStringLiteral("cannot select the first source cell"));
    QThread::msleep(TargetNoticedMs);

    Click(main_, AddNewRecordsBtn);
    const WindowId capture = WaitForActive(CaptureTitle);
    Click(capture, RepsBox);
    Require(TypeText(QString::number(Rows)), QStringLiteral("cannot type the count"));
    Screenshot(QStringLiteral("capture"), QStringLiteral("the capture window with the count"));
    Click(capture, CaptureStartBtn);

    Require(WaitFor([&] { return !IsViewable(capture) && IsViewable(main_); }, RunLimit),
            QStringLiteral("the capture run did not end"));
    Screenshot(QStringLiteral("captured"), QStringLiteral("Skrivo after the capture"));
    Hover(main_, FirstCell);
    Screenshot(QStringLiteral("main-window"), QStringLiteral("Skrivo's main window alone"), main_);
}

void Demo::Paste() {
    Require(target_->Activate() && target_->GoToCell(1, 0),
            QStringLiteral("cannot select the first target cell"));
    QThread::msleep(TargetNoticedMs);

    Click(main_, PasteBtn);
    const WindowId paste = WaitForActive(PasteTitle);
    Screenshot(QStringLiteral("paste"), QStringLiteral("the paste window"));
    Click(paste, PasteAllBtn);

    Require(WaitFor([&] { return !IsViewable(paste) && IsViewable(main_); }, RunLimit),
            QStringLiteral("the paste run did not end"));
    Screenshot(QStringLiteral("pasted"), QStringLiteral("the target after the paste"));
}

int Demo::Check() {
    QString error;
    const auto result = target_->ReadRange(1, 0, Rows, Columns, &error);
    Require(result.has_value(), QStringLiteral("cannot read the target: ") + error);
    int mismatches = 0;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const QString& expected = SourceTable[r + 1][c];
            const QString& got = (*result)[r][TargetColumnOf[c]];
            if (got != expected) {
                ++mismatches;
                Say(QStringLiteral("row %1, target column %2: expected \"%3\", got \"%4\"")
                        .arg(r + 2)
                        .arg(TargetColumnOf[c] + 1)
                        .arg(expected, got));
            }
        }
    }
    return mismatches;
}

int Demo::Run() {
    Require(Observer().Connected(), QStringLiteral("no X display"));
    Require(QDir().mkpath(outputDir_), QStringLiteral("cannot make %1").arg(outputDir_));
    for (const QString& old : QDir(outputDir_).entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::remove(QDir(outputDir_).filePath(old));
    Say(QStringLiteral("source: %1").arg(KindName(sourceKind_)));
    PrepareData();
    try {
        StartPrograms();
        Capture();
        Paste();
    } catch (const Stop&) {
        Screenshot(QStringLiteral("stopped"), QStringLiteral("where the demo stopped"));
        throw;
    }
    const int mismatches = Check();
    Say(QStringLiteral("screenshots in %1").arg(outputDir_));
    if (mismatches != 0) {
        Say(QStringLiteral("the result did NOT match: %1 of %2 cells differ")
                .arg(mismatches)
                .arg(Rows * Columns));
        return 1;
    }
    Say(QStringLiteral("the result matched: %1 rows of %2 cells each, in the task's column order")
            .arg(Rows)
            .arg(Columns));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString output = QDir::current().filePath(QStringLiteral("demo-output"));
    QString sourceName =
        QStandardPaths::findExecutable(QStringLiteral("gnumeric")).isEmpty() ? "sheet" : "gnumeric";
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--output") && i + 1 < args.size()) {
            output = QDir::current().absoluteFilePath(args[++i]);
        } else if (args[i] == QStringLiteral("--source") && i + 1 < args.size()) {
            sourceName = args[++i];
        } else {
            Say(QStringLiteral("usage: skrivo-demo [--output DIR] [--source gnumeric|sheet]"));
            return 2;
        }
    }
    if (sourceName != QStringLiteral("gnumeric") && sourceName != QStringLiteral("sheet")) {
        Say(QStringLiteral("unknown source \"%1\"").arg(sourceName));
        return 2;
    }
    Demo demo(output,
              sourceName == QStringLiteral("gnumeric") ? SheetKind::Gnumeric : SheetKind::Sheet);
    try {
        return demo.Run();
    } catch (const Stop& stop) {
        Say(QStringLiteral("stopped: ") + stop.reason);
        Say(QStringLiteral("screenshots so far in %1").arg(output));
        return 2;
    }
}
