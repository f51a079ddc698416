#include "tasks/KeptRecords.h"

#include "store/DataFile.h"
#include "store/KeptStore.h"
#include "tasks/ActiveTask.h"

#include <system_error>

namespace skrivo {

namespace {

std::string Plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ShapeText(const TaskShape& shape) {
    return Plural(shape.FieldCount, "field", "fields") + " of " +
           Plural(shape.FieldLength, "character", "characters");
}

std::string WhereTheyStay(const RecordStore& store) {
    return "They stay kept in\n" + KeptStorePath(store.Path()) +
           "\nuntil other records are kept in their place.";
}

} // namespace

std::optional<std::string> KeptRecordsQuestion(const RecordStore& store) {
    std::optional<TaskShape> shape;
    try {
        shape = ReadTaskShape(KeptTaskPath(store.Path()));
    } catch (const DataFileError&) {
        // A kept task that cannot be read tells nothing about the records; they stay on disk.
        return std::nullopt;
    }
    if (!shape) {
        return std::nullopt;
    }
    const std::int64_t count =
        KeptRecordCount(store.Path(), std::int64_t{shape->FieldLength} * shape->FieldCount);
    if (count < 1) {
        return std::nullopt;
    }
    if (count == 1) {
        return "The last record was kept. Restore it?";
    }
    return "The last " + std::to_string(count) + " records were kept. Restore them?";
}

std::optional<std::string> RestoreKeptRecords(RecordStore& store) {
    try {
        const std::optional<TaskShape> kept = ReadTaskShape(KeptTaskPath(store.Path()));
        if (!kept) {
            return "The kept records cannot be restored: the task they were captured with was "
                   "not kept with them.\n\n" +
                   WhereTheyStay(store);
        }
        if (kept->FieldLength != store.FieldLength() || kept->FieldCount != store.FieldCount()) {
            return "The kept records have " + ShapeText(*kept) + ", but the active task has " +
                   ShapeText({store.FieldLength(), store.FieldCount()}) +
                   ", so they cannot be restored into it.\n\n" + WhereTheyStay(store) +
                   "\n\nTo restore them, open their task\n" + KeptTaskPath(store.Path()) +
                   "\nin Setup (File, Open) and close Setup.";
        }
        RestoreKeptStore(store);
    } catch (const DataFileError& error) {
        return "The kept records could not be restored.\n\nFile: " + error.Path() +
               "\nError: " + std::generic_category().message(error.ErrorNumber()) + "\n\n" +
               WhereTheyStay(store);
    }
    return std::nullopt;
}

} // namespace skrivo
