#pragma once

// The main window: one record of the store as a grid of up to 88 field cells, record and page
// navigation, the quick-help box and data viewer, and the buttons that hand over to the capture
// run, the paste run and the task editor.

#include "exchange/Desktop.h"
#include "runs/RunTarget.h"
#include "store/DataFolders.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/WindowServices.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTimer;

namespace skrivo {

class FieldEditor;

// The main window's caption.
inline constexpr const char* AppTitle = " Skrivo v1.01";

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The program's own windows other than this one and its field editor (task editor, capture
    // and paste windows while they exist), so that the foreground tracker never takes one of them
    // for the target.
    using OwnWindowsQuery = std::function<std::vector<WindowId>()>;

    // Shows records of `store` in the shape of `task`; the Help link opens the help page in the
    // program folder of `folders`. A store failure is refused with a box of `services`.
    MainWindow(RecordStore& store, const ActiveTask& task, const DataFolders& folders,
               WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    void SetOwnWindows(OwnWindowsQuery query);

    // ShoFileName := the task's file title.
    void ShowTaskTitle();
    // Fits the grid and the window's width to FieldCount. Sets the layout from the design each
    // time, so calling it again never narrows twice.
    void FitGrid();
    // Cell height and the pointer's offset for the screen's resolution.
    void AdjustToScreen();
    // Places the window in the middle of the screen, by its current (fitted) size.
    void CenterOnScreen();

    // A record that cannot be read is shown with its captions, and the user told why its
    // fields are not.
    void ShowRecord(std::int32_t record);
    // What the last capture or paste run did, until the next one ends or the records are
    // replaced (an empty summary).
    void ShowRunSummary(const std::string& summary);
    // Whether "Add New Records" added the current record blank for the capture it opened.
    bool RecordAddedForCapture() const { return recordAddedForCapture_; }
    // The capture ended before any copy: the record "Add New Records" added goes again, and the
    // record shown before comes back.
    void DropRecordAddedForCapture();
    void MarkFieldFilled(std::int32_t field);
    void MarkFieldEmpty(std::int32_t field);
    void GoBack();
    void GoForward();
    // Shows record `record` (0-based), or the first or last one when it lies beyond them.
    void GoToRecord(std::int64_t record);
    void QHelp(const std::string& key);

    // The next move over any cell reads its field afresh, also over the cell hovered last.
    void ForgetHoveredCell();

    // One tick of TimerApp: hands the foreground window and the program's own to the run target.
    void TrackForeground();
    // The window the runs send their keys to (see RunTarget).
    WindowId TargetWindow() const { return runTarget_.Window(); }
    void SetTargetWindow(WindowId window) { runTarget_.Set(window); }

    const std::string& LastHelpKey() const { return lastHelpKey_; }
    double LayoutScale() const { return scale_; }

signals:
    // "Add New Records" and "Overwrite from Record" have prepared the capture and hidden this
    // window; the capture window should come up.
    void CaptureWindowRequested();
    // "Paste" has hidden this window; the paste window should come up, topmost.
    void PasteWindowRequested();
    // "Setup" has hidden this window; the task editor should come up.
    void TaskEditorRequested();
    // "Clear" put the records aside as the kept store before it emptied the store; the user may
    // want them back.
    void RecordsKept();
    // "Export records…": the records should be written to a CSV file.
    void ExportRecordsRequested();
    // "Import records…": the records should be replaced by those of a CSV file.
    void ImportRecordsRequested();
    // The Help link: open this document.
    void OpenDocumentRequested(const std::string& path);
    // The window was closed: by the user, which ends the program, or by the program itself when
    // it starts over with a new main window.
    void Closed();
    // The window was hidden or closed with its frame's top left corner at `place`.
    void Hidden(QPoint place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The keys no control took: records (Home, End, Page Up, Page Down, digits into the record
    // box) and pages of fields (Ctrl+Page Up, Ctrl+Page Down).
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Role {
        Cell,
        BackBtn,
        ForwardBtn,
        FBackBtn,
        FForwardBtn,
        StartBtn,
        StartHereBtn,
        PasteBtn,
        HelpLink,
        RecordBox,
        Passive,
    };

    // The window's controls, made in the order of their design (which is also the focus chain's):
    // the grid with its page buttons, the right-hand panel with its help and viewer boxes, the
    // record buttons, the task panel and the panel under the Help link.
    void BuildLayout();
    void BuildGrid();
    void BuildHelpAndViewer();
    void BuildRecordButtons();
    void BuildSetupPanel();
    void BuildHelpPanel();
    void Watch(QWidget* widget, Role role, const char* helpKey);
    void SetCellColour(int cell, bool filled);
    void PlaceCells();
    void ShowViewerFor(int cell);
    void OnMousePress(Role role);
    struct Watched {
        Role role;
        std::string helpKey;
        // Whether the control has a mouse-move handler passing helpKey.
        bool hasHelp;
        int cell;
    };
    void OnMouseRelease(const Watched& entry, QObject* watched, QMouseEvent* event);
    // A button pressed from the keyboard (Space or Enter) does what its release does; true when
    // the key was taken.
    bool OnButtonKey(const Watched& entry, QObject* watched, QKeyEvent* event);
    // Arrows move between the cells of fields on the page, Enter or Space opens one.
    bool OnCellKey(int cell, QKeyEvent* event);
    void FocusCell(int cell);
    void StartRepeat(Role role);
    void RepeatTick();
    void StopRepeat();
    // The record box: a number typed there and Enter shows that record; Esc or leaving it
    // shows the number of the record on display again.
    void OpenRecordBox(const QString& typed);
    void CloseRecordBox(bool go);
    bool OnRecordBoxKey(QKeyEvent* event);
    void OpenHelp();
    void PageBack();
    void PageForward();
    // Shows page `page` of the fields (0-based), or the first or last one beyond them.
    void GoToPage(std::int64_t page);
    void ShowPageNumber();
    void Clear();
    void AddNewRecords();
    void OverwriteFromRecord();
    void Paste();
    void Setup();
    void OpenFieldEditor(int cell);

    RecordStore& store_;
    const ActiveTask& task_;
    const DataFolders& folders_;
    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    OwnWindowsQuery ownWindows_;
    std::string lastHelpKey_;
    int cellHeight_ = 0;
    int clientWidth_ = 0;
    // How much larger than its design the window is drawn: as much as its font runs larger than
    // the design's, as far as the screen allows.
    double scale_ = 1;
    // The grid page shown (0-based) and the index of its first field.
    std::int32_t pageIndex_ = 0;
    std::int32_t pageOffset_ = 0;
    // The cell whose field the viewer shows; NoHoverCell makes the next hover read afresh.
    static constexpr int NoHoverCell = -1;
    int hoverCell_ = NoHoverCell;
    // How far above the hovered cell's top edge the pointer is placed, in twips.
    int pointerOffset_ = 0;
    // -1 steps back, 1 forward while a record or page button is held down; which one, and
    // for how many ticks.
    int repeatDirection_ = 0;
    bool repeatPages_ = false;
    int repeatTicks_ = 0;
    // The cell the keyboard is on; the grid's one stop in the Tab order.
    int focusCell_ = 0;
    RunTarget runTarget_;
    bool recordAddedForCapture_ = false;
    std::int32_t recordBeforeCapture_ = 0;

    std::array<QLabel*, 88> cells_{};
    QWidget* holdfocus_ = nullptr;
    QLabel* pointer_ = nullptr;
    QWidget* controlsFrame_ = nullptr;
    QLabel* helpLabel_ = nullptr;
    QLabel* viewLabel_ = nullptr;
    QLabel* showNumber_ = nullptr;
    QLineEdit* recordBox_ = nullptr;
    bool recordBoxOpen_ = false;
    QLabel* showPage_ = nullptr;
    QLabel* shoFileName_ = nullptr;
    QLabel* recordCount_ = nullptr;
    QLabel* runSummary_ = nullptr;
    QPushButton* fBackBtn_ = nullptr;
    QPushButton* fForwardBtn_ = nullptr;
    QTimer* timerFF_ = nullptr;
    QTimer* timerApp_ = nullptr;
    QPointer<FieldEditor> fieldEditor_;

    std::unordered_map<QObject*, Watched> watched_;
};

} // namespace skrivo
