#include "tasks/KeptRecords.h"

#include "store/DataFile.h"
#include "tasks/ActiveTask.h"

#include <sys/stat.h>

namespace skrivo {

namespace {

std::string Plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ShapeText(const TaskShape& shape) {
    return Plural(shape.FieldCount, "field", "fields") + " of " +
           Plural(shape.FieldLength, "character", "characters");
}

std::string WhereTheyStay(const KeptGeneration& kept) {
    return "They stay kept in\n" + kept.StorePath + "\nuntil they are restored.";
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// One pair of kept files as far as the store is concerned: how many records it holds in its own
// task's shape, and why it cannot go into the store, if it cannot.
struct Assessment {
    std::int64_t Count = 0;
    bool SameShape = false;
    std::optional<std::string> Refusal;
};

Assessment Assess(const RecordStore& store, const KeptGeneration& kept) {
    Assessment result;
    try {
        RequireOrdinaryFile(kept.StorePath);
        const std::optional<TaskShape> shape = ReadTaskShape(kept.TaskPath);
        if (!shape) {
            // Records without a task that tells their shape cannot be counted, but never go
            // unmentioned.
            if (HoldsData(kept.StorePath)) {
                result.Count = -1;
                result.Refusal =
                    Exists(kept.TaskPath)
                        ? "The kept records cannot be restored: the task they were captured "
                          "with,\n" +
                              kept.TaskPath + "\nis damaged.\n\n" + WhereTheyStay(kept)
                        : "The kept records cannot be restored: the task they were captured "
                          "with was not kept with them.\n\n" +
                              WhereTheyStay(kept);
            }
            return result;
        }
        result.Count = KeptRecordCount(kept, std::int64_t{shape->FieldLength} * shape->FieldCount);
        result.SameShape =
            shape->FieldLength == store.FieldLength() && shape->FieldCount == store.FieldCount();
        if (!result.SameShape) {
            result.Refusal = "The kept records have " + ShapeText(*shape) +
                             ", but the active task has " +
                             ShapeText({store.FieldLength(), store.FieldCount()}) +
                             ", so they cannot be restored into it.\n\n" + WhereTheyStay(kept) +
                             "\n\nTo restore them, open their task\n" + kept.TaskPath +
                             "\nin Setup (File, Open) and close Setup.";
        }
    } catch (const DataFileError& error) {
        result.Count = -1;
        result.Refusal = "The kept records could not be restored.\n\nFile: " + error.Path() +
                         "\nError: " + error.Reason() + "\n\n" + WhereTheyStay(kept);
    }
    return result;
}

std::string Question(std::int64_t count) {
    if (count == 1) {
        return "The last record was kept. Restore it?";
    }
    return "The last " + std::to_string(count) + " records were kept. Restore them?";
}

} // namespace

std::optional<KeptRecordsOffer> CheckKeptRecords(const RecordStore& store) {
    KeptRecordsOffer offer;
    std::optional<std::pair<KeptGeneration, Assessment>> newest;
    for (const KeptGeneration& kept : KeptGenerations(store.Path())) {
        const Assessment assessed = Assess(store, kept);
        if (assessed.Count == 0) {
            continue; // no record in it
        }
        if (!newest) {
            newest.emplace(kept, assessed);
            if (assessed.Count < 0) {
                offer.Notice = *assessed.Refusal;
            }
        }
        if (assessed.SameShape) {
            offer.Question = Question(assessed.Count);
            offer.Kept = kept;
            break;
        }
    }
    if (!newest) {
        return std::nullopt;
    }
    // None fits the active task: the most recent ones are offered, and a Yes says how to get them.
    if (offer.Question.empty() && newest->second.Count > 0) {
        offer.Question = Question(newest->second.Count);
        offer.Kept = newest->first;
    }
    return offer;
}

std::optional<std::string> RestoreKeptRecords(RecordStore& store, const KeptGeneration& kept) {
    const Assessment assessed = Assess(store, kept);
    if (assessed.Refusal) {
        return assessed.Refusal;
    }
    try {
        RestoreKeptStore(store, kept);
    } catch (const DataFileError& error) {
        return "The kept records could not be restored.\n\nFile: " + error.Path() +
               "\nError: " + error.Reason() + "\n\n" + WhereTheyStay(kept);
    }
    return std::nullopt;
}

} // namespace skrivo
