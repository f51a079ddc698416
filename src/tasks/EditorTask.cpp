#include "tasks/EditorTask.h"

#include "tasks/TaskText.h"

#include <algorithm>

namespace skrivo {

namespace {

// The sample tasks carry only their bare names in line 1; they live in TasksDir.
constexpr const char* SampleNames[] = {"demo2.tsk", "demo1.tsk"};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::int64_t LineCount(std::string_view lines) {
    return static_cast<std::int64_t>(std::count(lines.begin(), lines.end(), '\r')) + 1;
}

// The text between `from` and the next CR (or the end), and the position after that CR and the
// character following it.
std::string_view TakeLine(std::string_view text, std::size_t& from) {
    const std::size_t start = std::min(from, text.size());
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
        from = text.size();
        return text.substr(start);
    }
    from = std::min(cr + 2, text.size());
    return text.substr(start, cr - start);
}

// The task lines from `from` on, without their trailing empty lines when those alone would pass
// LargestEditorTaskLineCount.
std::string_view ShownTaskLines(std::string_view text, std::size_t from) {
    const std::string_view lines = text.substr(std::min(from, text.size()));
    if (LineCount(lines) <= LargestEditorTaskLineCount) {
        return lines;
    }
    const std::size_t last = lines.find_last_not_of("\r\n");
    return lines.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

} // namespace

EditorTask SplitEditorTask(std::string_view text) {
    EditorTask task;
    std::size_t position = 0;
    task.Name = std::string(TakeLine(text, position));
    task.FieldLength = std::string(TakeLine(text, position));
    // The rest is the task lines as stored; the box shows each line break as one new line.
    const std::string_view lines = ShownTaskLines(text, position);
    task.LineCount = LineCount(lines);
    if (!task.TooManyLines()) {
        task.Lines = SplitLines(lines);
    }
    return task;
}

EditorTask ReadActiveTaskForEditor(const std::string& path, const std::string& tasksDir) {
    EditorTask task = SplitEditorTask(ScrambleText(ReadActiveTaskFile(path)));
    for (const char* sample : SampleNames) {
        if (Lower(task.Name) == sample) {
            task.Name = tasksDir + task.Name;
            break;
        }
    }
    return task;
}

} // namespace skrivo
