#pragma once

// A task file as the task editor shows it: its name, its maximum field length and its task lines,
// read from Current.tsk or from a file the user chose and split here, so that the window only
// fills its boxes.

#include "tasks/ActiveTask.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// The most task lines the editor can make active: its check raises a maximum field length below
// 10, and a record holds at most LargestRecordLength characters. Each line costs the text box
// about a kilobyte and some microseconds, so a file of millions of line breaks is not shown.
inline constexpr std::int64_t LargestEditorTaskLineCount = LargestRecordLength / 10;

struct EditorTask {
    // Line 1: the path the task was saved as; a sample task's bare name is made a path in
    // TasksDir by ReadActiveTaskForEditor.
    std::string Name;
    // Line 2 as stored.
    std::string FieldLength;
    // The task lines as the box shows them, one per entry; empty when there are too many.
    std::vector<std::string> Lines;
    // The number of task lines counted; above LargestEditorTaskLineCount the task is not shown.
    std::int64_t LineCount = 0;

    bool TooManyLines() const { return LineCount > LargestEditorTaskLineCount; }
};

// Splits the unscrambled text of a task file (lines separated by CR and one character after it,
// as the task format has them). Trailing empty lines that alone would pass
// LargestEditorTaskLineCount are left out: no reader of a task counts them.
EditorTask SplitEditorTask(std::string_view text);

// Current.tsk at `path`, read as ReadActiveTaskFile reads it, split; a sample task named only by
// its file name is taken to be the one in `tasksDir`. Throws DataFileError (TooLarge for a file
// longer than LargestTaskFileBytes).
EditorTask ReadActiveTaskForEditor(const std::string& path, const std::string& tasksDir);

} // namespace skrivo
