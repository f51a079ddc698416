#pragma once

// The paste run: puts records of the store into another program's table through the clipboard
// and Ctrl+V, the fields of a record in ascending paste field order along one row, one row per
// record. It only reads the store.

#include "exchange/Desktop.h"
#include "runs/RunCommon.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace skrivo {

// The index of the paste button pressed.
enum class PasteMode {
    ThisRecord = 0,
    AllRecords = 1,
};

class PasteRun {
public:
    // Pastes records of `store` in the paste order of `task`, the task loaded at start-up, with
    // the task lines of the active task file at `taskPath` as they are when the run starts.
    PasteRun(const RecordStore& store, const ActiveTask& task, std::string taskPath,
             exchange::Desktop& platform, RunView& view);

    // A paste button was clicked; `target` is the last foreign window in the foreground. With no
    // target (0) this does nothing. From Finished and Stopped the end of the run has been done:
    // the main window is back, raised without taking the keyboard from the target.
    RunOutcome Paste(PasteMode mode, WindowId target);

    // Cancel was pressed. During a run: asks it to end after the record being pasted, gives the
    // target the keyboard back and returns true. Without a run: false, and the window closes.
    bool Cancel();

    RunState State() const { return runState_; }
    WindowId Target() const { return runTarget_; }

private:
    // Where the paste order and the moves come from, built afresh by every run.
    struct Plan {
        // Entry i is the field pasted at rank i.
        std::vector<std::int32_t> FieldOfRank;
        RunKeys Keys;
        std::int64_t StoreRecords = 0;
    };

    // The plan, or the refusal's outcome.
    std::variant<Plan, RunOutcome> Prepare(PasteMode mode);
    std::optional<RunStop> PasteAll(const Plan& plan);
    std::optional<RunStop> PasteRecord(const Plan& plan, std::int64_t record);
    // What stopped a step: nullopt when it went through, else the reason for the user (empty for
    // a cancel, which cancelledInKeys_ tells).
    using StepStop = std::optional<std::string>;
    StepStop SendToTarget(const std::vector<platform::KeyStroke>& keys);
    StepStop PasteText(const Plan& plan, const std::string& text);
    void Finish();

    const RecordStore& store_;
    const ActiveTask& task_;
    std::string taskPath_;
    exchange::Desktop& platform_;
    RunView& view_;
    RunState runState_ = RunState::Idle;
    WindowId runTarget_ = 0;
    // The text pasted last, to explain a target that stops taking keys after it.
    std::string lastPasted_;
    // Whether a key string has gone to the target in this run (see SendToRunTarget).
    bool keysSent_ = false;
    // Cancel came between two pieces of a long key string.
    bool cancelledInKeys_ = false;
    // Records pasted whole by the run.
    std::int64_t done_ = 0;
};

} // namespace skrivo
