#include "tasks/ActiveTask.h"

#include "store/DataFile.h"
#include "tasks/NumberText.h"
#include "tasks/TaskText.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <numeric>
#include <optional>

namespace skrivo {

namespace {

constexpr const char* kActiveTaskName = "Current.tsk";
constexpr const char* kCaptionPrefix = "Field ";
// Line 1 is the task's name, line 2 its maximum field length; the task lines follow.
constexpr std::size_t kHeaderLines = 2;

// A link counts as there, so that opening it is refused with a reason instead of the editor
// starting over the task it hides.
bool ActiveTaskExists(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status);
}

constexpr const char* TaskFileKind = "a task file";

// The active task's bytes; nullopt for a file too long to be a task.
std::optional<std::string> ReadStoredTask(const std::string& path) {
    try {
        return ReadActiveTaskFile(path);
    } catch (const DataFileError& error) {
        if (error.ErrorKind() == DataFileError::Kind::TooLarge) {
            return std::nullopt;
        }
        throw;
    }
}

// The unscrambled lines of a task file's bytes, or nullopt when they hold a 0, which no task text
// contains and which the unscrambling cannot map back.
std::optional<std::vector<std::string>> TaskFileLines(const std::string& stored) {
    if (stored.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return SplitLines(ScrambleText(stored));
}

std::optional<std::vector<std::string>> ReadActiveTaskLines(const std::string& path) {
    const std::optional<std::string> stored = ReadStoredTask(path);
    if (!stored) {
        return std::nullopt;
    }
    return TaskFileLines(*stored);
}

// A task's lines, trailing empty lines dropped, and the shape of its records; nullopt when the
// task cannot describe a store.
struct ParsedTask {
    std::vector<std::string> lines;
    TaskShape shape;
};

std::optional<ParsedTask> ParseTask(const std::string& stored) {
    std::optional<std::vector<std::string>> read = TaskFileLines(stored);
    if (!read) {
        return std::nullopt;
    }
    std::vector<std::string>& lines = *read;
    DropTrailingEmptyLines(lines);
    if (lines.size() <= kHeaderLines ||
        lines.size() - kHeaderLines > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    auto fieldCount = static_cast<std::int32_t>(lines.size() - kHeaderLines);
    std::int32_t fieldLength = ReadWholeNumber(lines[1]);
    if (fieldLength < 1 || std::int64_t{fieldLength} * fieldCount > LargestRecordLength) {
        return std::nullopt;
    }
    return ParsedTask{std::move(lines), TaskShape{fieldLength, fieldCount}};
}

} // namespace

std::string ReadChosenTaskFile(const std::string& path) {
    return ReadRegularFile(path, LargestTaskFileBytes, TaskFileKind);
}

std::string ReadActiveTaskFile(const std::string& path) {
    DataFile file = OpenDataFile(path);
    if (file.Length() > LargestTaskFileBytes) {
        throw DataFileError(path, DataFileError::Kind::TooLarge,
                            TooLongReason(LargestTaskFileBytes, TaskFileKind));
    }
    // Bounded also when the file grows after its length was taken.
    std::string bytes = file.Read(0, LargestTaskFileBytes);
    file.Close();
    return bytes;
}

std::string ActiveTaskPath(const DataFolders& folders) {
    return folders.WorkingDir + kActiveTaskName;
}

TaskLoad LoadActiveTask(const DataFolders& folders, ActiveTask& task) {
    std::string path = ActiveTaskPath(folders);
    if (!ActiveTaskExists(path)) {
        return TaskLoad::Missing;
    }
    std::optional<std::string> stored = ReadStoredTask(path);
    std::optional<ParsedTask> parsed;
    if (stored) {
        parsed = ParseTask(*stored);
    }
    if (!parsed) {
        task = ActiveTask{};
        return TaskLoad::Unusable;
    }
    const std::vector<std::string>& lines = parsed->lines;
    const std::int32_t fieldCount = parsed->shape.FieldCount;
    const std::int32_t fieldLength = parsed->shape.FieldLength;

    std::vector<std::string> captions(fieldCount);
    std::vector<std::int32_t> pasteNumbers(fieldCount, 0);
    for (std::int32_t k = 0; k < fieldCount; ++k) {
        std::string_view line = TrimTrailingBlanks(lines[kHeaderLines + k]);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            pasteNumbers[k] = ReadWholeNumber(line.substr(colon + 1));
            captions[k] = kCaptionPrefix + std::string(line.substr(0, colon));
        }
    }

    task.Title = FileTitle(lines[0]);
    task.FieldLength = fieldLength;
    task.FieldCount = fieldCount;
    task.RecordLength = std::int64_t{fieldLength} * fieldCount;
    task.FieldCaptions = std::move(captions);
    task.PasteRank = ComputePasteRank(pasteNumbers);
    task.FileBytes = std::move(*stored);
    return TaskLoad::Loaded;
}

std::optional<TaskShape> ReadTaskShape(const std::string& path) {
    if (!ActiveTaskExists(path)) {
        return std::nullopt;
    }
    const std::optional<std::string> stored = ReadStoredTask(path);
    std::optional<ParsedTask> parsed;
    if (stored) {
        parsed = ParseTask(*stored);
    }
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->shape;
}

std::vector<std::int32_t> ComputePasteRank(const std::vector<std::int32_t>& pasteNumbers) {
    // The same ranks as repeated selection of the next larger number (each pass picks the first
    // line holding the smallest number above the last one picked; a pass that finds none ranks
    // the last line picked again), computed by one stable sort so that long tasks stay fast.
    // Every 32-bit number takes part: no ceiling leaves a line of a valid task unranked.
    std::vector<std::int32_t> rank(pasteNumbers.size(), 0);
    std::vector<std::size_t> order(pasteNumbers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pasteNumbers[a] < pasteNumbers[b];
    });
    std::int32_t pass = 0;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && pasteNumbers[order[i]] == pasteNumbers[order[i - 1]]) {
            continue;
        }
        chosen = order[i];
        rank[chosen] = pass++;
    }
    if (!rank.empty() && static_cast<std::size_t>(pass) < rank.size()) {
        rank[chosen] = static_cast<std::int32_t>(rank.size() - 1);
    }
    return rank;
}

TaskLines ReadTaskLines(const std::string& path) {
    TaskLines result;
    if (!ActiveTaskExists(path)) {
        result.Result = TaskLines::Status::Missing;
        return result;
    }
    result.Result = TaskLines::Status::Unusable;
    std::optional<std::vector<std::string>> read = ReadActiveTaskLines(path);
    if (!read || read->size() <= kHeaderLines) {
        return result;
    }
    std::vector<std::string> lines(std::make_move_iterator(read->begin() + kHeaderLines),
                                   std::make_move_iterator(read->end()));
    DropTrailingEmptyLines(lines);
    std::vector<std::int32_t> copyNumbers;
    std::vector<std::int32_t> pasteNumbers;
    for (const std::string& line : lines) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return result;
        }
        std::string_view text = line;
        copyNumbers.push_back(ReadWholeNumber(text.substr(0, colon)));
        pasteNumbers.push_back(ReadWholeNumber(TrimTrailingBlanks(text.substr(colon + 1))));
    }
    result.Lines = std::move(lines);
    result.CopyNumbers = std::move(copyNumbers);
    result.PasteNumbers = std::move(pasteNumbers);
    result.Result = TaskLines::Status::Read;
    return result;
}

} // namespace skrivo
