// The main window: grid fitting, records and pages, Clear, the run buttons, quick help and the
// data viewer, the foreground tracker and closing.

#include "MainWindowFixture.h"
#include "ui/MainWindowLayout.h"
#include "ui/QuickHelp.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace skrivo;
using namespace skrivo::testing;
namespace layout = skrivo::mainlayout;

namespace {

// The window active, so that keys go where the user's would: to the widget with the focus.
void Activate(MainWindow& window) {
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

QWidget* FocusOf(MainWindow& window) {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : &window;
}

void Press(MainWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(FocusOf(window), static_cast<Qt::Key>(key), modifiers);
}

void Type(MainWindow& window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(FocusOf(window), c.toLatin1());
    }
}

} // namespace

// A run button pressed over a store filled or not; the records, the record shown, the markers
// placed and what the window asks for.
struct RunButtonCase {
    QString button{};
    int storeFilled = 0;
    int recordsAfter = 0;
    int shownRecordAfter = 0;
    int markers = 0;
    bool helpCleared = false;
    QString signal{};
};
Q_DECLARE_METATYPE(RunButtonCase)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void fitGrid_data();
    void fitGrid();
    void fitGridTwiceNeverNarrowsTwice();
    void paging_data();
    void paging();
    void stepping();
    void holdToRepeat_data();
    void holdToRepeat();
    void holdingSpeedsUp_data();
    void holdingSpeedsUp();
    void recordKeys_data();
    void recordKeys();
    void tabFollowsTheLayout();
    void arrowsMoveBetweenCells();
    void keysDoWhatTheMouseDoes_data();
    void keysDoWhatTheMouseDoes();
    void runSummaryFitsAndGoesWithTheRecords();
    void clearKeepsPage();
    void markField_data();
    void markField();
    void shortStoreShowsEmptyFields();
    void screenAdjustment();
    void runButtons_data();
    void runButtons();
    void hoverPassesHelpKeys_data();
    void hoverPassesHelpKeys();
    void emptyKeyClearsPanel();
    void viewerShowsStoredText_data();
    void viewerShowsStoredText();
    void viewerReadsOncePerCellEntered();
    void viewerIgnoresCellsWithoutField();
    void helpLinkOpensHelpPage();
    void foregroundTracking_data();
    void foregroundTracking();
    void closing();
};

void MainWindowTest::fitGrid_data() {
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("shownCells");
    QTest::addColumn<bool>("pageControls");
    QTest::addColumn<bool>("pageButtonsEnabled");
    QTest::addColumn<int>("narrowedBy");

    QTest::newRow("30: one column") << 30 << 30 << false << true << 5500;
    QTest::newRow("31: two columns") << 31 << 60 << false << true << 2760;
    QTest::newRow("60: two full columns") << 60 << 60 << false << true << 2760;
    QTest::newRow("61: one page") << 61 << 88 << true << false << 0;
    QTest::newRow("88: one full page") << 88 << 88 << true << false << 0;
    QTest::newRow("100: two pages") << 100 << 88 << true << true << 0;
    QTest::newRow("0: design layout") << 0 << 88 << true << true << 0;
}

void MainWindowTest::fitGrid() {
    QFETCH(int, fields);
    QFETCH(int, shownCells);
    QFETCH(bool, pageControls);
    QFETCH(bool, pageButtonsEnabled);
    QFETCH(int, narrowedBy);

    MainWindowFixture f;
    f.Start(fields);
    for (int c = 0; c < layout::CellCount; ++c) {
        QCOMPARE(f.Cell(c)->isVisible(), c < shownCells);
    }
    for (const char* name : {"FBackBtn", "FForwardBtn", "ShowPage"}) {
        QCOMPARE(f.Control(name)->isVisible(), pageControls);
    }
    QCOMPARE(f.Control("FBackBtn")->isEnabled(), pageButtonsEnabled);
    QCOMPARE(f.Control("FForwardBtn")->isEnabled(), pageButtonsEnabled);
    QCOMPARE(f.Control<QLabel>("ShowPage")->text(), QStringLiteral("Page 1"));
    const double scale = f.edit->LayoutScale();
    QCOMPARE(f.edit->width(), Px(layout::ClientWidth - narrowedBy, scale));
    QCOMPARE(f.Control("ControlsFrame")->x(), Px(layout::ControlsFrame.left - narrowedBy, scale));

    // Cells beyond the task's fields are shown empty and white.
    for (int c = fields; c < shownCells; ++c) {
        QVERIFY(f.Cell(c)->text().isEmpty());
        QCOMPARE(MainWindowFixture::Shade(f.Cell(c)), White);
    }
    if (fields > 0) {
        const int last = std::min(fields, layout::CellCount);
        QCOMPARE(f.Cell(last - 1)->text(), QStringLiteral("Field %1").arg(last));
    }

    // Centred by the fitted width.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Within the window frame's few pixels, which are only known once the window is shown.
    QVERIFY(qAbs(f.edit->geometry().center().x() - screen.center().x()) <= 4);
}

void MainWindowTest::fitGridTwiceNeverNarrowsTwice() {
    MainWindowFixture f;
    f.Start(20);
    f.edit->FitGrid();
    QCOMPARE(f.edit->width(), Px(layout::ClientWidth - 5500, f.edit->LayoutScale()));
}

void MainWindowTest::paging_data() {
    QTest::addColumn<int>("fields");
    QTest::newRow("100 fields") << 100;
    QTest::newRow("176 fields") << 176;
}

void MainWindowTest::paging() {
    QFETCH(int, fields);
    MainWindowFixture f;
    f.Start(fields, 3);
    f.store.WriteField(0, 88, "on page two");
    f.store.SetCurrentRecord(2);
    f.edit->ShowRecord(2);

    auto* showPage = f.Control<QLabel>("ShowPage");
    auto* forward = f.Control("FForwardBtn");
    auto* back = f.Control("FBackBtn");
    QCOMPARE(f.Cell(87)->text(), QStringLiteral("Field 88"));

    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(showPage->text(), QStringLiteral("Page 2"));
    QCOMPARE(f.store.CurrentRecord(), 2);
    const int onPageTwo = fields - 88;
    for (int c = 0; c < layout::CellCount; ++c) {
        const QString expected = c < onPageTwo ? QStringLiteral("Field %1").arg(89 + c) : QString();
        QCOMPARE(f.Cell(c)->text(), expected);
    }
    QVERIFY(f.edit->cursor().shape() != Qt::WaitCursor);

    // There is no third page.
    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(showPage->text(), QStringLiteral("Page 2"));
    QCOMPARE(f.Cell(0)->text(), QStringLiteral("Field 89"));

    // A record step keeps the page: record 1 holds data in field 88, now cell 0.
    f.store.SetCurrentRecord(0);
    f.edit->ShowRecord(0);
    QCOMPARE(MainWindowFixture::Shade(f.Cell(0)), LightGreen);

    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(showPage->text(), QStringLiteral("Page 1"));
    QCOMPARE(f.Cell(0)->text(), QStringLiteral("Field 1"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(showPage->text(), QStringLiteral("Page 1"));
    QCOMPARE(f.Cell(0)->text(), QStringLiteral("Field 1"));
}

void MainWindowTest::stepping() {
    MainWindowFixture f;
    f.Start(3, 12);
    f.store.WriteField(11, 1, "last");
    auto* number = f.Control<QLabel>("ShowNumber");
    auto* back = f.Control("BackBtn");
    auto* forward = f.Control("ForwardBtn");
    QCOMPARE(number->text(), QStringLiteral(" 1"));

    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(f.store.CurrentRecord(), 0);
    QCOMPARE(number->text(), QStringLiteral(" 1"));

    for (int step = 0; step < 11; ++step) {
        QTest::mouseClick(forward, Qt::LeftButton);
    }
    QCOMPARE(number->text(), QStringLiteral(" 12"));
    QCOMPARE(MainWindowFixture::Shade(f.Cell(1)), LightGreen);
    QCOMPARE(MainWindowFixture::Shade(f.Cell(0)), White);
    QCOMPARE(f.edit->focusWidget(), f.Control("Holdfocus"));

    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(f.store.CurrentRecord(), 11);
    // Any mouse button steps.
    QTest::mouseClick(back, Qt::RightButton);
    QCOMPARE(number->text(), QStringLiteral(" 11"));
}

void MainWindowTest::holdToRepeat_data() {
    QTest::addColumn<int>("startRecord");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");

    QTest::newRow("quick click moves one") << 0 << 0 << 1 << 1;
    QTest::newRow("held about a second") << 0 << 1000 << 4 << 5;
    QTest::newRow("held at the last record") << 9 << 1000 << 0 << 0;
}

void MainWindowTest::holdToRepeat() {
    QFETCH(int, startRecord);
    QFETCH(int, holdMs);
    QFETCH(int, fewest);
    QFETCH(int, most);

    MainWindowFixture f;
    f.Start(3, 10);
    f.store.SetCurrentRecord(startRecord);
    f.edit->ShowRecord(startRecord);
    auto* forward = f.Control("ForwardBtn");
    auto* timer = f.edit->findChild<QTimer*>("TimerFF");
    QCOMPARE(timer->interval(), 250);

    QElapsedTimer held;
    held.start();
    QTest::mousePress(forward, Qt::LeftButton);
    QVERIFY(timer->isActive());
    if (holdMs > 0) {
        QTest::qWait(holdMs);
    }
    QTest::mouseRelease(forward, Qt::LeftButton);
    if (held.elapsed() > holdMs + 200) {
        QSKIP("the machine was too busy to hold the button for the time asked");
    }
    QVERIFY(!timer->isActive());
    const int moved = f.store.CurrentRecord() - startRecord;
    QVERIFY2(moved >= fewest && moved <= most, qPrintable(QString::number(moved)));
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(),
             QStringLiteral(" %1").arg(f.store.CurrentRecord() + 1));
}

// A held record button starts at four records a second and then doubles its pace every second,
// so that the far end of a long store is reached in seconds.
void MainWindowTest::holdingSpeedsUp_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("moved");
    QTest::newRow("2 s: one a tick") << 8 << 8 + 1;
    QTest::newRow("3 s: two a tick") << 12 << 8 + 4 * 2 + 1;
    QTest::newRow("6 s") << 24 << 8 + 4 * (2 + 4 + 8 + 16) + 1;
}

void MainWindowTest::holdingSpeedsUp() {
    QFETCH(int, ticks);
    QFETCH(int, moved);
    MainWindowFixture f;
    f.Start(3, 200);
    auto* forward = f.Control("ForwardBtn");
    auto* timer = f.edit->findChild<QTimer*>("TimerFF");
    QTest::mousePress(forward, Qt::LeftButton);
    timer->stop();
    for (int tick = 0; tick < ticks; ++tick) {
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    }
    QTest::mouseRelease(forward, Qt::LeftButton);
    QCOMPARE(f.store.CurrentRecord(), moved);
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(), QStringLiteral(" %1").arg(moved + 1));

    // Back from there, the pace starts again at one a tick.
    QTest::mousePress(f.Control("BackBtn"), Qt::LeftButton);
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QTest::mouseRelease(f.Control("BackBtn"), Qt::LeftButton);
    QCOMPARE(f.store.CurrentRecord(), moved - 2);
}

// Home, End, Page Up and Page Down, and a number typed anywhere in the window with Enter; the
// million-record rows show that no key costs time with the size of the store.
void MainWindowTest::recordKeys_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shown");

    QTest::newRow("Home") << 100 << 50 << "" << int(Qt::Key_Home) << 1;
    QTest::newRow("End") << 100 << 50 << "" << int(Qt::Key_End) << 100;
    QTest::newRow("Page Up") << 100 << 50 << "" << int(Qt::Key_PageUp) << 40;
    QTest::newRow("Page Down") << 100 << 50 << "" << int(Qt::Key_PageDown) << 60;
    QTest::newRow("Page Up near the first") << 100 << 5 << "" << int(Qt::Key_PageUp) << 1;
    QTest::newRow("Page Down near the last") << 100 << 95 << "" << int(Qt::Key_PageDown) << 100;
    QTest::newRow("a number, Enter") << 100 << 50 << "73" << int(Qt::Key_Return) << 73;
    QTest::newRow("beyond the last") << 100 << 50 << "1000" << int(Qt::Key_Enter) << 100;
    QTest::newRow("0") << 100 << 50 << "0" << int(Qt::Key_Return) << 1;
    QTest::newRow("Esc keeps the record") << 100 << 50 << "73" << int(Qt::Key_Escape) << 50;
    QTest::newRow("a million: End") << 1000000 << 1 << "" << int(Qt::Key_End) << 1000000;
    QTest::newRow("a million: a number")
        << 1000000 << 1 << "999999" << int(Qt::Key_Return) << 999999;
    QTest::newRow("a million: Home") << 1000000 << 1000000 << "" << int(Qt::Key_Home) << 1;
}

void MainWindowTest::recordKeys() {
    QFETCH(int, records);
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, shown);
    MainWindowFixture f;
    f.Start(3, 1, 2);
    {
        // Blank records as a long capture leaves them, written in one go.
        QFile file(QString::fromStdString(f.store.Path()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray blanks(records * f.store.RecordLength(), ' ');
        QCOMPARE(file.write(blanks), blanks.size());
    }
    f.store.TakeOverRecords(records);
    f.store.WriteField(records - 1, 1, "z");
    f.edit->GoToRecord(from - 1);
    Activate(*f.edit);

    QElapsedTimer took;
    took.start();
    Type(*f.edit, typed);
    if (!typed.isEmpty()) {
        QCOMPARE(f.Control<QLineEdit>("RecordBox")->text(), typed);
    }
    Press(*f.edit, key);
    QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(f.store.CurrentRecord(), shown - 1);
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(), QStringLiteral(" %1").arg(shown));
    QCOMPARE(MainWindowFixture::Shade(f.Cell(1)), shown == records ? LightGreen : White);
    QVERIFY(f.Control("RecordBox")->isHidden());
}

// Tab visits the grid once, the page controls under it, then the panel as it reads; on the
// record number it opens the record box.
void MainWindowTest::tabFollowsTheLayout() {
    MainWindowFixture f;
    f.Start(100, 3);
    Activate(*f.edit);
    f.Cell(0)->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    for (int step = 0; step < 13; ++step) {
        visited << FocusOf(*f.edit)->objectName();
        Press(*f.edit, Qt::Key_Tab);
    }
    QCOMPARE(visited, QStringList({"FName(0)", "FBackBtn", "FForwardBtn", "StartBtn",
                                   "StartHereBtn", "PasteBtn", "ClearBtn", "BackBtn", "RecordBox",
                                   "ForwardBtn", "TasksBtn", "ExportBtn", "ImportBtn"}));
    QCOMPARE(FocusOf(*f.edit)->objectName(), QStringLiteral("FName(0)"));
    // Back again past the record box, which closes behind the focus.
    for (int step = 0; step < 5; ++step) {
        Press(*f.edit, Qt::Key_Backtab);
    }
    QCOMPARE(FocusOf(*f.edit)->objectName(), QStringLiteral("RecordBox"));
    Press(*f.edit, Qt::Key_Backtab);
    QCOMPARE(FocusOf(*f.edit)->objectName(), QStringLiteral("BackBtn"));
    QVERIFY(f.Control("RecordBox")->isHidden());
}

// The arrows move between the cells that show a field, and the viewer follows; Enter opens the
// field editor on the cell.
void MainWindowTest::arrowsMoveBetweenCells() {
    MainWindowFixture f;
    f.Start(40, 1);
    f.store.WriteField(0, 31, "thirty-two");
    Activate(*f.edit);
    f.Cell(0)->setFocus(Qt::OtherFocusReason);
    const struct {
        int key;
        const char* cell;
    } moves[] = {
        {Qt::Key_Up, "FName(0)"},     {Qt::Key_Down, "FName(1)"},   {Qt::Key_Right, "FName(31)"},
        {Qt::Key_Right, "FName(31)"}, {Qt::Key_Down, "FName(32)"},  {Qt::Key_Left, "FName(2)"},
        {Qt::Key_Left, "FName(2)"},   {Qt::Key_Right, "FName(32)"}, {Qt::Key_Up, "FName(31)"}};
    for (const auto& move : moves) {
        Press(*f.edit, move.key);
        QCOMPARE(FocusOf(*f.edit)->objectName(), QString::fromLatin1(move.cell));
    }
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("thirty-two"));

    QString editorCaption;
    QTimer::singleShot(0, [&] {
        if (QWidget* editor = QApplication::activeModalWidget()) {
            editorCaption = editor->windowTitle();
            editor->close();
        }
    });
    Press(*f.edit, Qt::Key_Return);
    QCOMPARE(editorCaption, texts::FieldEditorCaption(1, 32));
}

// Every button and the Help link without the mouse.
void MainWindowTest::keysDoWhatTheMouseDoes_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("page");

    const QByteArray none;
    QTest::newRow("F1: help") << "FName(0)" << int(Qt::Key_F1) << 0
                              << QByteArray(SIGNAL(OpenDocumentRequested(std::string))) << 2
                              << "Page 1";
    QTest::newRow("Ctrl+Q: quit") << "StartBtn" << int(Qt::Key_Q) << int(Qt::ControlModifier)
                                  << QByteArray(SIGNAL(Closed())) << 2 << "Page 1";
    QTest::newRow("Space on >") << "ForwardBtn" << int(Qt::Key_Space) << 0 << none << 3 << "Page 1";
    QTest::newRow("Enter on <") << "BackBtn" << int(Qt::Key_Return) << 0 << none << 1 << "Page 1";
    QTest::newRow("Space on page >")
        << "FForwardBtn" << int(Qt::Key_Space) << 0 << none << 2 << "Page 2";
    QTest::newRow("Ctrl+Page Down")
        << "FName(0)" << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << none << 2 << "Page 2";
    QTest::newRow("Enter on Add New Records")
        << "StartBtn" << int(Qt::Key_Return) << 0 << QByteArray(SIGNAL(CaptureWindowRequested()))
        << 2 << "Page 1";
    QTest::newRow("Space on Overwrite from Record")
        << "StartHereBtn" << int(Qt::Key_Space) << 0 << QByteArray(SIGNAL(CaptureWindowRequested()))
        << 2 << "Page 1";
    QTest::newRow("Enter on Paste") << "PasteBtn" << int(Qt::Key_Enter) << 0
                                    << QByteArray(SIGNAL(PasteWindowRequested())) << 2 << "Page 1";
    QTest::newRow("Enter on Setup") << "TasksBtn" << int(Qt::Key_Return) << 0
                                    << QByteArray(SIGNAL(TaskEditorRequested())) << 2 << "Page 1";
    QTest::newRow("Enter on Import")
        << "ImportBtn" << int(Qt::Key_Return) << 0 << QByteArray(SIGNAL(ImportRecordsRequested()))
        << 2 << "Page 1";
}

void MainWindowTest::keysDoWhatTheMouseDoes() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, signal);
    QFETCH(int, record);
    QFETCH(QString, page);
    MainWindowFixture f;
    f.Start(100, 3);
    f.edit->GoToRecord(1);
    Activate(*f.edit);
    f.Control(focus)->setFocus(Qt::OtherFocusReason);
    std::unique_ptr<QSignalSpy> spy;
    if (!signal.isEmpty()) {
        spy = std::make_unique<QSignalSpy>(f.edit.get(), signal.constData());
    }
    Press(*f.edit, key, Qt::KeyboardModifiers(modifiers));
    if (spy) {
        QCOMPARE(spy->count(), 1);
    }
    QCOMPARE(f.store.CurrentRecord(), record - 1);
    QCOMPARE(f.Control<QLabel>("ShowPage")->text(), page);
}

// A summary longer than its room shows whole lines only, cut with an ellipsis, the whole of it
// in the tool tip; Clear takes it away with the records it spoke of.
void MainWindowTest::runSummaryFitsAndGoesWithTheRecords() {
    MainWindowFixture f;
    f.Start(3, 1);
    const QString summary = "73 of 1000 records captured, then stopped at record 74, field 2: "
                            "The window to copy from could not be brought to the front";
    f.edit->ShowRunSummary(summary.toStdString());
    auto* label = f.Control<QLabel>("RunSummary");
    QCOMPARE(label->text(), summary);
    QCOMPARE(label->toolTip(), summary);

    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    const int lineSpacing = QFontMetrics(label->font()).lineSpacing();
    const QRect area = label->contentsRect();
    const int wholeLines = std::max(area.height() / lineSpacing, 1);
    const auto inkInRows = [&](int from, int to) {
        int ink = 0;
        for (int y = from; y < std::min(to, image.height()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ink += image.pixelColor(x, y) != background ? 1 : 0;
            }
        }
        return ink;
    };
    QVERIFY(inkInRows(area.top(), area.top() + lineSpacing) > 0);
    // Nothing of a line that is cut through.
    QCOMPARE(inkInRows(area.top() + wholeLines * lineSpacing, image.height()), 0);

    QTest::mouseClick(f.Control("ClearBtn"), Qt::LeftButton);
    QCOMPARE(label->text(), QString());
    QCOMPARE(label->toolTip(), QString());
}

void MainWindowTest::clearKeepsPage() {
    MainWindowFixture f;
    f.Start(100, 25);
    for (int r = 0; r < 25; ++r) {
        f.store.WriteField(r, 90, "data");
    }
    f.store.SetCurrentRecord(24);
    QTest::mouseClick(f.Control("FForwardBtn"), Qt::LeftButton);
    MainWindowFixture::Hover(f.Cell(2));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("data"));
    QCOMPARE(MainWindowFixture::Shade(f.Cell(2)), LightGreen);
    const QString helpBefore = f.Control<QLabel>("HelpLabel")->text();
    const std::string captured = f.StoreBytes();
    QSignalSpy kept(f.edit.get(), &MainWindow::RecordsKept);

    QTest::mouseClick(f.Control("ClearBtn"), Qt::LeftButton);
    // The records were put aside before the store was emptied, for the program to offer back.
    QCOMPARE(kept.count(), 1);
    QCOMPARE(ReadBytes(f.dir.filePath("Previous.Dat")), captured);
    QCOMPARE(f.StoreBytes(), std::string(100 * 20, ' '));
    QCOMPARE(f.store.RecordCount(), 1);
    QCOMPARE(f.store.CurrentRecord(), 0);
    QVERIFY(!f.store.Filled());
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(), QStringLiteral(" 1"));
    QCOMPARE(f.Control<QLabel>("ShowPage")->text(), QStringLiteral("Page 2"));
    QCOMPARE(f.Cell(2)->text(), QStringLiteral("Field 91"));
    for (int c = 0; c < layout::CellCount; ++c) {
        QCOMPARE(MainWindowFixture::Shade(f.Cell(c)), White);
    }
    QCOMPARE(f.Control<QLabel>("HelpLabel")->text(), helpBefore);
    // The same cell, entered again, shows what the emptied store now holds there.
    MainWindowFixture::Hover(f.Cell(2));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("Empty"));
}

void MainWindowTest::markField_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("changedCell");
    QTest::newRow("field 100 on page 1: nothing") << 1 << -1;
    QTest::newRow("field 100 on page 2: cell 12") << 2 << 12;
}

void MainWindowTest::markField() {
    QFETCH(int, page);
    QFETCH(int, changedCell);
    MainWindowFixture f;
    f.Start(176);
    if (page == 2) {
        QTest::mouseClick(f.Control("FForwardBtn"), Qt::LeftButton);
    }
    const QString caption = changedCell >= 0 ? f.Cell(changedCell)->text() : QString();

    f.edit->MarkFieldFilled(100);
    for (int c = 0; c < layout::CellCount; ++c) {
        QCOMPARE(MainWindowFixture::Shade(f.Cell(c)), c == changedCell ? LightGreen : White);
    }
    f.edit->MarkFieldEmpty(100);
    if (changedCell >= 0) {
        QCOMPARE(MainWindowFixture::Shade(f.Cell(changedCell)), White);
        QCOMPARE(f.Cell(changedCell)->text(), caption);
    }
    f.edit->MarkFieldFilled(-1);
    f.edit->MarkFieldFilled(1 << 30);
}

void MainWindowTest::shortStoreShowsEmptyFields() {
    MainWindowFixture f;
    f.Start(5, 2);
    f.store.WriteField(0, 0, "kept");
    // Cut the store in the middle of record 1's second field.
    QFile::resize(QString::fromStdString(f.store.Path()), 25);
    f.edit->ShowRecord(0);
    QCOMPARE(MainWindowFixture::Shade(f.Cell(0)), LightGreen);
    for (int c = 1; c < 5; ++c) {
        QCOMPARE(MainWindowFixture::Shade(f.Cell(c)), White);
        QCOMPARE(f.Cell(c)->text(), QStringLiteral("Field %1").arg(c + 1));
    }
    QTest::mouseClick(f.Control("ForwardBtn"), Qt::LeftButton);
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(), QStringLiteral(" 2"));
    MainWindowFixture::Hover(f.Cell(3));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("Empty"));
}

void MainWindowTest::screenAdjustment() {
    MainWindowFixture f;
    f.Start(3);
    const bool tall = std::lround(TwipsPerPixel()) == 15;
    const double scale = f.edit->LayoutScale();
    MainWindowFixture::Hover(f.Cell(0));
    QCOMPARE(f.Control("Pointer")->y(), f.Cell(0)->y() - Px(tall ? 100 : 60, scale));
    QCOMPARE(f.Cell(0)->height(), Px(tall ? 250 : 240, scale));
    QCOMPARE(f.Cell(29)->y(), Px(36 + 252 * 29, scale));
    // Applied again, nothing grows.
    f.edit->AdjustToScreen();
    QCOMPARE(f.Cell(0)->height(), Px(tall ? 250 : 240, scale));
}

void MainWindowTest::runButtons_data() {
    QTest::addColumn<RunButtonCase>("row");

    const QString capture = QStringLiteral("capture");
    QTest::newRow("add right after start appends nothing") << RunButtonCase{.button = "StartBtn",
                                                                            .storeFilled = 0,
                                                                            .recordsAfter = 9,
                                                                            .shownRecordAfter = 5,
                                                                            .markers = 1,
                                                                            .helpCleared = true,
                                                                            .signal = capture};
    QTest::newRow("add after a capture appends one") << RunButtonCase{.button = "StartBtn",
                                                                      .storeFilled = 1,
                                                                      .recordsAfter = 10,
                                                                      .shownRecordAfter = 10,
                                                                      .markers = 1,
                                                                      .helpCleared = true,
                                                                      .signal = capture};
    QTest::newRow("overwrite never appends") << RunButtonCase{.button = "StartHereBtn",
                                                              .storeFilled = 1,
                                                              .recordsAfter = 9,
                                                              .shownRecordAfter = 5,
                                                              .markers = 1,
                                                              .helpCleared = false,
                                                              .signal = capture};
    QTest::newRow("paste") << RunButtonCase{.button = "PasteBtn",
                                            .storeFilled = 1,
                                            .recordsAfter = 9,
                                            .shownRecordAfter = 5,
                                            .markers = 0,
                                            .helpCleared = false,
                                            .signal = "paste"};
    QTest::newRow("setup") << RunButtonCase{.button = "TasksBtn",
                                            .storeFilled = 1,
                                            .recordsAfter = 9,
                                            .shownRecordAfter = 5,
                                            .markers = 0,
                                            .helpCleared = false,
                                            .signal = "tasks"};
}

void MainWindowTest::runButtons() {
    QFETCH(RunButtonCase, row);

    MainWindowFixture f;
    f.Start(100, 9);
    QTest::mouseClick(f.Control("FForwardBtn"), Qt::LeftButton);
    f.store.SetCurrentRecord(4);
    if (row.storeFilled == 1) {
        f.store.MarkFilled();
    }
    f.edit->ShowRecord(4);
    MainWindowFixture::Hover(f.Cell(1));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("Empty"));

    QSignalSpy capture(f.edit.get(), &MainWindow::CaptureWindowRequested);
    QSignalSpy paste(f.edit.get(), &MainWindow::PasteWindowRequested);
    QSignalSpy tasks(f.edit.get(), &MainWindow::TaskEditorRequested);
    // The window is already hidden when the next window is asked for.
    bool hiddenOnRequest = false;
    for (auto spySignal : {&MainWindow::CaptureWindowRequested, &MainWindow::PasteWindowRequested,
                           &MainWindow::TaskEditorRequested}) {
        QObject::connect(f.edit.get(), spySignal, f.edit.get(),
                         [&] { hiddenOnRequest = !f.edit->isVisible(); });
    }

    // The user's clipboard: another program's text beside an image.
    f.desktop.CopyFromOtherProgram(
        "user's", {{"image/png", {}, 8, std::make_shared<const std::string>("\x89PNG")}});
    QTest::mouseClick(f.Control(row.button), Qt::LeftButton);
    QVERIFY(!f.edit->isVisible());
    QVERIFY(hiddenOnRequest);
    QCOMPARE(capture.count(), row.signal == "capture" ? 1 : 0);
    QCOMPARE(paste.count(), row.signal == "paste" ? 1 : 0);
    QCOMPARE(tasks.count(), row.signal == "tasks" ? 1 : 0);
    QCOMPARE(CallCount(f.desktop, platform::sim::SimCall::Kind::Own), row.markers);
    // Before a capture the user's clipboard is kept whole, beside the marker.
    if (row.markers > 0) {
        QCOMPARE(f.desktop.ClipboardOwner(), platform::sim::SimDesktop::ProgramOwner);
        QCOMPARE(f.desktop.ClipboardTextRaw(), std::optional<std::string>("user's"));
        QCOMPARE(f.desktop.ClipboardFormats(),
                 (std::vector<std::string>{"image/png",
                                           std::string(exchange::CellClipboard::MarkerFormat)}));
    }
    QCOMPARE(f.store.RecordCount(), row.recordsAfter);
    QCOMPARE(f.store.CurrentRecord() + 1, row.shownRecordAfter);
    QCOMPARE(f.Control<QLabel>("ShowNumber")->text(),
             QStringLiteral(" %1").arg(row.shownRecordAfter));
    QCOMPARE(f.StoreBytes().size(), std::size_t(row.recordsAfter) * 100 * 20);
    QCOMPARE(f.Control<QLabel>("HelpLabel")->text().isEmpty(), row.helpCleared);
    QCOMPARE(f.Control<QLabel>("ShowPage")->text(), QStringLiteral("Page 2"));

    // Back on screen, the same cell shows its field afresh only where the panel was emptied.
    f.store.WriteField(f.store.CurrentRecord(), 89, "new");
    f.edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.edit.get()));
    MainWindowFixture::Hover(f.Cell(1));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text() == QStringLiteral("new"), row.helpCleared);
}

void MainWindowTest::hoverPassesHelpKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");

    QTest::newRow("PasteBtn") << "PasteBtn"
                              << "pst";
    QTest::newRow("BackBtn") << "BackBtn"
                             << "fb";
    QTest::newRow("ForwardBtn") << "ForwardBtn"
                                << "fb";
    QTest::newRow("ShowNumber") << "ShowNumber"
                                << "fb";
    QTest::newRow("FBackBtn") << "FBackBtn"
                              << "fb";
    QTest::newRow("StartBtn") << "StartBtn"
                              << "st";
    QTest::newRow("StartHereBtn") << "StartHereBtn"
                                  << "st2";
    QTest::newRow("ClearBtn") << "ClearBtn"
                              << "cl";
    QTest::newRow("ShoFileName") << "ShoFileName"
                                 << "fl";
    QTest::newRow("FName(40)") << "FName(40)"
                               << "n";
    QTest::newRow("TasksBtn") << "TasksBtn"
                              << "ts";
    QTest::newRow("ViewFrame") << "ViewFrame"
                               << "v";
    QTest::newRow("ViewLabel") << "ViewLabel"
                               << "v";
    QTest::newRow("HelpFrame") << "HelpFrame"
                               << "h";
    QTest::newRow("HelpLabel") << "HelpLabel"
                               << "h";
    QTest::newRow("ExportBtn") << "ExportBtn"
                               << "ex";
    QTest::newRow("ImportBtn") << "ImportBtn"
                               << "im";
    // No text for the page-forward button: the last text stays.
    QTest::newRow("FForwardBtn") << "FForwardBtn"
                                 << "ff";
    // No handler at all: neither the text nor the key changes.
    QTest::newRow("ShowPage") << "ShowPage"
                              << "";
    QTest::newRow("Label1") << "Label1"
                            << "";
    QTest::newRow("Picture2") << "Picture2"
                              << "";
}

void MainWindowTest::hoverPassesHelpKeys() {
    QFETCH(QString, control);
    QFETCH(QString, key);

    MainWindowFixture f;
    f.Start(100);
    auto* help = f.Control<QLabel>("HelpLabel");
    MainWindowFixture::Hover(f.Control("StartHereBtn"));
    const QString before = help->text();

    QWidget* target = f.Control(control);
    QVERIFY(target);
    // A corner clear of any child control.
    MainWindowFixture::Hover(target, QPoint(3, target->height() - 3));
    const std::optional<std::string> text = QuickHelpText(key.toStdString());
    QCOMPARE(help->text(), text ? QString::fromStdString(LabelLines(*text)) : before);
    QCOMPARE(QString::fromStdString(f.edit->LastHelpKey()), key.isEmpty() ? "st2" : key);
}

void MainWindowTest::emptyKeyClearsPanel() {
    MainWindowFixture f;
    f.Start(3);
    f.store.WriteField(0, 0, "abc");
    // The first empty key after a load does nothing: it is the remembered key.
    f.edit->QHelp("");
    MainWindowFixture::Hover(f.Cell(0));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("abc"));
    QVERIFY(!f.Control<QLabel>("HelpLabel")->text().isEmpty());

    f.edit->QHelp("");
    QVERIFY(f.Control<QLabel>("HelpLabel")->text().isEmpty());
    QVERIFY(f.Control<QLabel>("ViewLabel")->text().isEmpty());
    // The cell hovered last is forgotten: entering it again shows its field.
    MainWindowFixture::Hover(f.Cell(0));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("abc"));
}

void MainWindowTest::viewerShowsStoredText_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");

    const QByteArray a150(150, 'a');
    const QByteArray z150(150, 'z');
    QTest::newRow("trailing blanks dropped") << QByteArray("abc   ") << "abc";
    QTest::newRow("blanks only") << QByteArray("     ") << "Empty";
    QTest::newRow("300 characters whole") << QByteArray(300, 'x') << QString(300, 'x');
    QTest::newRow("301 characters condensed")
        << a150 + "m" + z150 << QString(a150) + "..\n\n" + QString(z150);
    QTest::newRow("line breaks shown") << QByteArray("one\r\ntwo") << "one\ntwo";
}

void MainWindowTest::viewerShowsStoredText() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    MainWindowFixture f;
    f.Start(40, 1, 400);
    f.store.WriteField(0, 35, stored.toStdString());
    MainWindowFixture::Hover(f.Cell(35), QPoint(5, 5));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), shown);

    // The pointer's right edge meets the cell's, a little above the cell's top.
    const QRect cell = f.Cell(35)->geometry();
    const QRect pointer = f.Control("Pointer")->geometry();
    QCOMPARE(pointer.right(), cell.right());
    const bool tall = std::lround(TwipsPerPixel()) == 15;
    QCOMPARE(pointer.top(), cell.top() - Px(tall ? 100 : 60, f.edit->LayoutScale()));
}

void MainWindowTest::viewerReadsOncePerCellEntered() {
    MainWindowFixture f;
    f.Start(3);
    f.store.WriteField(0, 0, "first");
    auto* view = f.Control<QLabel>("ViewLabel");
    MainWindowFixture::Hover(f.Cell(0), QPoint(5, 5));
    QCOMPARE(view->text(), QStringLiteral("first"));

    // Moving along the same cell does not read the store again...
    f.store.WriteField(0, 0, "second");
    MainWindowFixture::Hover(f.Cell(0), QPoint(50, 6));
    QCOMPARE(view->text(), QStringLiteral("first"));
    // ...entering another cell does.
    MainWindowFixture::Hover(f.Cell(1), QPoint(5, 5));
    QCOMPARE(view->text(), QStringLiteral("Empty"));
    MainWindowFixture::Hover(f.Cell(0), QPoint(5, 5));
    QCOMPARE(view->text(), QStringLiteral("second"));

    // A record step empties the viewer but keeps the cell, so the same cell stays empty.
    f.edit->ShowRecord(0);
    MainWindowFixture::Hover(f.Cell(0), QPoint(6, 6));
    QVERIFY(view->text().isEmpty());
}

void MainWindowTest::viewerIgnoresCellsWithoutField() {
    MainWindowFixture f;
    f.Start(3);
    f.store.WriteField(0, 2, "last field");
    MainWindowFixture::Hover(f.Cell(2));
    const QPoint pointerAt = f.Control("Pointer")->pos();
    MainWindowFixture::Hover(f.Cell(3));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("last field"));
    QCOMPARE(f.Control("Pointer")->pos(), pointerAt);
    QCOMPARE(f.edit->LastHelpKey(), std::string("n"));
    // Field 3 is still the one shown: back over its cell, the store is not read again.
    f.store.WriteField(0, 2, "changed");
    MainWindowFixture::Hover(f.Cell(2));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("last field"));
}

void MainWindowTest::helpLinkOpensHelpPage() {
    MainWindowFixture f;
    f.Start(3);
    QSignalSpy opened(f.edit.get(), &MainWindow::OpenDocumentRequested);
    QWidget* link = f.Control("Label1");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).value<std::string>(), f.folders.AppDir + "help/1.htm");
    QVERIFY(f.edit->focusWidget() != f.Control("Holdfocus"));
}

void MainWindowTest::foregroundTracking_data() {
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("target");
    // 500 and 600 are the program's own windows, 77 the one it had seen before.
    QTest::newRow("a foreign window is remembered") << 42 << 42;
    QTest::newRow("one of the program's windows") << 500 << 77;
    QTest::newRow("another of them") << 600 << 77;
    QTest::newRow("no window") << 0 << 77;
}

void MainWindowTest::foregroundTracking() {
    QFETCH(int, foreground);
    QFETCH(int, target);
    MainWindowFixture f;
    f.Start(3);
    f.edit->SetOwnWindows([] { return std::vector<WindowId>{500, 600}; });
    f.edit->SetTargetWindow(77);
    if (foreground != 0) {
        f.desktop.AddWindow("window", static_cast<WindowId>(foreground));
    }
    f.edit->TrackForeground();
    QCOMPARE(f.edit->TargetWindow(), static_cast<WindowId>(target));

    // The main window itself never becomes the target.
    f.desktop.AddWindow(" Skrivo v1.01", static_cast<WindowId>(f.edit->winId()));
    f.edit->TrackForeground();
    QCOMPARE(f.edit->TargetWindow(), static_cast<WindowId>(target));

    auto* timer = f.edit->findChild<QTimer*>("TimerApp");
    QCOMPARE(timer->interval(), 500);
    QVERIFY(timer->isActive());
}

// Whether the program ends is the program's decision: the window only says that it closed.
void MainWindowTest::closing() {
    MainWindowFixture f;
    f.Start(3);
    QSignalSpy closed(f.edit.get(), &MainWindow::Closed);
    QVERIFY(f.edit->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.edit->findChild<QTimer*>("TimerApp")->isActive());
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
