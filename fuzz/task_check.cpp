// The editor's checks over any two texts: the maximum field length (T1) and the task lines (T2),
// split at the first byte 0 of the input. A task they accept is written as the editor writes it,
// and must then load as the same task, with its paste ranks a permutation.

#include "FuzzSupport.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskCheck.h"
#include "tasks/TaskText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace skrivo;
using skrivo::fuzz::Require;

namespace {

std::string TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    std::string fieldLengthText(input.substr(0, split));
    const std::string taskLinesText(split == std::string_view::npos ? std::string_view()
                                                                    : input.substr(split + 1));

    const TaskCheckResult result = CheckTaskText(fieldLengthText, taskLinesText);
    Require(result.Valid == result.Message.empty(), "a message exactly when not valid");
    if (result.RaisedFieldLength) {
        Require(*result.RaisedFieldLength == "100", "a raised field length is 100");
        fieldLengthText = *result.RaisedFieldLength;
    }
    const std::optional<std::string> tooLong =
        CheckRecordLength(FieldLengthLine(fieldLengthText), taskLinesText);
    if (!result.Valid || tooLong) {
        return 0;
    }

    // What the editor's Close writes, and the loader then reads at the next start.
    DataFolders folders;
    folders.WorkingDir = fuzz::WorkingFolder();
    const std::string text =
        "Untitled\r\n" + FieldLengthLine(fieldLengthText) + "\r\n" + TrimBlanks(taskLinesText);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    fuzz::WriteFile(ActiveTaskPath(folders), ScrambleText(text));
    ActiveTask task;
    Require(LoadActiveTask(folders, task) == TaskLoad::Loaded, "a task the editor accepts loads");
    std::vector<std::string> lines = SplitLines(taskLinesText);
    DropTrailingEmptyLines(lines);
    Require(task.FieldCount == static_cast<std::int32_t>(lines.size()), "one field per task line");
    std::vector<std::int32_t> ranks = task.PasteRank;
    std::sort(ranks.begin(), ranks.end());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        Require(ranks[i] == static_cast<std::int32_t>(i), "distinct paste fields rank in order");
    }
    return 0;
}
