#pragma once

// The task editor: the user writes a task, saves it under a name, opens a named task, and by
// closing the window makes the task on display the active one.

#include "store/DataFolders.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/WindowServices.h"

#include <QWidget>
#include <cstdint>
#include <string>

class QLineEdit;
class QMenuBar;
class QPlainTextEdit;

namespace skrivo {

class Dialogs;

class TaskEditor : public QWidget {
    Q_OBJECT

public:
    // Places the window and fills it from the active task file in `folders` (LoadTask). Making a
    // task the active one discards `store`, whose records have the shape of `task`, the task
    // loaded at start-up. `captionHeight` is the outer height of a window's title bar and
    // borders, in twips (MeasureCaptionHeight).
    TaskEditor(const DataFolders& folders, RecordStore& store, const ActiveTask& task,
               std::int32_t captionHeight, WindowServices services, QWidget* parent = nullptr);

    // Fills the editor from Current.tsk; copes with any bytes in it.
    void LoadTask();
    // Validates the task on display, shows the first problem and raises a too small maximum field
    // length to "100". True when the window may close.
    bool CheckTypedTask();

    void New();
    void Open();
    void Save();
    void SaveAs();
    // Ends the program without making the task on display the active one; asks first when the
    // task lines were changed since the editor was filled.
    void Quit();

    // No task is loaded (a first start, or an unusable Current.tsk): closing the editor with no
    // task lines then offers the task file `sampleTask` (none when empty) or the end of the
    // program instead of a refusal, since there is no main window to go back to.
    void OfferWayOut(std::string sampleTask) {
        noActiveTask_ = true;
        sampleTask_ = std::move(sampleTask);
    }

    // The named task file the content belongs to, or "Untitled".
    const std::string& TaskPath() const { return taskPath_; }
    // The task lines as the box holds them, lines separated by CR LF.
    std::string TaskLinesText() const;

signals:
    // The window closed on a valid task: Current.tsk holds it and the record store is gone. The
    // program now unloads the main window and starts over.
    void Unloaded();
    // Making a task the active one put the store's records aside as the kept store; the user may
    // want them back.
    void RecordsKept();
    // The window closed without a new active task, because none could be written, or none was
    // wanted, and the user chose to end the program.
    void QuitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenu(QMenuBar* menuBar);
    void PlaceOnScreen();
    void ShowTaskPathCaption();
    void SaveTask(bool alwaysAsk);
    bool RecordFits();
    // Writes Current.tsk from the content on display and discards the record store, keeping it
    // when it holds data.
    void WriteActiveTask();
    void Warn(const QString& text);
    // Copies `source` over Current.tsk and fills the editor from it; false (the user told) when
    // it could not be read or written.
    bool OpenTaskFile(const std::string& source);
    enum class WayOut { Stay, Quit, Sample };
    // Closing with no task lines while no task is loaded: what the user wants instead.
    WayOut AskWayOut();

    const DataFolders& folders_;
    RecordStore& store_;
    const ActiveTask& task_;
    std::int32_t captionHeight_;
    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    std::string taskPath_;
    // The task lines as LoadTask or New left them, to tell whether the user changed them.
    std::string linesAsLoaded_;
    bool noActiveTask_ = false;
    std::string sampleTask_;
    // Quit closes the window: nothing is checked or written.
    bool quitting_ = false;
    // The maximum field length ("T1") and the task lines ("T2").
    QLineEdit* fieldLengthBox_ = nullptr;
    QPlainTextEdit* taskLinesBox_ = nullptr;
};

} // namespace skrivo
