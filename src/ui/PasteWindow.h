#pragma once

// The paste window: a small always-on-top window from which the user, after clicking the first
// target cell in another program, pastes the record shown or all records. It hides the main
// window's place while open and hands back to it when it closes.

#include "runs/PasteRun.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/RunWindowContext.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QProgressBar;
class QPushButton;

namespace skrivo {

class Dialogs;
class MainWindow;

class PasteWindow : public QWidget, private PasteRunView {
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

signals:
    // The window is going away; the main window has been shown.
    void Unloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CancelPressed();

    // PasteRunView
    void DisablePasteButtons() override;
    void ShowMessage(const std::string& title, const std::string& text, bool warningIcon) override;
    void ShowProgress(const RunProgress& progress) override;
    void ShowSummary(const std::string& summary) override;
    WindowId ShowMainWindow() override;
    void Unload() override;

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
