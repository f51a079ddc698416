// Current.tsk of any bytes, as another program or a damaged disk may leave it: the loader at
// start-up and the runs' reading of the task lines must cope, and what they load must be a shape
// the store can hold.

#include "FuzzSupport.h"
#include "store/AppState.h"
#include "store/DataFile.h"
#include "tasks/ActiveTask.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace skrivo;
using skrivo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AppState state;
    state.Folders.WorkingDir = fuzz::WorkingFolder();
    fuzz::WriteFile(ActiveTaskPath(state),
                    std::string_view(reinterpret_cast<const char*>(data), size));

    const TaskLoad load = LoadActiveTask(state);
    if (load == TaskLoad::Loaded) {
        Require(state.FieldCount >= 1, "a loaded task has a field");
        Require(state.FieldLength >= 1, "a loaded task has a field length");
        Require(state.RecordLength == std::int64_t{state.FieldLength} * state.FieldCount,
                "the record length is field length times field count");
        Require(state.RecordLength <= LargestRecordLength, "a loaded record fits the store");
        Require(state.FieldCaptions.size() == static_cast<std::size_t>(state.FieldCount),
                "one caption per field");
        Require(state.PasteRank.size() == static_cast<std::size_t>(state.FieldCount),
                "one rank per field");
        for (const std::int32_t rank : state.PasteRank) {
            Require(rank >= 0 && rank < state.FieldCount, "a rank names a place among the fields");
        }
    } else {
        Require(load == TaskLoad::Unusable, "a task file that is there is loaded or unusable");
        Require(state.FieldCount == 0 && state.RecordLength == 0,
                "a task not loaded leaves no shape");
    }

    const TaskLines lines = ReadTaskLines(state);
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
    DataFile file = OpenDataFile(ActiveTaskPath(state));
    Require(file.Length() == static_cast<std::int64_t>(size), "the task file is left as it was");
    return 0;
}
