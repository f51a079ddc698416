#include "ui/CaptureWindow.h"

#include "exchange/Timeouts.h"
#include "tasks/NumberText.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/RunWindowFocus.h"
#include "ui/RunWindowStacking.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace skrivo {

namespace {

// The window's design in twips: the client area, then each control's left, top, width, height.
constexpr int ClientWidth = 5388;
// The design's 744, and a strip below for the run's progress.
constexpr int ClientHeight = 1080;
constexpr QRect RepsPlace(72, 36, 1272, 288);
constexpr QRect Label2Place(1440, 144, 3036, 228);
constexpr QRect Label1Place(36, 432, 1668, 264);
constexpr QRect StartBtnPlace(1728, 396, 2280, 300);
constexpr QRect CancelBtnPlace(4104, 36, 1236, 660);
constexpr QRect ProgressPlace(72, 780, 5268, 264);
// Below the client area's bottom edge: never seen, yet able to take the focus.
constexpr QRect HoldfocusPlace(1908, 1272, 192, 192);
// The design's 8-point sans serif; Linux sans fonts run wider, so the size steps down until the
// longest caption fits.
// Sizes in half points.
constexpr int FontHalfPoints = 16;
constexpr int SmallestHalfPoints = 12;
constexpr const char* Label2Text = "Select the first cell to copy from..";

QRect ToPixels(const QRect& twips) {
    return PxRect(twips.x(), twips.y(), twips.width(), twips.height());
}

// Reps takes from the keyboard only the digits and Backspace; a mouse release selects its whole
// text, so that typing replaces the count shown.
class RepsBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Esc belongs to the window: it is Cancel.
        if (event->key() == Qt::Key_Escape) {
            event->ignore();
            return;
        }
        if (Dropped(*event)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        selectAll();
    }

private:
    // A key that types a character other than a digit or Backspace. Control characters count as
    // typed (Ctrl+V is one), so a paste from the keyboard cannot bring letters in; keys that type
    // nothing (arrows, Delete, Home) keep working.
    static bool Dropped(const QKeyEvent& event) {
        if (event.key() == Qt::Key_Backspace) {
            return false;
        }
        if (event.matches(QKeySequence::Paste)) {
            return true;
        }
        const QString text = event.text();
        if (text.isEmpty()) {
            return false;
        }
        return !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'));
    }
};

} // namespace

CaptureWindow::CaptureWindow(RecordStore& store, RunWindowContext context)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      store_(store), taskPath_(std::move(context.taskPath)), places_(context.places),
      platform_(context.services.platform), dialogs_(context.services.dialogs),
      mainWindow_(context.mainWindow), copyWaitPasses_(timeouts::CopyWaitPasses) {
    setObjectName(QStringLiteral("SpreadForm"));
    setWindowTitle(texts::CaptureWindowCaption());
    setModal(true);
    BuildLayout();
    new KeepAbove(*this, platform_.windows);

    move(RunWindowPosition(places_, size()));
    runState_ = RunState::Idle;
    if (places_.RecordsToCopy == 0) {
        places_.RecordsToCopy = 1;
    }
    reps_->setText(QString::number(places_.RecordsToCopy));
}

CaptureWindow::~CaptureWindow() = default;

void CaptureWindow::BuildLayout() {
    QFont font = this->font();
    font.setStyleHint(QFont::SansSerif);
    // Label2 reaches under CancelBtn: its caption must end before the button does.
    const int label2Room = Px(CancelBtnPlace.x() - Label2Place.x());
    for (int halfPoints = FontHalfPoints; halfPoints >= SmallestHalfPoints; --halfPoints) {
        font.setPointSizeF(halfPoints / 2.0);
        if (QFontMetrics(font).horizontalAdvance(QString::fromLatin1(Label2Text)) <= label2Room) {
            break;
        }
    }
    setFont(font);
    setFixedSize(Px(ClientWidth), Px(ClientHeight));

    holdfocus_ = new QWidget(this);
    holdfocus_->setObjectName(QStringLiteral("Holdfocus"));
    holdfocus_->setGeometry(ToPixels(HoldfocusPlace));
    holdfocus_->setFocusPolicy(Qt::StrongFocus);
    holdfocus_->installEventFilter(this);

    reps_ = new RepsBox(this);
    reps_->setObjectName(QStringLiteral("Reps"));
    reps_->setGeometry(ToPixels(RepsPlace));
    reps_->setContextMenuPolicy(Qt::NoContextMenu);
    reps_->setAcceptDrops(false);

    auto* label2 = new QLabel(QString::fromLatin1(Label2Text), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(ToPixels(Label2Place));

    auto* label1 = new QLabel(QStringLiteral("Then click \"Start\"..."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(ToPixels(Label1Place));

    startBtn_ = new QPushButton(QStringLiteral("Start"), this);
    startBtn_->setObjectName(QStringLiteral("StartBtn"));
    startBtn_->setGeometry(ToPixels(StartBtnPlace));

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(ToPixels(CancelBtnPlace));

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RunProgress"));
    progress_->setGeometry(ToPixels(ProgressPlace));
    progress_->setFocusPolicy(Qt::NoFocus);
    // Shown once a run begins.
    progress_->hide();

    // The buttons act on a mouse release alone, of any button; Enter in the dialog presses none.
    for (QPushButton* button : {startBtn_, cancelBtn_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
    }

    setTabOrder(holdfocus_, reps_);
    setTabOrder(reps_, startBtn_);
    setTabOrder(startBtn_, cancelBtn_);
    // The window opens with the focus on Holdfocus, which hands it on to Reps.
    holdfocus_->setFocus();
}

bool CaptureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == holdfocus_ && event->type() == QEvent::FocusIn) {
        HoldfocusGotFocus();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == startBtn_ && startBtn_->isEnabled()) {
            StartRun();
        } else if (watched == cancelBtn_) {
            CancelPressed();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CaptureWindow::keyPressEvent(QKeyEvent* event) {
    // Esc is Cancel, before a run as during one.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        CancelPressed();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CaptureWindow::reject() {
    CancelPressed();
}

void CaptureWindow::HoldfocusGotFocus() {
    // Above all windows, also while the other program is in the foreground.
    (void)platform_.windows.SetTopmost(static_cast<WindowId>(winId()));
    reps_->setSelection(0, static_cast<int>(reps_->text().size()));
    reps_->setFocus();
}

void CaptureWindow::StartRun() {
    const WindowId target = mainWindow_.TargetWindow();
    if (target == 0) {
        dialogs_.Message(this, QMessageBox::Information, texts::ProgramTitle(),
                         texts::ClickFirstCellFirst(), QMessageBox::Ok);
        reps_->setFocus();
        return;
    }
    startBtn_->setEnabled(false);
    CaptureRun run(store_, taskPath_, platform_, *this);
    run.SetCopyWaitPasses(copyWaitPasses_);
    run.SetStartsOnAddedRecord(mainWindow_.RecordAddedForCapture());
    const CaptureOutcome outcome = [&] {
        NoFocusWhileRunning noFocus(*this);
        return run.Start(target, reps_->text().toStdString());
    }();

    switch (outcome.kind) {
    case CaptureOutcome::Kind::NoTarget:
    case CaptureOutcome::Kind::CountRefused:
        startBtn_->setEnabled(true);
        reps_->setFocus();
        return;
    case CaptureOutcome::Kind::TaskMissing:
        dialogs_.Message(this, QMessageBox::NoIcon, texts::WarningTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        hide();
        emit ProgramEndRequested();
        Unload();
        return;
    case CaptureOutcome::Kind::TaskUnusable:
        dialogs_.Message(this, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        BackToMainWindow();
        return;
    case CaptureOutcome::Kind::Stopped:
        mainWindow_.ShowRunSummary(outcome.summary);
        // The main window is back; the box over it says where the records end.
        dialogs_.Message(&mainWindow_, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        Unload();
        return;
    case CaptureOutcome::Kind::Finished:
        mainWindow_.ShowRunSummary(outcome.summary);
        Unload();
        return;
    }
}

void CaptureWindow::CancelPressed() {
    if (runState_ != RunState::Idle) {
        runState_ = RunState::CancelRequested;
        return;
    }
    BackToMainWindow();
}

void CaptureWindow::BackToMainWindow() {
    hide();
    // Nothing was copied: no blank record stays behind.
    mainWindow_.DropRecordAddedForCapture();
    mainWindow_.show();
    Unload();
}

void CaptureWindow::Unload() {
    RememberRunWindowPlace(places_, *this);
    places_.RecordsToCopy = ReadWholeNumber(reps_->text().toStdString());
    done(QDialog::Accepted);
}

void CaptureWindow::ShowRecord(std::int32_t record) {
    mainWindow_.ShowRecord(record);
}

void CaptureWindow::MarkFieldFilled(std::int32_t field) {
    mainWindow_.MarkFieldFilled(field);
}

void CaptureWindow::MarkFieldEmpty(std::int32_t field) {
    mainWindow_.MarkFieldEmpty(field);
}

void CaptureWindow::ShowProgress(const RunProgress& progress) {
    progress_->setRange(0, static_cast<int>(progress.total));
    progress_->setValue(static_cast<int>(progress.record - 1));
    progress_->setFormat(QString::fromStdString(ProgressText(progress)));
    progress_->show();
}

void CaptureWindow::HideControlWindow() {
    hide();
}

WindowId CaptureWindow::ShowMainWindow() {
    mainWindow_.show();
    mainWindow_.repaint();
    return static_cast<WindowId>(mainWindow_.winId());
}

} // namespace skrivo
