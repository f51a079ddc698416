#pragma once

// What the capture run and the paste run share: the run state of their control windows, the
// cursor moves between the cells of a row and from row to row, the keys they send, their progress
// and how they report their end, and the missing-task warning.

#include "exchange/Desktop.h"
#include "platform/KeyStroke.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// Where a run is. Each run holds its own: Cancel asks the run, and the run reads it again after
// every yield.
enum class RunState : std::int16_t {
    Idle = 0,
    Running = 1,
    CancelRequested = 2,
    // The capture run gave up waiting for a copy.
    TimedOut = 3,
};

// How a run's start went, for its control window to show. A run refused before its first key has
// done nothing on screen; a run that began has ended itself (the main window is back) before it
// returns.
struct RunOutcome {
    enum class Kind {
        // No foreign window has been in the foreground yet: nothing happened.
        NoTarget,
        // A run is already going (a click that came in while it yields): this one is ignored.
        AlreadyRunning,
        // Current.tsk is missing: the alert has sounded; `message` is the warning's text.
        TaskMissing,
        // The run cannot start (the task or the store does not allow it); `message` says why.
        // Nothing was sent.
        Refused,
        // The capture's record count is below 1 or too large: the alert has sounded, nothing was
        // sent.
        CountRefused,
        // Every record was done, or the run ended after a cancel.
        Finished,
        // The run stopped early; `message` says where and why, and what is kept.
        Stopped,
    };
    Kind kind = Kind::NoTarget;
    std::string message = {};
    // For Finished and Stopped: one line on what the run did ("1000 records captured").
    std::string summary = {};
};

struct CursorMoves {
    // Entry k moves from the cell of column k to that of column k + 1 in the same row.
    std::vector<std::string> FieldMoves;
    // From the last cell of a row to the first cell of the row below.
    std::string NextRowMove;
};

// The moves that visit `columns` (field numbers, strictly ascending, each at least 1) left to
// right, row after row. nullopt when the columns are not strictly ascending from 1: such a task
// would send the cursor backwards over cells it never meant to touch.
std::optional<CursorMoves> BuildCursorMoves(const std::vector<std::int32_t>& columns);

// Every key string a run sends, read into key strokes before its first key: a string the key
// reader refused would otherwise stop the run part way.
struct RunKeys {
    // Sent once before the first cell: one cell right and back ("{TAB}+{TAB}").
    std::vector<platform::KeyStroke> Start;
    // What the run does at each cell: Ctrl+C or Ctrl+V.
    std::vector<platform::KeyStroke> AtCell;
    std::vector<std::vector<platform::KeyStroke>> FieldMoves;
    std::vector<platform::KeyStroke> NextRowMove;
};

// The keys of a run that presses `atCell` at each cell and moves as `moves` say; nullopt when
// one of them is not a valid key string.
std::optional<RunKeys> ReadRunKeys(std::string_view atCell, const CursorMoves& moves);

// Why the keyboard cannot type one of `keys` on the current layout (the sentence for the user,
// naming the key), or nullopt when it can as far as it can tell before sending: a run must not
// stop at its first Ctrl+C after it has moved the cursor.
std::optional<std::string> RunKeysNotTypable(exchange::Desktop& platform, const RunKeys& keys);

// Whether every move between `columns` (ascending) can be sent as one key string: the move back
// to the row's first column crosses the whole span at once, and the key reader repeats a key at
// most MaxKeyRepeat times. Checked before the first key, so that a run never stops part way.
bool ColumnsWithinReach(const std::vector<std::int32_t>& columns);

// How a key string meant for a run's target went.
enum class KeysSent {
    Sent,
    // The target could not be brought to the front; nothing was sent. `failure` says why.
    NotInFront,
    // Another program had the keyboard before the keys: the user activated another window.
    // Nothing was sent; the target was brought back to the front.
    KeyboardTakenBefore,
    // Another program had the keyboard after the keys: some of them may have gone there.
    KeyboardTakenDuring,
    // The keyboard refused them; `failure` says why.
    NotSent,
    // Cancel came between two pieces of a long key string, or with a click that took the
    // keyboard; the rest was not sent.
    Cancelled,
};
struct KeysOutcome {
    KeysSent sent = KeysSent::Sent;
    // NotInFront, NotSent: what the desktop said.
    platform::Result failure = {};
    explicit operator bool() const { return sent == KeysSent::Sent; }
};

// Sends `keys` to a run's `target` and waits until it has handled them. The first key string of a
// run brings the target to the front; every later one goes only while the target still has the
// keyboard, and the keyboard is looked at again after it: a click into another window must never
// let a Tab or a paste land there unnoticed. Long strings go in pieces, with a yield and
// `cancelled` asked between them, so that Cancel takes effect within a second.
KeysOutcome SendToRunTarget(exchange::Desktop& platform, WindowId target,
                            const std::vector<platform::KeyStroke>& keys, bool firstOfRun,
                            const std::function<bool()>& cancelled);

// The end of a run: the main window, just shown again, raised above every other window (and made
// the active window when `activate`), asked again while the window manager has not taken it on.
void ReturnToMainWindow(exchange::Desktop& platform, WindowId mainWindow, bool activate);

// The most strokes sent in one piece: a few hundred ms of typing at the slowest target.
inline constexpr std::size_t KeysPerPiece = 50;

// Where and why a run stopped before its end: the 0-based record and field, the reason for the
// user, and what is kept (empty: what the run keeps in any case).
struct RunStop {
    std::int64_t record = 0;
    std::int64_t field = 0;
    std::string reason = {};
    std::string kept = {};
};

// "1 record captured", "998 records pasted": `done` records and what the run did with them.
std::string RecordsDone(std::int64_t done, std::string_view verb);

// One line for the end of a run: "1000 records captured", "3 of 10 records pasted, then
// cancelled", or, for a stop, "998 records pasted, stopped at record 999, field 2: <reason>".
std::string RunSummary(std::string_view verb, std::int64_t done, std::int64_t total,
                       const std::optional<RunStop>& stop);

// The runs' log: a line when a run starts, with its kind ("capture", "paste"), how many records
// from which (0-based) record and the target window, and a line when it ends, with its outcome
// (finished, cancelled or stopped) and its summary, so that the calls logged between the two read
// as that run's. A run refused before its first key logs why instead.
void LogRunStart(std::string_view kind, std::int64_t records, std::int64_t firstRecord,
                 WindowId target);
void LogRunEnd(std::string_view kind, std::string_view verb, std::int64_t done, std::int64_t total,
               const std::optional<RunStop>& stop);
void LogRunRefused(std::string_view kind, std::string_view reason);

// The message for a stopped run: its summary (`verb`, `done` as in RunSummary), then what is
// kept (`keptByDefault` when the stop says nothing of it).
std::string RunStopText(std::string_view verb, std::int64_t done, const RunStop& stop,
                        std::string_view keptByDefault);

// How far a run is: the record being worked on (1-based, counted within the run), of how many,
// and the time left once it can be estimated.
struct RunProgress {
    std::int64_t record = 0;
    std::int64_t total = 0;
    std::optional<std::chrono::seconds> left = {};
};

// What both runs ask of their control window while they run.
class RunView {
public:
    virtual ~RunView() = default;
    // The run begins a record: which, of how many, and the time left once known.
    virtual void ShowProgress(const RunProgress& progress) = 0;
    // Shows the main window again; its handle, 0 when there is none.
    virtual WindowId ShowMainWindow() = 0;
};

// "Record 12 of 1000", then ", about 40 s left" or ", about 3 min left" once the time is known.
std::string ProgressText(const RunProgress& progress);

// Times the records of a run to estimate what is left. The first record is not counted: it
// carries what only the start of a run costs (the first keys, a clipboard taken over from another
// program, which a paste into LibreOffice must let age for 2 s).
class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressMeter(std::int64_t total) : total_(total) {}

    // The next record begins at `now`, after `done` whole records.
    RunProgress Begin(std::int64_t done, Clock::time_point now);

private:
    std::int64_t total_;
    std::optional<Clock::time_point> firstDone_;
};

// The text of the "Warning" box when Current.tsk is missing at the start of a run.
std::string MissingTaskText(const std::string& path);

} // namespace skrivo
