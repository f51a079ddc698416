#pragma once

// Skrivo itself as the end-to-end tests meet it: the titles of its windows, where a user clicks in
// them, a data folder of its own with the active task written into it, and the program started on
// that folder on the test's display.

#include "Program.h"
#include "XObserver.h"

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace skrivo::e2e {

class Spreadsheet;

// The titles of its windows, exactly: the main window's starts with a blank.
inline const QString MainTitle = QStringLiteral(" Skrivo v1.01");
// The task editor of a first start, before the task has a file.
inline const QString NewTaskEditorTitle = QStringLiteral("Task - Untitled");
inline const QString CaptureTitle = QStringLiteral("Enter the number of records to copy..");
inline const QString PasteTitle = QStringLiteral("Select the first cell to paste to ...");
// Its message boxes; its hidden clipboard window has this title too.
inline const QString BoxTitle = QStringLiteral("Skrivo");

// A debug build with sanitizers starts in a few seconds; this bounds a program that hangs.
inline constexpr std::chrono::seconds StartLimit{30};
// A window manager hands the focus over in milliseconds; this bounds one that never does.
inline constexpr std::chrono::seconds FocusLimit{10};
// The main window looks up the last foreign active window every 500 ms; two ticks and a margin.
inline constexpr std::chrono::milliseconds ForegroundSettle{1200};

// The centre of a control that its window lays out in twips (left, top, width, height), in pixels
// of the window's client area on the test display (96 dpi: 15 twips a pixel), for a window drawn
// `scale` times its design size.
constexpr QPoint TwipsCentre(int left, int top, int width, int height, double scale = 1) {
    constexpr int TwipsPerPixelAt96Dpi = 15;
    return {static_cast<int>((left + width / 2) * scale / TwipsPerPixelAt96Dpi),
            static_cast<int>((top + height / 2) * scale / TwipsPerPixelAt96Dpi)};
}

// Taken from the program's own layouts, as the main window's places below are.
// The capture window's count box, Start and Cancel.
extern const QPoint CaptureCount;
extern const QPoint CaptureStart;
extern const QPoint CaptureCancel;
// The paste window's "Paste this Record", "Paste all Records" and Cancel.
extern const QPoint PasteThis;
extern const QPoint PasteAll;
extern const QPoint PasteCancel;

// The centre of a control of the main window: the window is drawn larger than its design by as
// much as its font runs larger than the design's, which its height tells.
QPoint MainWindowCentre(WindowId mainWindow, int left, int top, int width, int height);

// The centre of the main window's first grid cell.
QPoint FirstCellCentre(WindowId mainWindow);

enum class MainButton { AddNewRecords, Paste };
// The centre of a main window button for a task of up to 30 fields: one grid column, the button
// panel moved left.
QPoint MainButtonCentre(WindowId mainWindow, MainButton button);
// The same for a main window shown `shownHeight` pixels high (its client area), where no X
// server tells the size.
QPoint MainButtonCentreAtHeight(int shownHeight, MainButton button);
// A click on that button, raised first, as the main window may lie under another program's.
bool ClickMainButton(WindowId mainWindow, MainButton button);
// That click, then the capture window ("Add New Records") or the paste window ("Paste") once it is
// there with the keyboard focus; 0, with a warning that says which step failed, when it is not.
WindowId OpenRunWindow(WindowId mainWindow, MainButton button);

// Makes `sheet` the window Skrivo remembers as its target, with the cursor on `row`, `column`
// (0-based). Under load the window manager now and then hands the focus back to Skrivo's main
// window a moment after the sheet got it (an activation from the end of a run arriving late); a
// user would click the cell again, and so does this.
bool PointAt(Spreadsheet& sheet, int row, int column);

// A file's bytes; "<missing>" when it cannot be read, so that a failed comparison shows why.
QByteArray ReadAll(const QString& path);

// Skrivo on a data folder of its own (its XDG_DATA_HOME), shown on the test's display, and stopped
// (with all it started) when this goes.
class SkrivoProgram : private Program {
public:
    explicit SkrivoProgram(const QString& dataHome);

    // Where it keeps its files: "DATA HOME/Nuvik Software/Skrivo_Data/", the Working folder in it,
    // and the record store in that.
    QString DataFolder() const;
    QString WorkingFolder() const;
    QString StorePath() const;
    // Writes the active task (Current.tsk in the Working folder, made first) with the lines of
    // `taskText`, every byte b stored as 256 - b as Skrivo stores a task. False when it cannot.
    bool WriteTask(const QByteArray& taskText) const;

    // The test's own environment with XDG_DATA_HOME set to the data home and QT_QPA_PLATFORM
    // removed: the test may run offscreen, Skrivo must show on the display. A change made here
    // applies to the next start.
    QProcessEnvironment& Environment() { return environment_; }

    // Starts the program this build made, or `program` (an installed one), with `arguments`.
    // False when it could not be started; Error() then says why.
    bool Start(const QStringList& arguments = {});
    bool Start(const QString& program, const QStringList& arguments);
    // Its window titled `title`, once there; 0 when it has not come within StartLimit.
    WindowId WaitForWindow(const QString& title = MainTitle) const;

    using Program::Error;
    using Program::Output;
    using Program::Pid;
    using Program::Running;
    using Program::Stop;
    using Program::WaitForExit;

private:
    QString dataHome_;
    QProcessEnvironment environment_;
};

} // namespace skrivo::e2e
