// The paste window as the program opens it from the main window's Paste button, over the
// simulated desktop: its layout, Cancel before and during a run, and the hand-back to the main
// window.

#include "ui/PasteWindow.h"

#include "WindowTestFixture.h"
#include "app/Program.h"
#include "sim/SimDesktop.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace skrivo;
using namespace skrivo::testing;
using platform::sim::SimCall;
using platform::sim::SimDesktop;
using platform::sim::SimTable;

namespace {

PasteWindow* OpenPasteWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<PasteWindow*>(widget)) {
            return form;
        }
    }
    return nullptr;
}

} // namespace

class PasteWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> f_;

    // The program started with the task "1:1", "2:2" and `records` records "aN", "bN".
    void Start(int records = 2) {
        const QString working = f_->Working();
        QDir().mkpath(working);
        QFile task(working + "Current.tsk");
        QVERIFY(task.open(QIODevice::WriteOnly));
        task.write(QByteArray::fromStdString(ScrambleText("paste.tsk\r\n20\r\n1:1\r\n2:2")));
        task.close();

        QVERIFY(f_->MakeProgram().Main());
        for (int r = 0; r < records; ++r) {
            if (r > 0) {
                f_->program->Store().AppendBlankRecord();
            }
            f_->program->Store().WriteFields(r, 0,
                                             {"a" + std::to_string(r), "b" + std::to_string(r)});
        }
        f_->program->Store().SetCurrentRecord(0);
        QVERIFY(f_->program->GetMainWindow()->isVisible());
    }

    // The main window's Paste button pressed: the paste window that opened.
    QPointer<PasteWindow> PressPaste() {
        QTest::mouseClick(f_->program->GetMainWindow()->findChild<QPushButton*>("PasteBtn"),
                          Qt::LeftButton);
        return OpenPasteWindow();
    }

    QPointer<PasteWindow> Open(int records = 2) {
        Start(records);
        return PressPaste();
    }

    SimTable& AddTarget() {
        SimTable& table = f_->desktop.AddTable("Sheet");
        table.SetCursor(1, 1);
        // The user clicked into the table: the main window's tracker takes it for the target.
        f_->program->GetMainWindow()->TrackForeground();
        return table;
    }

    // What the main window says of the last run.
    QString Summary() const {
        return f_->program->GetMainWindow()->findChild<QLabel*>("RunSummary")->text();
    }

    template <typename T = QPushButton> static T* Control(QWidget* form, const char* name) {
        return form->findChild<T*>(name);
    }

    QStringList ReceivedKeys(const SimTable& table) const {
        QStringList keys;
        for (const std::string& key : table.ReceivedKeys()) {
            keys << QString::fromStdString(key);
        }
        return keys;
    }

    // Back in the main window: it is shown and the paste window is gone.
    void VerifyClosed() {
        FlushDeletes();
        QVERIFY(!OpenPasteWindow());
        QVERIFY(f_->program->GetMainWindow()->isVisible());
    }

    // The end of a run: back in the main window, which was raised without being activated.
    void VerifyHandedBack() {
        VerifyClosed();
        const auto mainId = static_cast<WindowId>(f_->program->GetMainWindow()->winId());
        const std::vector<SimCall> calls = f_->desktop.Calls();
        QVERIFY(calls.size() >= 2);
        QCOMPARE(calls[calls.size() - 2].kind, SimCall::Kind::SetTopmost);
        QCOMPARE(calls[calls.size() - 2].window, mainId);
        QCOMPARE(calls.back().kind, SimCall::Kind::ClearTopmost);
        QCOMPARE(calls.back().window, mainId);
    }

private slots:
    void init() { f_ = std::make_unique<ProgramFixture>(); }

    void cleanup() {
        delete OpenPasteWindow();
        f_.reset();
        FlushDeletes();
    }

    void Layout_data();
    void Layout();
    void WindowAndFocus();
    void CancelBeforeStart_data();
    void CancelBeforeStart();
    void PasteThisRecord();
    void CancelDuringPasteAll();
    void TargetTakesNothing();
    void NothingBeforeAnyForeignWindow();
    void RefusalBringsTheMainWindowBack_data();
    void RefusalBringsTheMainWindowBack();
};

void PasteWindowTest::Layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(72, 36, 4116, 264)
                            << "Then click either .........................";
    QTest::newRow("PasteBtn(0)") << "PasteBtn(0)"
                                 << "QPushButton" << QRect(72, 288, 2028, 300)
                                 << "Paste this Record";
    QTest::newRow("PasteBtn(1)") << "PasteBtn(1)"
                                 << "QPushButton" << QRect(2160, 288, 2028, 300)
                                 << "Paste all Records";
    QTest::newRow("CancelBtn") << "CancelBtn"
                               << "QPushButton" << QRect(4248, 36, 1092, 552) << "Cancel";
    QTest::newRow("Holdfocus, below the client area")
        << "Holdfocus"
        << "QWidget" << QRect(3312, 1188, 264, 156) << "";
    QTest::newRow("RunProgress, in a strip below the buttons")
        << "RunProgress"
        << "QProgressBar" << QRect(72, 648, 5268, 264) << "";
}

void PasteWindowTest::Layout() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);

    QPointer<PasteWindow> form = Open();
    QVERIFY(form);
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(className.toLatin1().constData()));
    QCOMPARE(control->geometry(), PxRect(twips.x(), twips.y(), twips.width(), twips.height()));
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isEnabled());
    }
}

void PasteWindowTest::WindowAndFocus() {
    Start();
    // Where the user left the paste window the last time.
    QPointer<PasteWindow> last = PressPaste();
    QVERIFY(last);
    last->move(Px(1500), Px(3000));
    QTest::mousePress(Control(last, "CancelBtn"), Qt::LeftButton);
    VerifyClosed();
    f_->desktop.ClearCalls();

    QPointer<PasteWindow> form = PressPaste();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QVERIFY(!f_->program->GetMainWindow()->isVisible());
    QCOMPARE(form->windowTitle(), QString("Select the first cell to paste to ..."));
    // The design's 612 twips, and the progress strip below.
    QCOMPARE(form->size(), QSize(Px(5400), Px(948)));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    for (const Qt::WindowType absent :
         {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint}) {
        QVERIFY(!(flags & absent));
    }
    QVERIFY(!form->isModal());
    QCOMPARE(form->pos(), QPoint(Px(1500), Px(3000)));

    // Shown, then placed above all other windows.
    const std::vector<SimCall> topmost = f_->desktop.CallsOf(SimCall::Kind::SetTopmost);
    QCOMPARE(topmost.size(), std::size_t{1});
    QCOMPARE(topmost.front().window, static_cast<WindowId>(form->winId()));

    QWidget* chain = Control<QWidget>(form, "Holdfocus");
    QCOMPARE(form->focusWidget(), chain);
    QStringList order;
    QWidget* next = chain;
    do {
        if (next->focusPolicy() & Qt::TabFocus) {
            order << next->objectName();
        }
        next = next->nextInFocusChain();
    } while (next != chain);
    QCOMPARE(order, (QStringList{"Holdfocus", "PasteBtn(0)", "PasteBtn(1)", "CancelBtn"}));
}

void PasteWindowTest::CancelBeforeStart_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("left button press") << "left";
    QTest::newRow("right button press") << "right";
    QTest::newRow("Space on the focused button") << "space";
    QTest::newRow("the window manager's close") << "close";
    QTest::newRow("Esc") << "esc";
}

void PasteWindowTest::CancelBeforeStart() {
    QFETCH(QString, how);
    QPointer<PasteWindow> form = Open();
    QVERIFY(form);
    form->move(Px(720), Px(1440));
    QPushButton* cancel = Control(form, "CancelBtn");
    if (how == "left") {
        QTest::mousePress(cancel, Qt::LeftButton);
    } else if (how == "right") {
        QTest::mousePress(cancel, Qt::RightButton);
    } else if (how == "space") {
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Space);
    } else if (how == "esc") {
        QTest::keyClick(form, Qt::Key_Escape);
    } else {
        form->close();
    }
    VerifyClosed();
    QVERIFY(f_->desktop.CallsOf(SimCall::Kind::Send).empty());
    // The next paste window opens where this one was left.
    QPointer<PasteWindow> next = PressPaste();
    QVERIFY(next);
    QCOMPARE(next->pos(), QPoint(Px(720), Px(1440)));
}

void PasteWindowTest::PasteThisRecord() {
    QPointer<PasteWindow> form = Open(3);
    QVERIFY(form);
    SimTable& table = AddTarget();
    f_->program->Store().SetCurrentRecord(1);
    bool disabledDuringRun = false;
    f_->desktop.SetKeyHook([&](platform::sim::SimWindow*, std::string_view) {
        disabledDuringRun = !Control(form, "PasteBtn(0)")->isEnabled() &&
                            !Control(form, "PasteBtn(1)")->isEnabled();
    });
    QTest::mouseClick(Control(form, "PasteBtn(0)"), Qt::LeftButton);

    QVERIFY(disabledDuringRun);
    QCOMPARE(ReceivedKeys(table), (QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}"}));
    QCOMPARE(table.Cell(1, 1), std::string("a1"));
    QCOMPARE(table.Cell(1, 2), std::string("b1"));
    QCOMPARE(f_->program->Store().CurrentRecord(), 1);
    QVERIFY(f_->dialogs.messages.empty());
    VerifyHandedBack();
    QCOMPARE(Summary(), QString("1 record pasted"));
}

void PasteWindowTest::CancelDuringPasteAll() {
    QPointer<PasteWindow> form = Open(5);
    QVERIFY(form);
    SimTable& table = AddTarget();
    int yields = 0;
    QStringList progress;
    WindowId focusAfterCancel = 0;
    f_->desktop.SetYieldHook([&] {
        QApplication::processEvents();
        if (auto* bar = form ? Control<QProgressBar>(form, "RunProgress") : nullptr) {
            const QString shown = bar->isVisible() ? bar->text() : QString();
            if (progress.isEmpty() || progress.back() != shown) {
                progress << shown;
            }
        }
        // The yield before the second record: the user presses Cancel.
        if (++yields == 2 && form) {
            // A click makes the paste window the active one, as a window manager does.
            f_->desktop.AddWindow(form->windowTitle().toStdString(),
                                  static_cast<WindowId>(form->winId()));
            QTest::mousePress(Control(form, "CancelBtn"), Qt::LeftButton);
            focusAfterCancel = f_->desktop.Foreground();
        }
    });
    QTest::mouseClick(Control(form, "PasteBtn(1)"), Qt::LeftButton);

    QCOMPARE(ReceivedKeys(table), (QStringList{"{TAB}+{TAB}", "^{v}", "{TAB}", "^{v}",
                                               "{DOWN}+{TAB}", "^{v}", "{TAB}", "^{v}"}));
    // The press gave the target the keyboard back at once.
    QCOMPARE(focusAfterCancel, table.Id());
    QVERIFY(f_->dialogs.messages.empty());
    // The window showed which record was being pasted; the main window says how far it came.
    QCOMPARE(progress, (QStringList{"Record 1 of 5", "Record 2 of 5"}));
    VerifyHandedBack();
    QCOMPARE(Summary(), QString("2 of 5 records pasted, then cancelled"));
}

// A target that takes no paste (a form that ignores Ctrl+V) is reported, never passed as done.
void PasteWindowTest::TargetTakesNothing() {
    QPointer<PasteWindow> form = Open(3);
    QVERIFY(form);
    SimTable& table = AddTarget();
    table.SetIgnoresPaste(true);
    QTest::mouseClick(Control(form, "PasteBtn(1)"), Qt::LeftButton);

    const QString summary = "0 records pasted, stopped at record 1, field 1: The target program "
                            "did not take the text to paste.";
    QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f_->dialogs.messages.front().icon, QMessageBox::Warning);
    QVERIFY2(f_->dialogs.messages.front().text.startsWith(summary + "\n\n"),
             qPrintable(f_->dialogs.messages.front().text));
    QCOMPARE(ReceivedKeys(table), (QStringList{"{TAB}+{TAB}", "^{v}"}));
    VerifyHandedBack();
    QCOMPARE(Summary(), summary);
}

void PasteWindowTest::NothingBeforeAnyForeignWindow() {
    QPointer<PasteWindow> form = Open();
    QVERIFY(form);
    QCOMPARE(f_->program->GetMainWindow()->TargetWindow(), WindowId{0});
    f_->desktop.ClearCalls();
    QTest::mouseClick(Control(form, "PasteBtn(1)"), Qt::LeftButton);
    QTest::mouseClick(Control(form, "PasteBtn(0)"), Qt::LeftButton);
    FlushDeletes();

    QVERIFY(form && form->isVisible());
    QVERIFY(Control(form, "PasteBtn(0)")->isEnabled());
    QVERIFY(Control(form, "PasteBtn(1)")->isEnabled());
    QVERIFY(f_->desktop.Calls().empty());
    QVERIFY(!f_->program->GetMainWindow()->isVisible());
    // Each click says what to do instead of doing nothing.
    QCOMPARE(f_->dialogs.messages.size(), std::size_t{2});
    QCOMPARE(f_->dialogs.messages.back().text, texts::ClickFirstTargetCellFirst());
}

void PasteWindowTest::RefusalBringsTheMainWindowBack_data() {
    // Current.tsk removed, or rewritten with another number of fields.
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("Current.tsk missing")
        << true << "Warning" << QMessageBox::NoIcon << "The file - %1 is Missing";
    QTest::newRow("task changed since it was loaded")
        << false << "Skrivo" << QMessageBox::Warning
        << "The active task has changed since it was loaded, so its fields no longer match the "
           "records. Nothing was pasted.";
}

void PasteWindowTest::RefusalBringsTheMainWindowBack() {
    QFETCH(bool, removed);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, text);
    QPointer<PasteWindow> form = Open();
    QVERIFY(form);
    AddTarget();
    const QString taskPath = QString::fromStdString(ActiveTaskPath(f_->program->Folders()));
    if (removed) {
        QVERIFY(QFile::remove(taskPath));
    } else {
        QFile task(taskPath);
        QVERIFY(task.open(QIODevice::WriteOnly | QIODevice::Truncate));
        task.write(QByteArray::fromStdString(ScrambleText("paste.tsk\r\n20\r\n1:1")));
    }
    QTest::mouseClick(Control(form, "PasteBtn(0)"), Qt::LeftButton);

    QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f_->dialogs.messages.front().title, title);
    QCOMPARE(f_->dialogs.messages.front().icon, icon);
    QCOMPARE(f_->dialogs.messages.front().text, text.contains("%1") ? text.arg(taskPath) : text);
    QVERIFY(f_->desktop.CallsOf(SimCall::Kind::Send).empty());
    VerifyHandedBack();
}

QTEST_MAIN(PasteWindowTest)
#include "PasteWindowTest.moc"
