#include "ui/PasteWindow.h"

#include "exchange/ExchangeLog.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/OwnWindows.h"
#include "ui/PasteWindowLayout.h"
#include "ui/RunWindowFocus.h"
#include "ui/RunWindowStacking.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace skrivo {

namespace {

namespace layout = pastelayout;

} // namespace

PasteWindow::PasteWindow(const RecordStore& store, const ActiveTask& task, RunWindowContext context)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      places_(context.places), platform_(context.services.platform),
      dialogs_(context.services.dialogs), mainWindow_(&context.mainWindow),
      run_(store, task, std::move(context.taskPath), platform_, *this) {
    setObjectName("PasteForm");
    setWindowTitle(texts::PasteWindowCaption());
    setFixedSize(Px(layout::ClientWidth), Px(layout::ClientHeight));

    holdfocus_ = new QWidget(this);
    holdfocus_->setObjectName("Holdfocus");
    holdfocus_->setGeometry(ToPixels(layout::Holdfocus));
    holdfocus_->setFocusPolicy(Qt::StrongFocus);

    auto* label1 = new QLabel(QStringLiteral("Then click either ........................."), this);
    label1->setObjectName("Label1");
    label1->setGeometry(ToPixels(layout::Label1));
    label1->setTextFormat(Qt::PlainText);

    const QString captions[] = {QStringLiteral("Paste this Record"),
                                QStringLiteral("Paste all Records")};
    const QRect buttonPlaces[] = {ToPixels(layout::PasteBtn0), ToPixels(layout::PasteBtn1)};
    for (int index = 0; index < 2; ++index) {
        auto* button = new QPushButton(captions[index], this);
        button->setObjectName(QStringLiteral("PasteBtn(%1)").arg(index));
        button->setGeometry(buttonPlaces[index]);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, index] { StartRun(static_cast<PasteMode>(index)); });
        pasteBtn_[index] = button;
    }

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName("CancelBtn");
    cancelBtn_->setGeometry(ToPixels(layout::CancelBtn));
    cancelBtn_->setAutoDefault(false);
    cancelBtn_->installEventFilter(this);
    // The mouse acts on the press (see eventFilter); the keyboard's Space still clicks.
    connect(cancelBtn_, &QPushButton::clicked, this, &PasteWindow::CancelPressed);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("RunProgress");
    progress_->setGeometry(ToPixels(layout::Progress));
    progress_->setFocusPolicy(Qt::NoFocus);
    // Shown once a run begins.
    progress_->hide();

    setTabOrder(holdfocus_, pasteBtn_[0]);
    setTabOrder(pasteBtn_[0], pasteBtn_[1]);
    setTabOrder(pasteBtn_[1], cancelBtn_);
    holdfocus_->setFocus();

    new KeepAbove(*this, platform_.windows);
    move(RunWindowPosition(places_, size()));
}

PasteWindow* PasteWindow::Open(const RecordStore& store, const ActiveTask& task,
                               RunWindowContext context) {
    auto* form = new PasteWindow(store, task, std::move(context));
    form->show();
    exchange::LogIfFailed("the paste window above the others",
                          form->platform_.windows.SetTopmost(ShownOwnWindowId(form->platform_, *form)));
    return form;
}

bool PasteWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cancelBtn_ && event->type() == QEvent::MouseButtonPress) {
        // On the press: a cancel heard before the window manager acts on the click, which may
        // take the keyboard from the other program while keys are on their way there.
        CancelPressed();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PasteWindow::reject() {
    CancelPressed();
}

void PasteWindow::StartRun(PasteMode mode) {
    const WindowId target = mainWindow_ ? mainWindow_->TargetWindow() : 0;
    if (target == 0) {
        dialogs_.Message(this, QMessageBox::Information, texts::ProgramTitle(),
                         texts::ClickFirstTargetCellFirst(), QMessageBox::Ok);
        return;
    }
    for (QPushButton* button : pasteBtn_) {
        button->setEnabled(false);
    }
    const RunOutcome outcome = [&] {
        NoFocusWhileRunning noFocus(*this);
        return run_.Paste(mode, target);
    }();

    switch (outcome.kind) {
    case RunOutcome::Kind::AlreadyRunning:
        return;
    case RunOutcome::Kind::NoTarget:
    case RunOutcome::Kind::CountRefused:
        for (QPushButton* button : pasteBtn_) {
            button->setEnabled(true);
        }
        return;
    case RunOutcome::Kind::TaskMissing:
        dialogs_.Message(this, QMessageBox::NoIcon, texts::WarningTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        BackToMainWindow();
        return;
    case RunOutcome::Kind::Refused:
        dialogs_.Message(this, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        BackToMainWindow();
        return;
    case RunOutcome::Kind::Stopped:
        if (mainWindow_) {
            mainWindow_->ShowRunSummary(outcome.summary);
        }
        dialogs_.Message(this, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(outcome.message), QMessageBox::Ok);
        Unload();
        return;
    case RunOutcome::Kind::Finished:
        if (mainWindow_) {
            mainWindow_->ShowRunSummary(outcome.summary);
        }
        Unload();
        return;
    }
}

void PasteWindow::CancelPressed() {
    if (unloaded_) {
        return;
    }
    holdfocus_->setFocus();
    if (run_.Cancel()) {
        return;
    }
    ShowMainWindow();
    Unload();
}

void PasteWindow::BackToMainWindow() {
    const WindowId mainWindow = ShowMainWindow();
    platform_.system.Yield();
    ReturnToMainWindow(platform_, mainWindow, false);
    Unload();
}

void PasteWindow::ShowProgress(const RunProgress& progress) {
    progress_->setRange(0, static_cast<int>(progress.total));
    progress_->setValue(static_cast<int>(progress.record - 1));
    progress_->setFormat(QString::fromStdString(ProgressText(progress)));
    progress_->show();
}

WindowId PasteWindow::ShowMainWindow() {
    if (!mainWindow_) {
        return 0;
    }
    mainWindow_->show();
    return ShownOwnWindowId(platform_, *mainWindow_);
}

void PasteWindow::Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    RememberRunWindowPlace(places_, *this);
    hide();
    emit Unloaded();
    // Deleted once the click or press that got here has returned.
    deleteLater();
}

} // namespace skrivo
