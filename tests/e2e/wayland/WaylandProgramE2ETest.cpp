// Skrivo as a whole under a headless sway, driven through its windows as a user would, with the
// harness's own mouse: started on a data folder with a task beside native Gnumeric, it chooses
// the Wayland backend, says in a box what that lacks, and keeps what the user had copied; a click
// on a Gnumeric cell, "Add New Records" and Start capture rows from that cell into the store byte
// for byte, with the capture window floating in sight above the tiled sheet while the keys go
// there; "Paste" and "Paste this Record" fill a GTK form; closing the main window ends the program
// with status 0 and nothing of it left running.

#include "Program.h"
#include "SkrivoProgram.h"
#include "SwayTree.h"
#include "VirtualPointer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <optional>

using namespace skrivo::e2e;

namespace {

constexpr int SheetRows = 40;
constexpr int SheetColumns = 8;
constexpr int FieldLength = 16;
// Copy columns 1 and 2 go to paste columns 1 and 2.
const QByteArray TaskText = "way.tsk\r\n16\r\n1:1\r\n2:2\r\n";
constexpr int CaptureRows = 5;
const QString FormTitle = QStringLiteral("Skrivo GTK form");
// Inside the form's OK button, from its bottom right corner: GTK's dialog buttons are at least
// 85 by 30 pixels, within a border of 5 and a margin of 6.
const QPoint FormOkFromCorner(40, 25);
// What the user had copied before Skrivo started.
const QByteArray UsersClipboard = "the user's own text, ü → 漢";

constexpr int WindowLimitMs = 20000;
// Five rows of two cells take a second or two; this bounds a run that hangs.
constexpr int RunLimitMs = 40000;
constexpr int QuitLimitMs = 10000;
constexpr int ToolLimitMs = 5000;
constexpr int FormExitLimitMs = 10000;
constexpr unsigned long RunPollMs = 10;
// sway shows a new window at the latest once its configure is answered or 200 ms have passed.
constexpr unsigned long NewWindowSettleMs = 300;

// Every cell says where it is, and holds text of two and three bytes a character.
QString CellText(int row, int column) {
    return QStringLiteral("r%1c%2 %3").arg(row).arg(column).arg(column % 2 ? "Grüße" : "漢字");
}

QByteArray Field(const QString& text) {
    return text.toUtf8().leftJustified(FieldLength, ' ');
}

// A short-lived tool (wl-paste, wtype): its standard output, or nullopt when it failed.
std::optional<QByteArray> Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(ToolLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(ToolLimitMs);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QByteArray> Clipboard() {
    return Run("wl-paste", {"--no-newline"});
}

// Keys typed into the focused window by wtype, a keyboard of its own (Qt takes its keys, GTK
// programs do not); the pause first lets the compositor take up that keyboard, whose first keys
// it may drop otherwise.
bool Type(const QStringList& wtypeArguments) {
    return Run("wtype", QStringList{"-s", "300"} + wtypeArguments).has_value();
}

// Whether any process of the process group `group` is still there (an ended one not yet reaped
// by its parent is not).
bool GroupAlive(qint64 group) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...: the name may hold blanks, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group) {
            return true;
        }
    }
    return false;
}

QProcessEnvironment GtkOnWayland() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GDK_BACKEND", "wayland");
    environment.insert("NO_AT_BRIDGE", "1");
    environment.insert("GSETTINGS_BACKEND", "memory");
    return environment;
}

} // namespace

class WaylandProgramE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<VirtualPointer> pointer_;
    Program copier_;
    Program sheet_;
    Program form_;
    QString sheetTitle_;
    std::unique_ptr<SkrivoProgram> skrivo_;
    QByteArray store_;
    bool failed_ = false;

    QString LogPath() const { return dir_.filePath("skrivo.log"); }

    QString Diagnostics() const {
        const QString text = "sway's windows:\n" + sway::Describe();
        return skrivo_ ? text + "Skrivo's output:\n" + skrivo_->Output() + "Skrivo's log:\n" +
                             QString::fromUtf8(ReadAll(LogPath()))
                       : text;
    }

    // A click at `at` in the client area of the window titled `title`.
    bool ClickIn(const QString& title, QPoint at) {
        const auto window = sway::Titled(title);
        return window && pointer_->Click(window->content.topLeft() + at);
    }

    // Clicks the main window's `button` and waits for the run window it opens to have the focus.
    std::optional<sway::Window> OpenRunWindow(MainButton button, const QString& title) {
        const auto main = sway::Titled(MainTitle);
        if (!main ||
            !ClickIn(MainTitle, MainButtonCentreAtHeight(main->content.height(), button))) {
            return std::nullopt;
        }
        if (!sway::WaitFor([&](const sway::Window& w) { return w.title == title && w.focused; },
                           WindowLimitMs)) {
            return std::nullopt;
        }
        // sway lists a new window before it shows it there: a click meanwhile goes to what lay
        // beneath (measured: the first click on a paste window just listed was lost).
        QThread::msleep(NewWindowSettleMs);
        return sway::Titled(title);
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "not run under with-sway");
        QVERIFY(dir_.isValid());
        // Made first, so that every program starts on a seat with a pointer.
        pointer_ = std::make_unique<VirtualPointer>();
        QVERIFY2(pointer_->Ready(), qPrintable(pointer_->Error()));

        QVERIFY(copier_.Start("wl-copy", {"--foreground", QString::fromUtf8(UsersClipboard)}));
        QTRY_COMPARE_WITH_TIMEOUT(Clipboard().value_or("<none>"), UsersClipboard, ToolLimitMs);

        const QString sheetFile = dir_.filePath("cells.csv");
        QFile csv(sheetFile);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        for (int row = 1; row <= SheetRows; ++row) {
            QStringList cells;
            for (int column = 1; column <= SheetColumns; ++column) {
                cells << CellText(row, column);
            }
            csv.write((cells.join(',') + '\n').toUtf8());
        }
        csv.close();
        QVERIFY2(sheet_.Start("gnumeric", {sheetFile}, GtkOnWayland()), qPrintable(sheet_.Error()));
        const auto sheet = sway::WaitFor(
            [](const sway::Window& w) { return w.title.contains("cells.csv"); }, WindowLimitMs);
        QVERIFY2(sheet, "no Gnumeric window");
        sheetTitle_ = sheet->title;

        skrivo_ = std::make_unique<SkrivoProgram>(dir_.filePath("home"));
        skrivo_->Environment().insert("QT_QPA_PLATFORM", "wayland");
        // Qt's Wayland plugin leaves the globals it bound; their leaks are told from ours only
        // by the full call stack, which the fast unwinder cuts off inside libwayland-client.
        skrivo_->Environment().insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
        QVERIFY(skrivo_->WriteTask(TaskText));
        // No --backend: on a compositor that offers all it needs, the Wayland backend is chosen.
        QVERIFY2(skrivo_->Start({"--log", LogPath()}), qPrintable(skrivo_->Error()));
        QVERIFY2(sway::WaitForTitle(MainTitle, WindowLimitMs), qPrintable(Diagnostics()));
    }

    // Chosen for the user, the Wayland backend says at start, in one box, what it lacks here.
    void choosesWaylandAndSaysWhatItLacks() {
        const auto box = sway::WaitForTitle(BoxTitle, WindowLimitMs);
        QVERIFY2(box, qPrintable(Diagnostics()));
        QVERIFY2(box->floating && box->visible, qPrintable(Diagnostics()));
        QVERIFY2(ReadAll(LogPath()).contains("skrivo.backend info: backend wayland"),
                 qPrintable(Diagnostics()));
        QVERIFY(sway::Close(*box));
        QVERIFY2(sway::WaitGone(BoxTitle, WindowLimitMs), qPrintable(Diagnostics()));
    }

    void cleanup() { failed_ = failed_ || QTest::currentTestFailed(); }

    void cleanupTestCase() {
        // The messages of failed checks are cut short: the whole story once, here.
        if (failed_ || QTest::currentTestFailed()) {
            qInfo().noquote() << Diagnostics();
        }
        skrivo_.reset();
        form_.Stop();
        sheet_.Stop();
        copier_.Stop();
        pointer_.reset();
    }

    // The main window is shown, in sight beside the tiled sheet.
    void mainWindowInSight() {
        const auto main = sway::Titled(MainTitle);
        QVERIFY(main);
        QVERIFY2(main->visible, qPrintable(Diagnostics()));
        QVERIFY(!main->content.isEmpty());
    }

    // At its start Skrivo takes the clipboard with what the user had copied kept on it: the
    // user's text is still served once the program that copied it is gone.
    void keepsUsersClipboard() {
        QVERIFY2(copier_.WaitForExit(ToolLimitMs).has_value(),
                 "wl-copy still owns the clipboard: Skrivo did not take it");
        QCOMPARE(Clipboard().value_or("<none>"), UsersClipboard);
    }

    // A click on a cell of the sheet, "Add New Records", the count typed, Start: the rows from
    // that cell on are in the store byte for byte, and all the while the keys went to the sheet
    // the capture window floated in sight above it.
    void capturesFromClickedCell() {
        const auto sheet = sway::Titled(sheetTitle_);
        QVERIFY(sheet);
        QVERIFY2(!sheet->floating, "the sheet is not tiled");
        // Well inside the grid: below the toolbars, right of the row numbers, left of the middle
        // where a floating window may lie.
        QVERIFY(pointer_->Click(sheet->content.topLeft() +
                                QPoint(sheet->content.width() / 6, sheet->content.height() / 2)));
        QVERIFY2(sway::WaitFor(
                     [&](const sway::Window& w) { return w.title == sheetTitle_ && w.focused; },
                     WindowLimitMs),
                 qPrintable(Diagnostics()));
        QThread::msleep(static_cast<unsigned long>(ForegroundSettle.count()));

        const auto capture = OpenRunWindow(MainButton::AddNewRecords, CaptureTitle);
        QVERIFY2(capture, qPrintable(Diagnostics()));
        QVERIFY(Type({QString::number(CaptureRows)}));
        QVERIFY(ClickIn(CaptureTitle, CaptureStart));

        // Until the run ends: the capture window floats, in sight, while the sheet has the keys.
        bool sheetTyped = false;
        const QDeadlineTimer runLimit(RunLimitMs);
        for (;;) {
            QVERIFY2(!runLimit.hasExpired(), "the capture did not end");
            const QList<sway::Window> windows = sway::Windows();
            const auto captureShown =
                std::find_if(windows.begin(), windows.end(),
                             [](const sway::Window& w) { return w.title == CaptureTitle; });
            if (captureShown == windows.end()) {
                break;
            }
            const bool sheetFocused =
                std::any_of(windows.begin(), windows.end(), [&](const sway::Window& w) {
                    return w.title == sheetTitle_ && w.focused && !w.floating;
                });
            if (sheetFocused) {
                sheetTyped = true;
                QVERIFY2(captureShown->floating && captureShown->visible,
                         qPrintable(Diagnostics()));
            }
            QThread::msleep(RunPollMs);
        }
        QVERIFY2(sheetTyped, "the sheet never had the focus during the run");

        // The first field names the cell clicked; the rest follows from it.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(skrivo_->StorePath()).size(),
                                  qint64{CaptureRows * 2 * FieldLength}, RunLimitMs);
        store_ = ReadAll(skrivo_->StorePath());
        const QRegularExpressionMatch first =
            QRegularExpression("^r(\\d+)c(\\d+) ").match(QString::fromUtf8(store_));
        QVERIFY2(first.hasMatch(), store_.constData());
        const int row = first.captured(1).toInt();
        const int column = first.captured(2).toInt();
        QVERIFY2(row + CaptureRows - 1 <= SheetRows && column < SheetColumns, store_.constData());
        QByteArray expected;
        for (int r = row; r < row + CaptureRows; ++r) {
            expected += Field(CellText(r, column)) + Field(CellText(r, column + 1));
        }
        QCOMPARE(store_, expected);
        QVERIFY2(sway::WaitForTitle(MainTitle, WindowLimitMs), qPrintable(Diagnostics()));
    }

    // A click into a GTK form, "Paste", "Paste this Record": the record shown (the last one
    // captured) fills the form's two entries; its OK prints them.
    void pastesThisRecordIntoForm() {
        QVERIFY2(!store_.isEmpty(), "nothing was captured");
        QVERIFY(form_.Start("zenity",
                            {"--forms", "--title=" + FormTitle, "--text=Skrivo",
                             "--add-entry=First", "--add-entry=Second"},
                            GtkOnWayland()));
        QVERIFY2(sway::WaitFor([](const sway::Window& w) { return w.title == FormTitle; },
                               WindowLimitMs),
                 qPrintable(Diagnostics()));
        // On the form's own margin: the focus stays in its first entry.
        QVERIFY(ClickIn(FormTitle, QPoint(4, 4)));
        QVERIFY2(
            sway::WaitFor([](const sway::Window& w) { return w.title == FormTitle && w.focused; },
                          WindowLimitMs),
            qPrintable(Diagnostics()));
        QThread::msleep(static_cast<unsigned long>(ForegroundSettle.count()));

        const auto paste = OpenRunWindow(MainButton::Paste, PasteTitle);
        QVERIFY2(paste, qPrintable(Diagnostics()));
        QVERIFY(ClickIn(PasteTitle, PasteThis));
        QVERIFY2(sway::WaitGone(PasteTitle, RunLimitMs), qPrintable(Diagnostics()));

        // OK, the last button at the form's bottom right: wtype's keys reach no GTK program here.
        const auto form = sway::Titled(FormTitle);
        QVERIFY(form);
        QVERIFY(pointer_->Click(form->content.bottomRight() - FormOkFromCorner));
        const std::optional<int> formExit = form_.WaitForExit(FormExitLimitMs);
        QVERIFY2(formExit == 0, qPrintable(QStringLiteral("zenity: %1, %2")
                                               .arg(formExit ? QString::number(*formExit) : "runs")
                                               .arg(form_.Output())));
        const QByteArray last = store_.right(2 * FieldLength);
        const QString expected = QString::fromUtf8(last.left(FieldLength)).trimmed() + '|' +
                                 QString::fromUtf8(last.mid(FieldLength)).trimmed();
        QVERIFY2(form_.Output().split('\n').contains(expected), qPrintable(form_.Output()));
        // Pasting reads the store and leaves it as it was.
        QCOMPARE(ReadAll(skrivo_->StorePath()), store_);
    }

    // Closing the main window ends the program, status 0, with nothing of it left running.
    void quitsCleanly() {
        const auto main = sway::Titled(MainTitle);
        QVERIFY(main);
        QVERIFY(sway::Close(*main));
        const std::optional<int> exitCode = skrivo_->WaitForExit(QuitLimitMs);
        QVERIFY2(exitCode.has_value(), "Skrivo did not end when its main window was closed");
        QVERIFY2(*exitCode == 0,
                 qPrintable(QString("exit code %1\n%2").arg(*exitCode).arg(Diagnostics())));
        QVERIFY(sway::WaitGone(MainTitle, QuitLimitMs));
        QVERIFY2(!GroupAlive(skrivo_->Pid()), "something Skrivo started still runs");
    }
};

QTEST_GUILESS_MAIN(WaylandProgramE2ETest)
#include "WaylandProgramE2ETest.moc"
