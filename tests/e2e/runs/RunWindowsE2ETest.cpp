// The capture and paste windows on a real window manager, against Gnumeric spread over the whole
// screen: they stay above it, Cancel visible, before and after the user's click into the sheet
// and while a capture runs; a click on Cancel during a run ends it, and Esc closes one that has
// the keyboard.

#include "Input.h"
#include "SkrivoProgram.h"
#include "Spreadsheet.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

constexpr auto CloseLimit = 30s;
constexpr int PollMs = 20;
// How long after the click into the sheet the run window is watched: the window manager has
// restacked long before, and a window that drops out of the band a moment later is caught too.
constexpr int WatchAfterClickMs = 600;
constexpr int Runs = 20;
constexpr int ScreenWidth = 1600;
constexpr int ScreenHeight = 1000;
// A cell of the sheet well away from both run windows' places and from its menus.
const QPoint SheetCell(300, 350);
constexpr int CaptureRows = 400;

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
    std::unique_ptr<SkrivoProgram> skrivo_;
    WindowId main_ = 0;
    std::unique_ptr<Spreadsheet> sheet_;

    QByteArray Store() const {
        QFile file(skrivo_->StorePath());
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
        QVERIFY(MoveWindow(sheet_->Window(), 0, 0));
        QVERIFY(ResizeWindow(sheet_->Window(), ScreenWidth, ScreenHeight));

        skrivo_ = std::make_unique<SkrivoProgram>(data_.filePath("home"));
        QVERIFY(skrivo_->WriteTask("cover.tsk\r\n16\r\n1:1\r\n2:2\r\n"));
        QVERIFY2(skrivo_->Start(), qPrintable(skrivo_->Error()));
        main_ = skrivo_->WaitForWindow();
        QVERIFY2(main_ != 0, qPrintable(skrivo_->Output()));
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));
        QVERIFY(PointAt(*sheet_, 1, 1));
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
        const MainButton button = capture ? MainButton::AddNewRecords : MainButton::Paste;
        int before = 0;
        int after = 0;
        for (int run = 0; run < Runs; ++run) {
            const WindowId window = OpenRunWindow(main_, button);
            QVERIFY(window != 0);
            before += StaysOnTop(window, cancel, PollMs) ? 1 : 0;

            QVERIFY(ClickAt(sheet_->Window(), SheetCell.x(), SheetCell.y()));
            QVERIFY(Observer().WaitForActive(sheet_->Window(), FocusLimit));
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
        QVERIFY(OpenRunWindow(main_, capture ? MainButton::AddNewRecords : MainButton::Paste) != 0);
        QVERIFY(PressKeys({"Escape"}));
        QVERIFY2(Observer().WaitForWindowGone(title, CloseLimit), qPrintable(Diagnostics()));
    }

    // A long capture: while it runs the window stays on top with Cancel visible, and a click on
    // Cancel ends it after whole rows.
    void cancelReachableDuringCapture() {
        QVERIFY(PointAt(*sheet_, 1, 1));
        const WindowId capture = OpenRunWindow(main_, MainButton::AddNewRecords);
        QVERIFY(capture != 0);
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
