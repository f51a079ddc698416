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
    std::string t1(input.substr(0, split));
    const std::string t2(split == std::string_view::npos ? std::string_view()
                                                         : input.substr(split + 1));

    const TaskCheckResult result = CheckTask(t1, t2);
    Require(result.Valid == result.Message.empty(), "a message exactly when not valid");
    if (result.NewT1) {
        Require(*result.NewT1 == "100", "a raised field length is 100");
        t1 = *result.NewT1;
    }
    const std::optional<std::string> tooLong = CheckRecordLength(FieldLengthLine(t1), t2);
    if (!result.Valid || tooLong) {
        return 0;
    }

    // What the editor's Close writes, and the loader then reads at the next start.
    DataFolders folders;
    folders.WorkingDir = fuzz::WorkingFolder();
    const std::string text = "Untitled\r\n" + FieldLengthLine(t1) + "\r\n" + TrimBlanks(t2);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    fuzz::WriteFile(ActiveTaskPath(folders), ScrambleText(text));
    ActiveTask task;
    Require(LoadActiveTask(folders, task) == TaskLoad::Loaded, "a task the editor accepts loads");
    std::vector<std::string> lines = SplitLines(t2);
    DropTrailingEmptyLines(lines);
    Require(task.FieldCount == static_cast<std::int32_t>(lines.size()), "one field per task line");
    std::vector<std::int32_t> ranks = task.PasteRank;
    std::sort(ranks.begin(), ranks.end());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        Require(ranks[i] == static_cast<std::int32_t>(i), "distinct paste fields rank in order");
    }
    return 0;
}
