#pragma once

// The program's start-up sequence (Main) and the windows it owns between runs of it: the main
// window, and the task editor while it is open. Main runs again each time the task editor closes.

#include "app/SingleInstance.h"
#include "exchange/Desktop.h"
#include "store/DataFolders.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/RecordsTransfer.h"
#include "ui/RunWindowContext.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

namespace skrivo {

class Dialogs;
class MainWindow;
class TaskEditor;

class Program : public QObject {
    Q_OBJECT

public:
    // `instanceFolder` holds the single-instance socket (empty: the user's runtime folder);
    // tests give each program their own.
    Program(exchange::Desktop& platform, Dialogs& dialogs, QString instanceFolder = {});
    ~Program() override;

    // The start-up sequence, run at the start and again each time the task editor closes. False
    // when this copy must end without doing anything else: another copy runs and has been brought
    // up, or the data folder takes no files or the store's lock cannot be used, and the user has
    // been told so.
    bool Main();
    // A box shown once, when the first start-up is through: what the session lets the program
    // reach, where that is not everything.
    void SetSessionNotice(QString text) { sessionNotice_ = std::move(text); }
    // What the program ends with when Main returned false.
    int ExitCode() const { return exitCode_; }

    MainWindow* GetMainWindow() const;
    TaskEditor* GetTaskEditor() const;

    // What Main resolved, loaded and made, for the windows it hands them to.
    const DataFolders& Folders() const { return folders_; }
    RecordStore& Store() { return store_; }
    const ActiveTask& Task() const { return task_; }

signals:
    // The main window was closed for good: the program ends.
    void EndRequested();

private:
    // The steps of Main. Resolves the folders, starts the kept log, takes the store's lock and
    // readies the data folder; false when this copy must end.
    bool PrepareDataFolder(bool firstStart);
    // A new main window, hidden, wired to the program and to the windows it opens.
    void BuildMainWindow();
    // The main window's Start and Paste open the capture and paste windows.
    void ConnectRunWindows();
    // Loads Current.tsk and shows the main window on it, or opens the task editor when it cannot
    // be used; keeps the records of the last run aside first.
    void OpenActiveTask(bool firstStart);
    // Takes the store's lock, or brings up the copy of the program that holds it. False when
    // this copy must end.
    bool ClaimStore();
    void ReportUnusableDataFolder(int error, bool noHomeFolder);
    // The store's lock file cannot be used: says which, why and how to mend it; the copy ends.
    void ReportUnusableLock();
    // Ends the start with `text` (which names the folder and why) in a box and on the terminal.
    void EndForDataFolder(const QString& text);
    void ShowTaskEditor();
    // The first sample task to start from, in TasksDir or beside the program; empty when none.
    std::string SampleTaskAtHand() const;
    // What a capture or paste window opens with: the main window on display, the places and the
    // active task file.
    RunWindowContext CurrentRunWindowContext();
    // Asks whether to restore the records a reset has kept, and restores them on Yes.
    void OfferKeptRecords();
    void RestartAfterTaskEditor();
    void MainWindowClosed();
    bool BringUpVisibleWindow();
    std::vector<WindowId> OwnWindows() const;
    // Where the user left the windows, kept in the data folder across starts.
    void LoadWindowPlaces();
    void SaveWindowPlaces();
    QString PlacesPath() const;

    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    SingleInstance instance_;
    QPointer<MainWindow> mainWindow_;
    QPointer<TaskEditor> taskEditor_;
    DataFolders folders_;
    RecordStore store_;
    ActiveTask task_;
    RunWindowPlaces places_;
    RecordsTransfer transfer_{dialogs_};
    // Where the main window was last hidden or closed; centred on the screen until then.
    std::optional<QPoint> mainPlace_;
    // The outer height of a window's title bar and borders, in twips, which the task editor needs
    // to centre itself; measured at each start of the main window.
    std::int32_t captionHeight_ = 0;
    // The old main window's target window, carried over to the new one a restart makes.
    WindowId lastTarget_ = 0;
    // A reset or the task editor put the store's records aside, and the user has not yet taken
    // them back or declined them.
    bool recordsKept_ = false;
    // The main window is being closed to start over after the task editor, not by the user.
    bool restartUnderWay_ = false;
    bool inMain_ = false;
    // The store's lock is held since the first start; restarts do not take it again.
    bool started_ = false;
    QString sessionNotice_;
    int exitCode_ = 0;
};

} // namespace skrivo
