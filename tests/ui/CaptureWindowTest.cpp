// The capture window over the simulated desktop: its layout, the count box, Cancel before and
// during a run, and what each way of starting a run leaves on screen.

#include "ui/CaptureWindow.h"

#include "TaskFileFixture.h"
#include "WindowTestFixture.h"
#include "sim/SimDesktop.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace skrivo;
using namespace skrivo::testing;
using namespace skrivo::platform;
using namespace skrivo::platform::sim;

using Texts = std::vector<std::string>;

namespace {

// The main window hidden by "Add New Records" over a store of one blank record, a table in the
// foreground with its cursor on the first cell, and the capture window about to open.
struct CaptureFixture {
    QTemporaryDir dir;
    DataFolders folders = testing::WorkingIn(dir);
    ActiveTask task;
    RecordStore store{folders.StorePath};
    SimDesktop desktop;
    exchange::Desktop platform{desktop.AsPlatform()};
    ScriptedDialogs dialogs;
    RunWindowPlaces places;
    std::unique_ptr<MainWindow> edit;
    std::unique_ptr<CaptureWindow> form;
    SimTable* table = nullptr;
    WindowId mainId = 0;

    CaptureFixture() {
        if (!StartWithTask(folders, "Untitled\r\n20\r\n1:1\r\n2:2", task, store)) {
            qFatal("task not loaded");
        }
        edit =
            std::make_unique<MainWindow>(store, task, folders, WindowServices{platform, dialogs});
        // The foreground tracker would take the table for the target on its own time.
        edit->findChild<QTimer*>("TimerApp")->stop();
        edit->FitGrid();
        edit->ShowRecord(0);
        mainId = desktop.AddWindow(" Skrivo v1.01", edit->winId(), false).Id();
        table = &desktop.AddTable(
            "sheet", {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}, {"a4", "b4"}, {"a5", "b5"}});
        // The user clicked into the table: the main window's tracker takes it for the target.
        edit->TrackForeground();
    }

    void WriteTask(const std::string& plain) { WriteActiveTask(folders, plain); }

    void Open() {
        form = std::make_unique<CaptureWindow>(
            store, RunWindowContext{{platform, dialogs}, *edit, places, ActiveTaskPath(folders)});
        form->SetCopyWaitPasses(50);
        desktop.AddWindow(form->windowTitle().toStdString(), form->winId(), false);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    template <typename T = QWidget> T* Control(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Reps() const { return Control<QLineEdit>("Reps"); }

    void Release(const char* button, Qt::MouseButton which = Qt::LeftButton) const {
        QTest::mouseRelease(Control(button), which);
    }
    // A mouse press on Cancel, or with Qt::NoButton the window manager's close request.
    void Cancel(Qt::MouseButton which) const {
        if (which == Qt::NoButton) {
            form->close();
        } else {
            QTest::mousePress(Control("CancelBtn"), which);
        }
    }

    Texts Stored() const {
        Texts fields;
        for (std::int32_t r = 0; r < store.RecordCount(); ++r) {
            for (const std::string& field : store.ReadFields(r, 0, task.FieldCount)) {
                fields.push_back(field);
            }
        }
        return fields;
    }
};

enum class Setup { Ready, NoTarget, TaskMissing, TaskUnusable, TargetLost };

} // namespace

Q_DECLARE_METATYPE(Setup)

// What Start does in each setup: what stays open, what the user is told, what is stored.
struct StartCase {
    Setup setup = Setup::Ready;
    QString reps = QStringLiteral("2");
    bool formOpen = false;
    bool mainShown = false;
    bool programEnds = false;
    int alerts = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title{};
    QString message{};
    Texts stored = Texts{"", ""};
    // What the main window says of the run afterwards.
    QString summary{};
};
Q_DECLARE_METATYPE(StartCase)

class CaptureWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void windowAndTabOrder();
    void opensWhereLeft_data();
    void opensWhereLeft();
    void repsTakesDigitsOnly_data();
    void repsTakesDigitsOnly();
    void cancelBeforeStart_data();
    void cancelBeforeStart();
    void start_data();
    void start();
    void cancelDuringRun_data();
    void cancelDuringRun();
    void progressWhileRunning();
    void addNewRecordsLeavesNoBlankRecord_data();
    void addNewRecordsLeavesNoBlankRecord();
    void escIsCancel_data();
    void escIsCancel();
    void keptAboveWhileShown();
};

void CaptureWindowTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");

    QTest::newRow("Reps") << "Reps" << QRect(72, 36, 1272, 288) << "1";
    QTest::newRow("Label2") << "Label2" << QRect(1440, 144, 3036, 228)
                            << "Select the first cell to copy from..";
    QTest::newRow("Label1") << "Label1" << QRect(36, 432, 1668, 264) << "Then click \"Start\"...";
    QTest::newRow("StartBtn") << "StartBtn" << QRect(1728, 396, 2280, 300) << "Start";
    QTest::newRow("CancelBtn") << "CancelBtn" << QRect(4104, 36, 1236, 660) << "Cancel";
    // Below the bottom edge, which the progress strip moved down.
    QTest::newRow("Holdfocus") << "Holdfocus" << QRect(1908, 1272, 192, 192) << "";
}

void CaptureWindowTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);

    CaptureFixture w;
    w.Open();
    QWidget* control = w.Control(name.toLatin1().constData());
    QVERIFY(control);
    QCOMPARE(control->geometry(), PxRect(twips.x(), twips.y(), twips.width(), twips.height()));
    QCOMPARE(control->property("text").toString(), text);
    if (const auto* label = qobject_cast<QLabel*>(control)) {
        // The whole caption is readable, also where a button lies over the end of the label.
        int visible = label->width();
        for (const QPushButton* button : w.form->findChildren<QPushButton*>()) {
            if (button->geometry().intersects(label->geometry())) {
                visible = std::min(visible, button->x() - label->x());
            }
        }
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= visible);
    }
}

void CaptureWindowTest::windowAndTabOrder() {
    CaptureFixture w;
    w.Open();
    QCOMPARE(w.form->windowTitle(), QString("Enter the number of records to copy.."));
    // The design's 744 twips, and the progress strip below.
    QCOMPARE(w.form->size(), QSize(Px(5388), Px(1080)));
    QCOMPARE(w.form->minimumSize(), w.form->maximumSize());
    const Qt::WindowFlags flags = w.form->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                  Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
        QVERIFY(!(flags & absent));
    }
    // Holdfocus lies below the client area, never seen.
    QVERIFY(w.Control("Holdfocus")->geometry().top() >= w.form->height());

    QWidget* next = w.Control("Holdfocus");
    for (const char* name : {"Reps", "StartBtn", "CancelBtn"}) {
        do {
            next = next->nextInFocusChain();
        } while (!(next->focusPolicy() & Qt::TabFocus));
        QCOMPARE(next->objectName(), QString(name));
    }
}

void CaptureWindowTest::opensWhereLeft_data() {
    QTest::addColumn<int>("recordsToCopy");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<std::optional<QPoint>>("placeTwips");
    // Exactly there, or else at these edges of the screen's free area.
    QTest::addColumn<std::optional<QPoint>>("expected");
    QTest::addColumn<Qt::Edges>("edges");

    // Clear of the menus and toolbars at the top left of the program it copies from.
    QTest::newRow("first opening: 1, at the bottom right")
        << 0 << "1" << std::optional<QPoint>() << std::optional<QPoint>()
        << (Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("count and place remembered")
        << 37 << "37" << std::optional<QPoint>(QPoint(1500, 3000))
        << std::optional<QPoint>(QPoint(Px(1500), Px(3000))) << Qt::Edges();
    QTest::newRow("left beyond the screen's corner: brought back onto it")
        << 2 << "2" << std::optional<QPoint>(QPoint(ToTwips(20000), ToTwips(-20000)))
        << std::optional<QPoint>() << (Qt::TopEdge | Qt::RightEdge);
}

void CaptureWindowTest::opensWhereLeft() {
    QFETCH(int, recordsToCopy);
    QFETCH(QString, shown);
    QFETCH(std::optional<QPoint>, placeTwips);
    QFETCH(std::optional<QPoint>, expected);
    QFETCH(Qt::Edges, edges);

    CaptureFixture w;
    w.places.RecordsToCopy = recordsToCopy;
    if (placeTwips) {
        w.places.ControlLeft = placeTwips->x();
        w.places.ControlTop = placeTwips->y();
        w.places.Placed = true;
    }
    w.Open();

    const QRect area = w.form->screen()->availableGeometry();
    const QRect frame = w.form->frameGeometry();
    if (expected) {
        QCOMPARE(w.form->pos(), *expected);
    } else {
        QVERIFY(area.contains(frame));
    }
    // Near an edge: within an inch of it.
    QCOMPARE(frame.right() > area.right() - Px(1440), edges.testFlag(Qt::RightEdge));
    QCOMPARE(frame.bottom() > area.bottom() - Px(1440), edges.testFlag(Qt::BottomEdge));
    QCOMPARE(frame.top() == area.top(), edges.testFlag(Qt::TopEdge));
    QCOMPARE(w.Reps()->text(), shown);
    // Holdfocus took the focus first: the window went topmost and Reps has it, text selected.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Reps()));
    QCOMPARE(w.Reps()->selectedText(), shown);
    QVERIFY(w.desktop.Find(w.form->winId())->IsTopmost());
}

void CaptureWindowTest::repsTakesDigitsOnly_data() {
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text");

    QTestEventList digits;
    digits.addKeyClicks("25");
    QTest::newRow("digits replace the count shown") << digits << "25";

    QTestEventList others;
    others.addKeyClicks("a-1.b2 e+");
    QTest::newRow("letters, signs and blanks dropped") << others << "12";

    QTestEventList backspace;
    backspace.addKeyClicks("123");
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("Backspace") << backspace << "12";

    QTestEventList paste;
    paste.addKeyClick(Qt::Key_End);
    paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("Ctrl+V brings nothing in") << paste << "1";

    QTestEventList enter;
    enter.addKeyClick(Qt::Key_Return);
    QTest::newRow("Enter changes nothing") << enter << "1";
}

void CaptureWindowTest::repsTakesDigitsOnly() {
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);

    CaptureFixture w;
    w.Open();
    QGuiApplication::clipboard()->setText(QStringLiteral("9x"));
    QTRY_VERIFY(w.Reps()->hasFocus());
    keys.simulate(w.Reps());
    QCOMPARE(w.Reps()->text(), text);
    QVERIFY(w.form->isVisible());
    QVERIFY(w.desktop.CallsOf(SimCall::Kind::Send).empty());

    // A mouse release anywhere in it selects the whole text.
    QTest::mouseClick(w.Reps(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(w.Reps()->selectedText(), text);
}

void CaptureWindowTest::cancelBeforeStart_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("shownNext");

    QTest::newRow("count kept") << Qt::LeftButton << "5" << 5 << "5";
    QTest::newRow("right button, 0 comes back as 1") << Qt::RightButton << "0" << 0 << "1";
    QTest::newRow("empty box comes back as 1") << Qt::MiddleButton << "" << 0 << "1";
    QTest::newRow("close request") << Qt::NoButton << "3" << 3 << "3";
}

void CaptureWindowTest::cancelBeforeStart() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, typed);
    QFETCH(int, remembered);
    QFETCH(QString, shownNext);

    CaptureFixture w;
    w.places.ControlLeft = 300;
    w.places.ControlTop = 600;
    w.places.Placed = true;
    w.Open();
    QSignalSpy finished(w.form.get(), &QDialog::finished);
    w.Reps()->setText(typed);
    w.form->move(w.form->pos() + QPoint(10, 20));
    w.Cancel(button);

    QCOMPARE(finished.count(), 1);
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.edit->isVisible());
    QCOMPARE(w.places.RecordsToCopy, remembered);
    QCOMPARE(w.places.ControlLeft, ToTwips(Px(300) + 10));
    QCOMPARE(w.places.ControlTop, ToTwips(Px(600) + 20));
    QVERIFY(w.desktop.CallsOf(SimCall::Kind::Send).empty());
    QCOMPARE(w.Stored(), (Texts{"", ""}));

    w.Open();
    QCOMPARE(w.Reps()->text(), shownNext);
    QCOMPARE(w.form->pos(), QPoint(Px(w.places.ControlLeft), Px(w.places.ControlTop)));
}

void CaptureWindowTest::start_data() {
    QTest::addColumn<StartCase>("row");

    QTest::newRow("two rows copied") << StartCase{.mainShown = true,
                                                  .stored = Texts{"a1", "b1", "a2", "b2"},
                                                  .summary = "2 records captured"};
    // Nothing is sent; the user is told what to do first.
    QTest::newRow("no foreign window yet") << StartCase{.setup = Setup::NoTarget,
                                                        .formOpen = true,
                                                        .icon = QMessageBox::Information,
                                                        .title = "Skrivo",
                                                        .message = texts::ClickFirstCellFirst()};
    QTest::newRow("count 0") << StartCase{.reps = "0", .formOpen = true, .alerts = 1};
    QTest::newRow("count empty") << StartCase{.reps = "", .formOpen = true, .alerts = 1};
    QTest::newRow("Current.tsk missing: the program ends")
        << StartCase{.setup = Setup::TaskMissing,
                     .programEnds = true,
                     .alerts = 1,
                     .title = "Warning",
                     .message = "The file - %1Current.tsk is Missing"};
    QTest::newRow("task unusable: back to the main window")
        << StartCase{.setup = Setup::TaskUnusable,
                     .mainShown = true,
                     .icon = QMessageBox::Warning,
                     .title = "Skrivo",
                     .message = "The active task %1Current.tsk cannot be used"};
    const QString lost = "0 records captured, stopped at record 1, field 2: The window to copy "
                         "from could not be brought to the front";
    QTest::newRow("target lost: where it stopped, the row not stored")
        << StartCase{.setup = Setup::TargetLost,
                     .mainShown = true,
                     .icon = QMessageBox::Warning,
                     .title = "Skrivo",
                     .message = lost,
                     .summary = lost};
}

void CaptureWindowTest::start() {
    QFETCH(StartCase, row);

    CaptureFixture w;
    switch (row.setup) {
    case Setup::Ready:
        break;
    case Setup::NoTarget:
        // No foreign window has been in the foreground since the main window was made.
        w.edit->SetTargetWindow(0);
        break;
    case Setup::TaskMissing:
        QVERIFY(QFile::remove(QString::fromStdString(ActiveTaskPath(w.folders))));
        break;
    case Setup::TaskUnusable:
        w.WriteTask("Untitled\r\n20\r\n1:1\r\n2");
        break;
    case Setup::TargetLost:
        w.desktop.SetKeyHook([&w](SimWindow*, std::string_view keys) {
            if (keys == "{TAB}") {
                w.desktop.Close(w.table->Id());
            }
        });
        break;
    }
    w.Open();
    QSignalSpy programEnd(w.form.get(), &CaptureWindow::ProgramEndRequested);
    w.Reps()->setText(row.reps);
    w.Release("StartBtn");

    QCOMPARE(w.form->isVisible(), row.formOpen);
    QCOMPARE(w.edit->isVisible(), row.mainShown);
    QCOMPARE(programEnd.count(), row.programEnds ? 1 : 0);
    QCOMPARE(static_cast<int>(w.desktop.CallsOf(SimCall::Kind::PlayAlertSound).size()), row.alerts);
    QCOMPARE(w.Stored(), row.stored);
    if (row.title.isEmpty()) {
        QVERIFY(w.dialogs.messages.empty());
    } else {
        QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = w.dialogs.messages.front();
        QCOMPARE(shown.icon, row.icon);
        QCOMPARE(shown.title, row.title);
        const QString expected = row.message.contains("%1")
                                     ? row.message.arg(QString::fromStdString(w.folders.WorkingDir))
                                     : row.message;
        QVERIFY2(shown.text.startsWith(expected), qPrintable(shown.text));
    }
    if (row.formOpen) {
        // Nothing was sent; Start can be pressed again.
        QVERIFY(w.desktop.CallsOf(SimCall::Kind::Send).empty());
        QVERIFY(w.Control("StartBtn")->isEnabled());
        QCOMPARE(w.form->Run().State(), RunState::Idle);
    }
    if (row.mainShown && !w.desktop.CallsOf(SimCall::Kind::Send).empty()) {
        // A run's end raises the main window to the front, showing the record filled last.
        QCOMPARE(w.desktop.Foreground(), w.mainId);
        QCOMPARE(w.edit->findChild<QLabel*>("ShowNumber")->text(),
                 QStringLiteral(" %1").arg(w.store.CurrentRecord() + 1));
    }
    const QString said = w.edit->findChild<QLabel*>("RunSummary")->text();
    QVERIFY2(row.summary.isEmpty() ? said.isEmpty() : said.startsWith(row.summary),
             qPrintable(said));
    QCOMPARE(w.store.Filled(), (row.stored != Texts{"", ""}));
    QCOMPARE(w.edit->findChild<QLabel*>("RecordCount")->text(),
             QStringLiteral("%1 record%2")
                 .arg(row.stored.size() / 2)
                 .arg(row.stored.size() == 2 ? "" : "s"));
}

void CaptureWindowTest::cancelDuringRun_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("mouse press on Cancel") << Qt::RightButton;
    QTest::newRow("close request") << Qt::NoButton;
}

void CaptureWindowTest::cancelDuringRun() {
    QFETCH(Qt::MouseButton, button);
    CaptureFixture w;
    w.Open();
    w.Reps()->setText("5");
    // The user cancels while the second row is being copied.
    bool pressed = false;
    w.desktop.SetYieldHook([&] {
        if (!pressed && w.table->Row() == 1) {
            pressed = true;
            w.Cancel(button);
            QCOMPARE(w.form->Run().State(), RunState::CancelRequested);
            QVERIFY(w.form->isVisible());
        }
    });
    w.Release("StartBtn");

    QCOMPARE(w.table->ReceivedKeys(), (Texts{"{TAB}+{TAB}", "^{c}", "{TAB}", "^{c}", "{DOWN}+{TAB}",
                                             "^{c}", "{TAB}", "^{c}"}));
    QCOMPARE(w.Stored(), (Texts{"a1", "b1", "a2", "b2"}));
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.edit->isVisible());
    QCOMPARE(w.edit->findChild<QLabel*>("ShowNumber")->text(), QString(" 2"));
    QCOMPARE(w.places.RecordsToCopy, 5);
    QCOMPARE(w.edit->findChild<QLabel*>("RunSummary")->text(),
             QString("2 of 5 records captured, then cancelled"));
}

void CaptureWindowTest::progressWhileRunning() {
    CaptureFixture w;
    w.Open();
    auto* bar = w.Control<QProgressBar>("RunProgress");
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    w.Reps()->setText("5");
    QStringList shown;
    w.desktop.SetYieldHook([&] {
        const QString text = bar->isVisible() ? bar->text() : QString();
        if (w.form->isVisible() && (shown.isEmpty() || shown.back() != text)) {
            shown << text;
        }
    });
    w.Release("StartBtn");

    // Every row was announced while it was copied; the texts the window had stay.
    QCOMPARE(shown.mid(0, 2), (QStringList{"Record 1 of 5", "Record 2 of 5"}));
    QVERIFY2(shown.size() == 5 && shown.back().startsWith("Record 5 of 5"),
             qPrintable(shown.join('|')));
    QCOMPARE(w.Control<QLabel>("Label1")->text(), QString("Then click \"Start\"..."));
    QCOMPARE(w.Control<QLabel>("Label2")->text(), QString("Select the first cell to copy from.."));
    QCOMPARE(w.edit->findChild<QLabel*>("RunSummary")->text(), QString("5 records captured"));
    QCOMPARE(w.edit->findChild<QLabel*>("RecordCount")->text(), QString("5 records"));
}

void CaptureWindowTest::addNewRecordsLeavesNoBlankRecord_data() {
    // "cancel": Cancel before Start; "no copy": the source never copies the first row; "gone":
    // the source closed before Start.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("said");
    QTest::newRow("Cancel before any copy") << "cancel"
                                            << "";
    QTest::newRow("no copy in the first row") << "no copy"
                                              << "Record 3, copied only in part, was left out.";
    QTest::newRow("source gone before the first key")
        << "gone"
        << "The blank record added for the capture was taken away.";
}

// "Add New Records" adds a blank record for the capture; a capture that stores no row takes it
// away again, and the main window shows what it showed before.
void CaptureWindowTest::addNewRecordsLeavesNoBlankRecord() {
    QFETCH(QString, ending);
    QFETCH(QString, said);
    CaptureFixture w;
    w.store.WriteFields(0, 0, {"x1", "y1"});
    w.store.AppendBlankRecord();
    w.store.WriteFields(1, 0, {"x2", "y2"});
    w.store.MarkFilled();
    w.store.SetCurrentRecord(0);
    w.edit->ShowRecord(0);
    w.edit->show();
    QObject::connect(w.edit.get(), &MainWindow::CaptureWindowRequested, [&w] { w.Open(); });
    QTest::mouseRelease(w.edit->findChild<QPushButton*>("StartBtn"), Qt::LeftButton);
    QVERIFY(w.form);
    QCOMPARE(w.store.RecordCount(), 3);

    if (ending == "cancel") {
        w.Cancel(Qt::LeftButton);
    } else {
        if (ending == "gone") {
            w.desktop.Close(w.table->Id());
        } else {
            w.table->SetCopyDelay(SimTable::NeverCopies);
        }
        w.Release("StartBtn");
        QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
        QVERIFY2(w.dialogs.messages.front().text.contains(said),
                 qPrintable(w.dialogs.messages.front().text));
    }

    QVERIFY(w.edit->isVisible());
    QCOMPARE(w.store.RecordCount(), 2);
    QCOMPARE(w.Stored(), (Texts{"x1", "y1", "x2", "y2"}));
    QCOMPARE(QFile(QString::fromStdString(w.store.Path())).size(), qint64{2 * 40});
    QCOMPARE(w.edit->findChild<QLabel*>("RecordCount")->text(), QString("2 records"));
    QCOMPARE(w.edit->findChild<QLabel*>("ShowNumber")->text(),
             ending == "cancel" ? QString(" 1") : QString(" 2"));
}

// Esc, when the window has the keyboard, is Cancel: before Start it closes the window, during a
// run it ends the run after the current row.
void CaptureWindowTest::escIsCancel_data() {
    QTest::addColumn<bool>("running");
    QTest::newRow("before Start") << false;
    QTest::newRow("during a run") << true;
}

void CaptureWindowTest::escIsCancel() {
    QFETCH(bool, running);
    CaptureFixture w;
    w.Open();
    w.Reps()->setText("5");
    if (!running) {
        QTest::keyClick(w.Reps(), Qt::Key_Escape);
        QVERIFY(!w.form->isVisible());
        QVERIFY(w.edit->isVisible());
        QVERIFY(w.desktop.CallsOf(SimCall::Kind::Send).empty());
        QCOMPARE(w.places.RecordsToCopy, 5);
        return;
    }
    bool pressed = false;
    w.desktop.SetYieldHook([&] {
        if (!pressed && w.table->Row() == 1) {
            pressed = true;
            QTest::keyClick(w.form.get(), Qt::Key_Escape);
            QCOMPARE(w.form->Run().State(), RunState::CancelRequested);
        }
    });
    w.Release("StartBtn");
    QCOMPARE(w.Stored(), (Texts{"a1", "b1", "a2", "b2"}));
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.edit->isVisible());
}

// Taken out of the always-on-top band while shown (by the window manager, say), the window puts
// itself back without being activated; once hidden, it leaves the band alone.
void CaptureWindowTest::keptAboveWhileShown() {
    CaptureFixture w;
    w.Open();
    QVERIFY(w.form->windowFlags() & Qt::WindowStaysOnTopHint);
    const auto id = static_cast<WindowId>(w.form->winId());
    QTRY_VERIFY(w.desktop.Find(id)->IsTopmost());
    const WindowId foreground = w.desktop.Foreground();
    QVERIFY(w.desktop.ClearTopmost(id));
    QTRY_VERIFY_WITH_TIMEOUT(w.desktop.Find(id)->IsTopmost(), 2000);
    QCOMPARE(w.desktop.Foreground(), foreground);
    QVERIFY(w.desktop.CallsOf(SimCall::Kind::BringToFront).empty());

    w.form->hide();
    QVERIFY(w.desktop.ClearTopmost(id));
    QTest::qWait(600);
    QVERIFY(!w.desktop.Find(id)->IsTopmost());
}

QTEST_MAIN(CaptureWindowTest)
#include "CaptureWindowTest.moc"
