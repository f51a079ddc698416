// Current.tsk of any bytes, as another program or a damaged disk may leave it: the loader at
// start-up and the runs' reading of the task lines must cope, and what they load must be a shape
// the store can hold.

#include "FuzzSupport.h"
#include "store/DataFile.h"
#include "tasks/ActiveTask.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace skrivo;
using skrivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DataFolders folders;
    folders.WorkingDir = fuzz::WorkingFolder();
    const std::string path = ActiveTaskPath(folders);
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    ActiveTask task;
    const TaskLoad load = LoadActiveTask(folders, task);
    if (load == TaskLoad::Loaded) {
        Require(task.FieldCount >= 1, "a loaded task has a field");
        Require(task.FieldLength >= 1, "a loaded task has a field length");
        Require(task.RecordLength == std::int64_t{task.FieldLength} * task.FieldCount,
                "the record length is field length times field count");
        Require(task.RecordLength <= LargestRecordLength, "a loaded record fits the store");
        Require(task.FieldCaptions.size() == static_cast<std::size_t>(task.FieldCount),
                "one caption per field");
        Require(task.PasteRank.size() == static_cast<std::size_t>(task.FieldCount),
                "one rank per field");
        for (const std::int32_t rank : task.PasteRank) {
            Require(rank >= 0 && rank < task.FieldCount, "a rank names a place among the fields");
        }
    } else {
        Require(load == TaskLoad::Unusable, "a task file that is there is loaded or unusable");
        Require(task.FieldCount == 0 && task.RecordLength == 0,
                "a task not loaded leaves no shape");
    }

    const TaskLines lines = ReadTaskLines(path);
    if (lines.Result == TaskLines::Status::Read) {
        Require(!lines.Lines.empty(), "a task read has a task line");
        Require(lines.CopyNumbers.size() == lines.Lines.size() &&
                    lines.PasteNumbers.size() == lines.Lines.size(),
                "one copy and one paste number per task line");
    } else {
        Require(lines.Result == TaskLines::Status::Unusable, "the file is there");
        Require(lines.Lines.empty(), "an unusable task gives no lines");
    }
    // The file is read, never changed.
    DataFile file = OpenDataFile(path);
    Require(file.Length() == static_cast<std::int64_t>(size), "the task file is left as it was");
    return 0;
}
