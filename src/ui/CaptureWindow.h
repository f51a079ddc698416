#pragma once

// The capture window: the user clicks the first cell to copy in the other program, types how many
// rows to copy into Reps and releases the mouse on Start. It stays above all windows while the
// run sends its keys to the other program; Cancel ends the run after the current row. Shown modal.

#include "runs/CaptureRun.h"
#include "store/RecordStore.h"
#include "ui/RunWindowContext.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace skrivo {

class Dialogs;
class MainWindow;

class CaptureWindow : public QDialog, private CaptureView {
    Q_OBJECT

public:
    // Placed where the context's places say, showing their RecordsToCopy (0 shows as 1); both are
    // remembered there when the window closes. The main window has hidden itself and comes back
    // when this window closes. The run copies from the main window's target into `store` by the
    // context's active task file.
    CaptureWindow(RecordStore& store, RunWindowContext context);
    ~CaptureWindow() override;

    const CaptureRun& Run() const { return run_; }
    // The passes of the copy wait; tests shorten it.
    void SetCopyWaitPasses(int passes) { run_.SetCopyWaitPasses(passes); }

    // Esc or the window manager's close: Cancel.
    void reject() override;

signals:
    // Current.tsk was missing at the start of a run and the user has been told: the program ends.
    void ProgramEndRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void HoldfocusGotFocus();
    void StartRun();
    void CancelPressed();
    // Hides this window and brings the main window back as it was.
    void BackToMainWindow();
    // Remembers the place and the count, and closes the window.
    void Unload();

    // CaptureView
    void ShowRecord(std::int32_t record) override;
    void MarkFieldFilled(std::int32_t field) override;
    void MarkFieldEmpty(std::int32_t field) override;
    void ShowProgress(const RunProgress& progress) override;
    void HideControlWindow() override;
    WindowId ShowMainWindow() override;

    RunWindowPlaces& places_;
    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    MainWindow& mainWindow_;
    CaptureRun run_;

    QWidget* holdfocus_ = nullptr;
    QLineEdit* reps_ = nullptr;
    QPushButton* startBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace skrivo
