// The capture and paste windows on a real window manager, against Gnumeric spread over the whole
// screen: they stay above it, Cancel visible, before and after the user's click into the sheet
// and while a capture runs; a click on Cancel during a run ends it, and Esc closes one that has
// the keyboard.

#include "Input.h"
#include "Program.h"
#include "Spreadsheet.h"
#include "ui/MainWindowLayout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace skrivo::e2e;
using namespace std::chrono_literals;
namespace layout = skrivo::mainlayout;

namespace {

const QString MainTitle = QStringLiteral(" Skrivo v1.01");
const QString CaptureTitle = QStringLiteral("Enter the number of records to copy..");
const QString PasteTitle = QStringLiteral("Select the first cell to paste to ...");
constexpr auto StartLimit = 30s;
constexpr auto FocusLimit = 10s;
constexpr auto CloseLimit = 30s;
constexpr int PollMs = 20;
constexpr int ToolLimitMs = 10000;
// The main window looks up the last foreign active window every 500 ms; two ticks and a margin.
constexpr unsigned long ForegroundSettleMs = 1200;
// How long after the click into the sheet the run window is watched: the window manager has
// restacked long before, and a window that drops out of the band a moment later is caught too.
constexpr int WatchAfterClickMs = 600;
constexpr int Runs = 20;
constexpr int ScreenWidth = 1600;
constexpr int ScreenHeight = 1000;
constexpr int TwipsPerPixel = 15;
// A cell of the sheet well away from both run windows' places and from its menus.
const QPoint SheetCell(300, 350);
constexpr int CaptureRows = 400;

QPoint Centre(int left, int top, int width, int height) {
    return {(left + width / 2) / TwipsPerPixel, (top + height / 2) / TwipsPerPixel};
}

QPoint MainButton(const layout::TwipsRect& button) {
    const int frameLeft = layout::ControlsFrame.left - layout::NarrowForOneColumn;
    return Centre(frameLeft + layout::Picture1.left + button.left,
                  layout::ControlsFrame.top + layout::Picture1.top + button.top, button.width,
                  button.height);
}

const QPoint CaptureStart = Centre(1728, 396, 2280, 300);
const QPoint CaptureCancel = Centre(4104, 36, 1236, 660);
const QPoint PasteCancel = Centre(4248, 36, 1092, 552);

QByteArray Scrambled(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b != 0) {
            c = static_cast<char>(256 - b);
        }
    }
    return out;
}

bool Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(ToolLimitMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool WaitForFocus(WindowId window, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        if (Observer().HasFocus(window)) {
            return true;
        }
        QThread::msleep(PollMs);
    }
    return Observer().HasFocus(window);
}

bool WaitForActive(WindowId window, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (Observer().ActiveWindow() != window) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(PollMs);
    }
    return true;
}

// In the always-on-top band and showing at `point` (its Cancel button).
bool OnTop(WindowId window, QPoint point) {
    return Observer().IsAbove(window) && Observer().IsOnTopAt(window, point.x(), point.y());
}

// On top the whole time `ms` lasts, looked at every few ms.
bool StaysOnTop(WindowId window, QPoint point, int ms) {
    QDeadlineTimer deadline(ms);
    do {
        if (!OnTop(window, point)) {
            return false;
        }
        QThread::msleep(PollMs);
    } while (!deadline.hasExpired());
    return true;
}

} // namespace

class RunWindowsE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    QTemporaryDir files_;
    QString working_;
    std::unique_ptr<Program> skrivo_;
    WindowId main_ = 0;
    std::unique_ptr<Spreadsheet> sheet_;

    bool ClickMain(const layout::TwipsRect& button) {
        const QPoint at = MainButton(button);
        return ClickOnTop(main_, at.x(), at.y());
    }

    // The sheet's cursor on `row`, `column`, and the sheet the window Skrivo remembers as its
    // target.
    bool PointAt(int row, int column) {
        if (!sheet_->Activate() || !sheet_->GoToCell(row, column) || !sheet_->Sync()) {
            return false;
        }
        QThread::msleep(ForegroundSettleMs);
        return Observer().ActiveWindow() == sheet_->Window();
    }

    QByteArray Store() const {
        QFile file(working_ + "/Main.Dat");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString Diagnostics() const { return skrivo_ ? skrivo_->Output() : QString(); }

private slots:
    void initTestCase() {
        QVERIFY(Observer().Connected());
        QVERIFY(data_.isValid() && files_.isValid());
        CsvTable rows{{"id", "a", "b"}};
        for (int row = 1; row <= CaptureRows; ++row) {
            const QString r = QString::number(row);
            rows.append({r, "a" + r, "b" + r});
        }
        const QString csv = files_.filePath("cover.csv");
        QVERIFY(skrivo::fixtures::WriteCsvFile(csv, rows));
        QString error;
        sheet_ = Spreadsheet::Start(SheetKind::Gnumeric, csv, &error);
        QVERIFY2(sheet_, qPrintable(error));
        // The sheet covers the whole screen: wherever a run window sits, it sits over the sheet.
        const QString id = QString::number(sheet_->Window());
        QVERIFY(Xdotool({"windowmove", id, "0", "0"}));
        QVERIFY(Xdotool(
            {"windowsize", id, QString::number(ScreenWidth), QString::number(ScreenHeight)}));

        const QString dataHome = data_.filePath("home");
        working_ = dataHome + "/Nuvik Software/Skrivo_Data/Working";
        QVERIFY(QDir().mkpath(working_));
        QFile task(working_ + "/Current.tsk");
        QVERIFY(task.open(QIODevice::WriteOnly));
        const QByteArray taskText = "cover.tsk\r\n16\r\n1:1\r\n2:2\r\n";
        QVERIFY(task.write(Scrambled(taskText)) == taskText.size());
        task.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome);
        environment.remove("QT_QPA_PLATFORM");
        skrivo_ = std::make_unique<Program>();
        QVERIFY2(skrivo_->Start(SKRIVO_PATH, {}, environment), qPrintable(skrivo_->Error()));
        main_ = Observer().WaitForWindow(MainTitle, StartLimit);
        QVERIFY2(main_ != 0, qPrintable(skrivo_->Output()));
        QVERIFY(WaitForFocus(main_, FocusLimit));
        QVERIFY(PointAt(1, 1));
    }

    void cleanupTestCase() {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << Diagnostics();
        }
        skrivo_.reset();
        sheet_.reset();
    }

    // Open the window, click a cell of the sheet, and see that the window stays above it; then
    // Cancel by a click. Counted over the runs, so that the figure shows how often it holds.
    void staysAboveAfterClickInSheet_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("capture");
        QTest::newRow("capture window") << CaptureTitle << true;
        QTest::newRow("paste window") << PasteTitle << false;
    }
    void staysAboveAfterClickInSheet() {
        QFETCH(QString, title);
        QFETCH(bool, capture);
        const QPoint cancel = capture ? CaptureCancel : PasteCancel;
        int before = 0;
        int after = 0;
        for (int run = 0; run < Runs; ++run) {
            QVERIFY(ClickMain(capture ? layout::StartBtn : layout::PasteBtn));
            const WindowId window = Observer().WaitForWindow(title, StartLimit);
            QVERIFY(window != 0);
            QVERIFY(WaitForFocus(window, FocusLimit));
            before += StaysOnTop(window, cancel, PollMs) ? 1 : 0;

            QVERIFY(ClickAt(sheet_->Window(), SheetCell.x(), SheetCell.y()));
            QVERIFY(WaitForActive(sheet_->Window(), FocusLimit));
            QVERIFY(sheet_->Sync());
            after += StaysOnTop(window, cancel, WatchAfterClickMs) ? 1 : 0;

            // Cancel by a click, wherever the window is; raised first when it fell behind.
            QVERIFY(ClickOnTop(window, cancel.x(), cancel.y()));
            // The main window is back; the next run's click raises it, whichever window the
            // window manager gave the focus to.
            QVERIFY2(Observer().WaitForWindowGone(title, CloseLimit), qPrintable(Diagnostics()));
        }
        qInfo("%s: above the sheet before the click in %d of %d runs, after it in %d of %d",
              qPrintable(title), before, Runs, after, Runs);
        QCOMPARE(before, Runs);
        QCOMPARE(after, Runs);
    }

    // Esc closes a run window that has the keyboard, as Cancel does.
    void escClosesRunWindow_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("capture");
        QTest::newRow("capture window") << CaptureTitle << true;
        QTest::newRow("paste window") << PasteTitle << false;
    }
    void escClosesRunWindow() {
        QFETCH(QString, title);
        QFETCH(bool, capture);
        QVERIFY(ClickMain(capture ? layout::StartBtn : layout::PasteBtn));
        const WindowId window = Observer().WaitForWindow(title, StartLimit);
        QVERIFY(window != 0);
        QVERIFY(WaitForFocus(window, FocusLimit));
        QVERIFY(PressKeys({"Escape"}));
        QVERIFY2(Observer().WaitForWindowGone(title, CloseLimit), qPrintable(Diagnostics()));
    }

    // A long capture: while it runs the window stays on top with Cancel visible, and a click on
    // Cancel ends it after whole rows.
    void cancelReachableDuringCapture() {
        QVERIFY(PointAt(1, 1));
        QVERIFY(ClickMain(layout::StartBtn));
        const WindowId capture = Observer().WaitForWindow(CaptureTitle, StartLimit);
        QVERIFY(capture != 0);
        QVERIFY(WaitForFocus(capture, FocusLimit));
        QVERIFY(TypeText(QString::number(CaptureRows)));
        QVERIFY(ClickAt(capture, CaptureStart.x(), CaptureStart.y()));

        constexpr qsizetype RecordLength = 2 * 16;
        QTRY_VERIFY_WITH_TIMEOUT(Store().size() >= 3 * RecordLength, 30000);
        QVERIFY2(StaysOnTop(capture, CaptureCancel, WatchAfterClickMs),
                 "the capture window fell behind during the run");
        QVERIFY(ClickAt(capture, CaptureCancel.x(), CaptureCancel.y()));
        QVERIFY2(Observer().WaitForWindowGone(CaptureTitle, CloseLimit), qPrintable(Diagnostics()));
        const qsizetype kept = Store().size() / RecordLength;
        QVERIFY2(kept >= 3 && kept < CaptureRows, qPrintable(QString::number(kept)));
        QVERIFY(skrivo_->Running());
    }
};

QTEST_GUILESS_MAIN(RunWindowsE2ETest)
#include "RunWindowsE2ETest.moc"
