#include "ui/PasteWindow.h"

#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/RunWindowFocus.h"
#include "ui/RunWindowStacking.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace skrivo {

namespace {

// The window's design in twips: left, top, width, height within the client area.
namespace layout {
constexpr int ClientWidth = 5400;
// The design's 612, and a strip below for the run's progress.
constexpr int ClientHeight = 948;
constexpr int Label1[] = {72, 36, 4116, 264};
constexpr int PasteBtn0[] = {72, 288, 2028, 300};
constexpr int PasteBtn1[] = {2160, 288, 2028, 300};
constexpr int CancelBtn[] = {4248, 36, 1092, 552};
constexpr int Progress[] = {72, 648, 5268, 264};
// Below the client area's bottom edge: it holds the focus where the user never sees it.
constexpr int Holdfocus[] = {3312, 1188, 264, 156};

QRect ToPixels(const int (&twips)[4]) {
    return PxRect(twips[0], twips[1], twips[2], twips[3]);
}
} // namespace layout

} // namespace

PasteWindow::PasteWindow(const RecordStore& store, const ActiveTask& task, RunWindowContext context)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      places_(context.places), platform_(context.services.platform),
      dialogs_(context.services.dialogs), mainWindow_(&context.mainWindow),
      run_(store, task, std::move(context.taskPath), platform_, *this) {
    setObjectName("PasteForm");
    setWindowTitle(texts::PasteWindowCaption());
    setFixedSize(Px(layout::ClientWidth), Px(layout::ClientHeight));

    holdfocus_ = new QWidget(this);
    holdfocus_->setObjectName("Holdfocus");
    holdfocus_->setGeometry(layout::ToPixels(layout::Holdfocus));
    holdfocus_->setFocusPolicy(Qt::StrongFocus);

    auto* label1 = new QLabel(QStringLiteral("Then click either ........................."), this);
    label1->setObjectName("Label1");
    label1->setGeometry(layout::ToPixels(layout::Label1));
    label1->setTextFormat(Qt::PlainText);

    const QString captions[] = {QStringLiteral("Paste this Record"),
                                QStringLiteral("Paste all Records")};
    const QRect buttonPlaces[] = {layout::ToPixels(layout::PasteBtn0),
                                  layout::ToPixels(layout::PasteBtn1)};
    for (int index = 0; index < 2; ++index) {
        auto* button = new QPushButton(captions[index], this);
        button->setObjectName(QStringLiteral("PasteBtn(%1)").arg(index));
        button->setGeometry(buttonPlaces[index]);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] {
            const WindowId target = mainWindow_ ? mainWindow_->TargetWindow() : 0;
            if (target == 0) {
                dialogs_.Message(this, QMessageBox::Information, texts::ProgramTitle(),
                                 texts::ClickFirstTargetCellFirst(), QMessageBox::Ok);
                return;
            }
            NoFocusWhileRunning noFocus(*this);
            run_.Paste(static_cast<PasteMode>(index), target);
        });
        pasteBtn_[index] = button;
    }

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName("CancelBtn");
    cancelBtn_->setGeometry(layout::ToPixels(layout::CancelBtn));
    cancelBtn_->setAutoDefault(false);
    cancelBtn_->installEventFilter(this);
    // The mouse acts on the press (filtered above); the keyboard's Space still clicks.
    connect(cancelBtn_, &QPushButton::clicked, this, &PasteWindow::CancelPressed);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("RunProgress");
    progress_->setGeometry(layout::ToPixels(layout::Progress));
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
    (void)form->platform_.windows.SetTopmost(static_cast<WindowId>(form->winId()));
    return form;
}

bool PasteWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cancelBtn_ && event->type() == QEvent::MouseButtonPress) {
        CancelPressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PasteWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        CancelPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PasteWindow::closeEvent(QCloseEvent* event) {
    // The window has no close button, but a window manager can still ask; treat it as Cancel,
    // so that the main window never stays hidden behind a window that is gone.
    if (!unloaded_) {
        event->ignore();
        CancelPressed();
        return;
    }
    QWidget::closeEvent(event);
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

void PasteWindow::DisablePasteButtons() {
    for (QPushButton* button : pasteBtn_) {
        button->setEnabled(false);
    }
}

void PasteWindow::ShowMessage(const std::string& title, const std::string& text, bool warningIcon) {
    dialogs_.Message(this, warningIcon ? QMessageBox::Warning : QMessageBox::NoIcon,
                     QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
}

void PasteWindow::ShowProgress(const RunProgress& progress) {
    progress_->setRange(0, static_cast<int>(progress.total));
    progress_->setValue(static_cast<int>(progress.record - 1));
    progress_->setFormat(QString::fromStdString(ProgressText(progress)));
    progress_->show();
}

void PasteWindow::ShowSummary(const std::string& summary) {
    if (mainWindow_) {
        mainWindow_->ShowRunSummary(summary);
    }
}

WindowId PasteWindow::ShowMainWindow() {
    if (!mainWindow_) {
        return 0;
    }
    mainWindow_->show();
    return static_cast<WindowId>(mainWindow_->winId());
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
