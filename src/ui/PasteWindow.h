#pragma once

// The paste window: a small always-on-top window from which the user, after clicking the first
// target cell in another program, pastes the record shown or all records. It hides the main
// window's place while open and hands back to it when it closes.

#include "runs/PasteRun.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/RunWindowContext.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QProgressBar;
class QPushButton;

namespace skrivo {

class Dialogs;
class MainWindow;

class PasteWindow : public QDialog, private RunView {
    Q_OBJECT

public:
    // Loads the window where the context's places say, and remembers its place there when it is
    // unloaded. It deletes itself when it is unloaded. The runs paste records of `store` into the
    // main window's target, by `task` and the context's active task file (see PasteRun).
    PasteWindow(const RecordStore& store, const ActiveTask& task, RunWindowContext context);

    // What the main window's Paste button asks for: the window loaded, shown (not modal) and
    // placed above all other windows.
    static PasteWindow* Open(const RecordStore& store, const ActiveTask& task,
                             RunWindowContext context);

    const PasteRun& Run() const { return run_; }

    // Esc or the window manager's close: Cancel.
    void reject() override;

signals:
    // The window is going away; the main window has been shown.
    void Unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartRun(PasteMode mode);
    void CancelPressed();
    // The main window shown and raised above the others without taking the keyboard from the
    // target, as at the end of a run, and this window unloaded.
    void BackToMainWindow();
    // Remembers the place and closes the window; it goes away once the run has returned.
    void Unload();

    // RunView
    void ShowProgress(const RunProgress& progress) override;
    WindowId ShowMainWindow() override;

    RunWindowPlaces& places_;
    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    QPointer<MainWindow> mainWindow_;
    PasteRun run_;
    bool unloaded_ = false;

    QWidget* holdfocus_ = nullptr;
    std::array<QPushButton*, 2> pasteBtn_{};
    QPushButton* cancelBtn_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace skrivo
