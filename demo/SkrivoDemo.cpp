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
#include "SkrivoProgram.h"
#include "Spreadsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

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

// Where the windows are put so that every stage shows them side by side on the 1600x1000 display;
// a width of 0 keeps the window's own size (Skrivo's main window has a fixed one).
struct Place {
    int x, y, width, height;
};
constexpr Place SourcePlace = {0, 0, 1080, 470};
constexpr Place TargetPlace = {0, 510, 1080, 470};
constexpr Place MainPlace = {1120, 60, 0, 0};

// Each stage gets far more than it needs, so that a slow machine still shows the whole demo.
constexpr auto StageLimit = 60s;
constexpr auto RunLimit = 120s;
constexpr auto PollStep = 100ms;
// An empty corner of the screen, right of the windows and below Skrivo.
constexpr int ParkX = 1590;
constexpr int ParkY = 990;

struct Stop {
    QString reason;
};

void Say(const QString& text) {
    std::fprintf(stderr, "demo: %s\n", qPrintable(text));
}

void Require(bool ok, const QString& what) {
    if (!ok)
        throw Stop{what};
}

void Click(WindowId window, QPoint point) {
    Require(ClickAt(window, point.x(), point.y()),
            QStringLiteral("cannot click in window %1").arg(window));
}

void PlaceWindow(WindowId window, const Place& place) {
    const QString id = QString::number(window);
    Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), id, QString::number(place.x),
             QString::number(place.y)});
    if (place.width > 0)
        Xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), id,
                 QString::number(place.width), QString::number(place.height)});
}

// The capture and paste windows are hidden, not destroyed, when their run ends, and the main
// window comes back without always taking the focus, so neither a window's existence nor the
// active window tells that a run is over: what is on the screen does.
bool WaitForRunEnd(WindowId runWindow, WindowId mainWindow) {
    return Observer().WaitUntil(
        [&] { return !Observer().IsShown(runWindow) && Observer().IsShown(mainWindow); }, RunLimit,
        PollStep);
}

// The window titled `title` once it is the active one: a run window that merely exists may be
// the hidden one of the last run.
WindowId WaitForActive(const QString& title) {
    WindowId window = 0;
    const bool found = Observer().WaitUntil(
        [&] {
            window = Observer().FindWindow(title);
            return window != 0 && Observer().ActiveWindow() == window;
        },
        StageLimit, PollStep);
    Require(found, QStringLiteral("the window \"%1\" did not come up").arg(title));
    return window;
}

class Demo {
public:
    Demo(QString outputDir, SheetKind sourceKind)
        : outputDir_(std::move(outputDir)), sourceKind_(sourceKind),
          skrivo_(work_.filePath(QStringLiteral("data"))) {}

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
    SkrivoProgram skrivo_;
    WindowId main_ = 0;
    int shot_ = 0;
};

void Demo::Screenshot(const QString& name, const QString& caption, WindowId window) {
    const QString file =
        QDir(outputDir_).filePath(QStringLiteral("%1-%2.png").arg(++shot_).arg(name));
    // The pointer off every window, so that no tooltip or hover shows.
    if (window == 0)
        MovePointerOnScreen(ParkX, ParkY);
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

    QByteArray task = "Demo\r\n" + QByteArray::number(FieldLength) + "\r\n";
    for (const char* line : TaskLines)
        task += QByteArray(line) + "\r\n";
    Require(skrivo_.WriteTask(task), QStringLiteral("cannot write the demo task"));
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

    Require(skrivo_.Start(), skrivo_.Error());
    main_ = Observer().WaitForWindow(MainTitle, StageLimit);
    Require(main_ != 0,
            QStringLiteral("Skrivo's main window did not come up:\n") + skrivo_.Output());
    PlaceWindow(main_, MainPlace);
    Require(Observer().Activate(main_, FocusLimit), QStringLiteral("Skrivo is not active"));
    Screenshot(QStringLiteral("start"),
               QStringLiteral("the source sheet, the empty target and Skrivo"));
}

void Demo::Capture() {
    // The user clicks the first cell to copy; Skrivo notes the sheet as its target.
    Require(PointAt(*source_, 1, 0), QStringLiteral("cannot select the first source cell"));

    Click(main_, MainButtonCentre(main_, MainButton::AddNewRecords));
    const WindowId capture = WaitForActive(CaptureTitle);
    Click(capture, CaptureCount);
    Require(TypeText(QString::number(Rows)), QStringLiteral("cannot type the count"));
    Screenshot(QStringLiteral("capture"), QStringLiteral("the capture window with the count"));
    Click(capture, CaptureStart);

    Require(WaitForRunEnd(capture, main_), QStringLiteral("the capture run did not end"));
    Screenshot(QStringLiteral("captured"), QStringLiteral("Skrivo after the capture"));
    // Hovering over the first cell shows its field in the data viewer.
    const QPoint firstCell = FirstCellCentre(main_);
    MovePointer(main_, firstCell.x(), firstCell.y());
    Screenshot(QStringLiteral("main-window"), QStringLiteral("Skrivo's main window alone"), main_);
}

void Demo::Paste() {
    Require(PointAt(*target_, 1, 0), QStringLiteral("cannot select the first target cell"));

    Click(main_, MainButtonCentre(main_, MainButton::Paste));
    const WindowId paste = WaitForActive(PasteTitle);
    Screenshot(QStringLiteral("paste"), QStringLiteral("the paste window"));
    Click(paste, PasteAll);

    Require(WaitForRunEnd(paste, main_), QStringLiteral("the paste run did not end"));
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
