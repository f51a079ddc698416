#include "ui/CaptureWindow.h"

#include "exchange/ExchangeLog.h"
#include "tasks/NumberText.h"
#include "ui/CaptureWindowLayout.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/OwnWindows.h"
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

namespace layout = capturelayout;

constexpr const char* Label2Text = "Select the first cell to copy from..";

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
      places_(context.places), platform_(context.services.platform),
      dialogs_(context.services.dialogs), mainWindow_(context.mainWindow),
      run_(store, std::move(context.taskPath), platform_, *this) {
    setObjectName(QStringLiteral("SpreadForm"));
    setWindowTitle(texts::CaptureWindowCaption());
    setModal(true);
    BuildLayout();
    new KeepAbove(*this, platform_.windows);

    move(RunWindowPosition(places_, size()));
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
    const int label2Room = Px(layout::CancelBtn.left - layout::Label2.left);
    for (int halfPoints = layout::FontHalfPoints; halfPoints >= layout::SmallestHalfPoints;
         --halfPoints) {
        font.setPointSizeF(halfPoints / 2.0);
        if (QFontMetrics(font).horizontalAdvance(QString::fromLatin1(Label2Text)) <= label2Room) {
            break;
        }
    }
    setFont(font);
    setFixedSize(Px(layout::ClientWidth), Px(layout::ClientHeight));

    holdfocus_ = new QWidget(this);
    holdfocus_->setObjectName(QStringLiteral("Holdfocus"));
    holdfocus_->setGeometry(ToPixels(layout::Holdfocus));
    holdfocus_->setFocusPolicy(Qt::StrongFocus);
    holdfocus_->installEventFilter(this);

    reps_ = new RepsBox(this);
    reps_->setObjectName(QStringLiteral("Reps"));
    reps_->setGeometry(ToPixels(layout::Reps));
    reps_->setContextMenuPolicy(Qt::NoContextMenu);
    reps_->setAcceptDrops(false);

    auto* label2 = new QLabel(QString::fromLatin1(Label2Text), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(ToPixels(layout::Label2));

    auto* label1 = new QLabel(QStringLiteral("Then click \"Start\"..."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(ToPixels(layout::Label1));

    startBtn_ = new QPushButton(QStringLiteral("Start"), this);
    startBtn_->setObjectName(QStringLiteral("StartBtn"));
    startBtn_->setGeometry(ToPixels(layout::StartBtn));

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(ToPixels(layout::CancelBtn));

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RunProgress"));
    progress_->setGeometry(ToPixels(layout::Progress));
    progress_->setFocusPolicy(Qt::NoFocus);
    // Shown once a run begins.
    progress_->hide();

    // Start acts on a mouse release alone, of any button; Cancel on a press of any button (see
    // eventFilter) or Space. Enter in the dialog presses neither.
    for (QPushButton* button : {startBtn_, cancelBtn_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
    }
    connect(cancelBtn_, &QPushButton::clicked, this, &CaptureWindow::CancelPressed);

    setTabOrder(holdfocus_, reps_);
    setTabOrder(reps_, startBtn_);
    setTabOrder(startBtn_, cancelBtn_);
    // The window opens with the focus on Holdfocus, which hands it on to Reps.
    holdfocus_->setFocus();
}

bool CaptureWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == holdfocus_ && event->type() == QEvent::FocusIn) {
        HoldfocusGotFocus();
    } else if (watched == startBtn_ && event->type() == QEvent::MouseButtonRelease) {
        if (startBtn_->isEnabled()) {
            StartRun();
        }
    } else if (watched == cancelBtn_ && event->type() == QEvent::MouseButtonPress) {
        // On the press: a cancel heard before the window manager acts on the click, which may
        // take the keyboard from the other program while keys are on their way there.
        CancelPressed();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CaptureWindow::reject() {
    CancelPressed();
}

void CaptureWindow::HoldfocusGotFocus() {
    // Above all windows, also while the other program is in the foreground.
    exchange::LogIfFailed("the capture window above the others",
                          platform_.windows.SetTopmost(ShownOwnWindowId(platform_, *this)));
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
    run_.SetStartsOnAddedRecord(mainWindow_.RecordAddedForCapture());
    const RunOutcome outcome = [&] {
        NoFocusWhileRunning noFocus(*this);
        return run_.Start(target, reps_->text().toStdString());
    }();

    switch (outcome.kind) {
    case RunOutcome::Kind::AlreadyRunning:
        return;
    case RunOutcome::Kind::NoTarget:
    case RunOutcome::Kind::CountRefused:
        startBtn_->setEnabled(true);
        reps_->setFocus();
        return;
    case RunOutcome::Kind::TaskMissing:
        dialogs_.Message(this, QMessageBox::NoIcon, texts::WarningTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        hide();
        emit ProgramEndRequested();
        Unload();
        return;
    case RunOutcome::Kind::Refused:
        dialogs_.Message(this, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        BackToMainWindow();
        return;
    case RunOutcome::Kind::Stopped:
        mainWindow_.ShowRunSummary(outcome.summary);
        // The main window is back; the box over it says where the records end.
        dialogs_.Message(&mainWindow_, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        Unload();
        return;
    case RunOutcome::Kind::Finished:
        mainWindow_.ShowRunSummary(outcome.summary);
        Unload();
        return;
    }
}

void CaptureWindow::CancelPressed() {
    if (run_.Cancel()) {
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
    return ShownOwnWindowId(platform_, mainWindow_);
}

} // namespace skrivo
