#pragma once

// The active task: "Current.tsk" in the working folder, loaded at start-up and re-read by the
// capture and paste runs each time they start.

#include "store/DataFolders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skrivo {

// The longest record a task may ask for, in bytes (maximum field length times task lines). A row
// of the widest spreadsheets (16384 columns) fits at 64 bytes a cell, and so does one field of the
// editor's largest six-digit length; a blank record of this size is written in milliseconds at
// every start and for every row captured. Beyond it a slip of the keyboard ("1e9") would make
// the store gigabytes long.
inline constexpr std::int64_t LargestRecordLength = 1024 * 1024;

// The longest task file read, in bytes. The editor makes active no task of more than 104857 task
// lines (a field holds at least 10 characters there, a record at most LargestRecordLength), and
// such a task, two numbers a line, takes about 1.5 MiB. A longer file is no task; reading it would
// only cost time and memory.
inline constexpr std::int64_t LargestTaskFileBytes = 2 * 1024 * 1024;

// The bytes of the task file at `path` that the user chose (a link is followed): only an ordinary
// file of at most LargestTaskFileBytes is read (ReadRegularFile). Throws DataFileError.
std::string ReadChosenTaskFile(const std::string& path);

// The bytes of the active task file at `path`, opened as OpenDataFile opens it. Throws
// DataFileError, TooLarge for a file longer than LargestTaskFileBytes.
std::string ReadActiveTaskFile(const std::string& path);

// WorkingDir + "Current.tsk".
std::string ActiveTaskPath(const DataFolders& folders);

// The active task as loaded: the shape of the records and what the main window shows of it.
struct ActiveTask {
    // Characters per stored field.
    std::int32_t FieldLength = 0;
    // Fields per record: one per task line.
    std::int32_t FieldCount = 0;
    // FieldLength times FieldCount; at most LargestRecordLength.
    std::int64_t RecordLength = 0;
    // Per field, "Field " followed by the copy-field text of its task line.
    std::vector<std::string> FieldCaptions;
    // Per task line, its place in the paste order (ComputePasteRank).
    std::vector<std::int32_t> PasteRank;
    // The file title of the task's name (line 1), shown in ShoFileName.
    std::string Title;
    // Current.tsk's bytes as loaded: the task whose shape the store's records have. The store
    // made under it keeps them as its own task, since the editor may replace Current.tsk.
    std::string FileBytes;
};

enum class TaskLoad {
    Loaded,
    // No Current.tsk: the task is left as it was.
    Missing,
    // Current.tsk exists but cannot describe a store: longer than LargestTaskFileBytes, fewer
    // than three lines, a byte 0, a field length below 1, or a record longer than
    // LargestRecordLength. The task is emptied: no
    // fields, lengths 0, no title.
    Unusable,
};

// Reads Current.tsk in `folders` into `task`. Without a loaded task the program has none to run
// and opens the task editor. The caller gives the store the task's shape and fits the grid to
// FieldCount afterwards. A file that cannot be opened throws DataFileError (see OpenDataFile).
TaskLoad LoadActiveTask(const DataFolders& folders, ActiveTask& task);

// The shape a task gives its records.
struct TaskShape {
    std::int32_t FieldLength = 0;
    std::int32_t FieldCount = 0;
};

// The record shape of the task file at `path`, read by the rules of LoadActiveTask; nullopt when
// there is no such file or LoadActiveTask would find it unusable. A file that cannot be opened
// throws DataFileError.
std::optional<TaskShape> ReadTaskShape(const std::string& path);

// For each task line, the 0-based place of its paste number among all of them in ascending order
// (paste numbers 2, 7, 1 give 1, 2, 0). Among repeated numbers only the first line is ranked; once
// the distinct numbers are used up, the rest of the ranks fall on the line of the largest number
// and the other repeats keep 0 (5, 5, 2 gives 2, 0, 0). Distinct numbers always give a permutation.
std::vector<std::int32_t> ComputePasteRank(const std::vector<std::int32_t>& pasteNumbers);

// The task lines of Current.tsk as the capture and paste runs use them.
struct TaskLines {
    enum class Status {
        Read,
        // No Current.tsk: the run reports the missing file.
        Missing,
        // No task line, a byte 0, or a task line without a colon: nothing the runs could send.
        Unusable,
    };
    Status Result = Status::Missing;
    // Lines 3 onward, trailing empty lines dropped; at least one when Read.
    std::vector<std::string> Lines;
    // The number before and after the first colon of each line, rounded half to even and kept
    // within the 32-bit range.
    std::vector<std::int32_t> CopyNumbers;
    std::vector<std::int32_t> PasteNumbers;
};

// Reads the active task file at `path` (ActiveTaskPath) afresh. A file that cannot be opened
// throws DataFileError.
TaskLines ReadTaskLines(const std::string& path);

} // namespace skrivo
