#pragma once

// The checks the task editor runs before it lets its window close (its CheckTask), as a function of
// the two input texts, so that the window only shows the outcome.

#include <optional>
#include <string>
#include <string_view>

namespace skrivo {

struct TaskCheckResult {
    bool Valid = false;
    // The warning to show when not valid, exactly as the user sees it (" No colon in line 3 ").
    std::string Message;
    // The new text of T1 when the maximum field length was raised; nullopt when T1 stays as typed.
    std::optional<std::string> NewT1;
};

// `t1`: the maximum field length as typed; `t2`: the task lines, separated by CR LF. A maximum
// field length below 10 becomes "100" on every call, also when a message follows. The first
// problem found among the task lines, in a fixed order of checks, decides the message.
TaskCheckResult CheckTask(std::string_view t1, std::string_view t2);

// Whether the records of the task fit the store: the maximum field length `t1` (as the loader will
// read it) times the number of task lines in `t2` may not pass LargestRecordLength. The warning
// to show when they do not; nullopt when they fit.
std::optional<std::string> CheckRecordLength(std::string_view t1, std::string_view t2);

} // namespace skrivo
