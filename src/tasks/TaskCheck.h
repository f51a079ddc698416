#pragma once

// The checks the task editor runs on the typed task before it lets its window close, as a function
// of its two boxes' texts, so that the window only shows the outcome.

#include <optional>
#include <string>
#include <string_view>

namespace skrivo {

struct TaskCheckResult {
    bool Valid = false;
    // The warning to show when not valid, exactly as the user sees it (" No colon in line 3 ").
    std::string Message;
    // The new text of the maximum field length box when it was raised; nullopt when it stays as
    // typed.
    std::optional<std::string> RaisedFieldLength;
};

// `fieldLengthText`: the maximum field length as typed; `taskLinesText`: the task lines, separated
// by CR LF. A maximum
// field length below 10 becomes "100" on every call, also when a message follows. The first
// problem found among the task lines, in a fixed order of checks, decides the message.
TaskCheckResult CheckTaskText(std::string_view fieldLengthText, std::string_view taskLinesText);

// Whether the records of the task fit the store: the maximum field length `fieldLengthText` (as
// the loader will read it) times the number of task lines in `taskLinesText` may not pass
// LargestRecordLength. The warning to show when they do not; nullopt when they fit.
std::optional<std::string> CheckRecordLength(std::string_view fieldLengthText,
                                             std::string_view taskLinesText);

} // namespace skrivo
