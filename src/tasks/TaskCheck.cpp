#include "tasks/TaskCheck.h"

#include "tasks/ActiveTask.h"
#include "tasks/NumberText.h"
#include "tasks/TaskText.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skrivo {

namespace {

constexpr double kSmallestFieldLength = 10;
constexpr const char* kRaisedFieldLength = "100";

struct TaskLineParts {
    std::string_view copy;
    std::string_view paste;
    // The paste field as the loader will read it.
    std::int32_t pasteField = 0;
};

std::string LineMessage(std::string_view fragment, std::size_t line) {
    return std::string(fragment) + " " + std::to_string(line) + " ";
}

TaskCheckResult Fail(TaskCheckResult result, std::string message) {
    result.Valid = false;
    result.Message = std::move(message);
    return result;
}

} // namespace

TaskCheckResult CheckTaskText(std::string_view fieldLengthText, std::string_view taskLinesText) {
    TaskCheckResult result;
    if (RoundHalfEven(ReadNumber(fieldLengthText)) < kSmallestFieldLength) {
        result.RaisedFieldLength = kRaisedFieldLength;
    }

    std::vector<std::string> lines = SplitLines(taskLinesText);
    DropTrailingEmptyLines(lines);

    std::vector<TaskLineParts> parts;
    parts.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return Fail(result, LineMessage(" No colon in line", i + 1));
        }
        if (line.find(':', colon + 1) != std::string_view::npos) {
            return Fail(result, LineMessage(" Too many colons in line", i + 1));
        }
        std::string_view paste = line.substr(colon + 1);
        parts.push_back({line.substr(0, colon), paste, ReadWholeNumber(paste)});
    }

    // Kept as a double, not a whole number: copy numbers have no upper limit.
    double lowestCopy = 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        double copy = ReadNumber(parts[i].copy);
        if (copy < lowestCopy) {
            return Fail(result,
                        LineMessage(" Wrong copy order or duplicate copy field in line", i + 1));
        }
        lowestCopy = RoundHalfEven(copy + 1);
    }

    // The first two lines of each paste field are enough to name, for any line, the first other
    // line with the same field; a task of many thousand lines stays quick to check.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::int32_t, std::pair<std::size_t, std::size_t>> firstLines;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto [entry, added] = firstLines.try_emplace(parts[i].pasteField, i, none);
        if (!added && entry->second.second == none) {
            entry->second.second = i;
        }
    }

    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (ReadNumber(parts[k].paste) < 1) {
            return Fail(result, LineMessage(" zero not allowed as field number in line", k + 1));
        }
        // Equal texts always have equal numbers; comparing numbers also catches "7" and "07",
        // which name the same target column and would be pasted into one cell.
        auto [first, second] = firstLines.at(parts[k].pasteField);
        std::size_t other = first != k ? first : second;
        if (other != none) {
            return Fail(result, " Duplicate paste fields in lines " + std::to_string(k + 1) +
                                    " and " + std::to_string(other + 1) + " ");
        }
    }

    result.Valid = true;
    return result;
}

std::optional<std::string> CheckRecordLength(std::string_view fieldLengthText,
                                             std::string_view taskLinesText) {
    std::vector<std::string> lines = SplitLines(taskLinesText);
    DropTrailingEmptyLines(lines);
    const std::int64_t fieldLength = ReadWholeNumber(fieldLengthText);
    const auto lineCount = static_cast<std::int64_t>(lines.size());
    // Divided rather than multiplied, so that no count of lines can overflow.
    if (fieldLength <= 0 || lineCount <= LargestRecordLength / fieldLength) {
        return std::nullopt;
    }
    return "The records of this task would be too long: a Max. Field Length of " +
           std::to_string(fieldLength) + " times " + std::to_string(lineCount) +
           (lineCount == 1 ? " task line" : " task lines") + " is more than " +
           std::to_string(LargestRecordLength) +
           " characters per record.\n\nLower the Max. Field Length or use fewer task lines.";
}

} // namespace skrivo
