#pragma once

// What the capture run and the paste run share: the run state of their control windows, the
// cursor moves between the cells of a row and from row to row, the keys they send, and the
// missing-task warning.

#include "platform/KeyStroke.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

enum class RunState : std::int16_t {
    Idle = 0,
    Running = 1,
    CancelRequested = 2,
    // The capture run gave up waiting for a copy.
    TimedOut = 3,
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

// Whether every move between `columns` (ascending) can be sent as one key string: the move back
// to the row's first column crosses the whole span at once, and the key reader repeats a key at
// most MaxKeyRepeat times. Checked before the first key, so that a run never stops part way.
bool ColumnsWithinReach(const std::vector<std::int32_t>& columns);

// Where and why a run stopped before its end: the 0-based record and field, the reason for the
// user, and what is kept (empty: what the run keeps in any case).
struct RunStop {
    std::int64_t record = 0;
    std::int64_t field = 0;
    std::string reason = {};
    std::string kept = {};
};

// The message for a stopped run: `opening` ("The capture", "Pasting"), where it stopped, why, and
// what is kept (`keptByDefault` when the stop says nothing of it).
std::string RunStopText(std::string_view opening, const RunStop& stop,
                        std::string_view keptByDefault);

// The text of the "Warning" box when Current.tsk is missing at the start of a run.
std::string MissingTaskText(const std::string& path);

} // namespace skrivo
