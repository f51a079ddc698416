#pragma once

// The capture run: copies rows of a table shown by another program into the record store, one
// row per record, by sending that program Tab moves and Ctrl+C and lifting each copied cell off
// the clipboard. Plain C++ over the platform and the store; the control window drives it and
// answers the little it asks of the windows through CaptureView.

#include "exchange/Desktop.h"
#include "runs/RunCommon.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

class DataFileError;

// What the run asks of the windows besides its progress: the grid of the (hidden) main window, and
// the control window hidden at the end.
class CaptureView : public RunView {
public:
    virtual void ShowRecord(std::int32_t record) = 0;
    virtual void MarkFieldFilled(std::int32_t field) = 0;
    virtual void MarkFieldEmpty(std::int32_t field) = 0;
    virtual void HideControlWindow() = 0;
};

// The number of rows to copy as typed into Reps; nullopt when it is below 1 or does not fit in
// 32 bits.
std::optional<std::int32_t> ReadRecordCount(std::string_view text);

class CaptureRun {
public:
    // Copies into `store`, from its current record on, by the task lines of the active task file
    // at `taskPath`.
    CaptureRun(RecordStore& store, std::string taskPath, exchange::Desktop& platform,
               CaptureView& view);

    // The number of passes of the copy wait before a copy counts as not made; tests shorten it.
    void SetCopyWaitPasses(int passes) { copyWaitPasses_ = passes; }
    // The current record was added blank for this capture (Add New Records): a row left
    // unfinished there removes it again rather than leaving a blank record behind.
    void SetStartsOnAddedRecord(bool added) { startsOnAddedRecord_ = added; }

    // Start with the count typed into Reps, copying from `target`, the last foreign window in
    // the foreground (0: none seen yet). From Finished and Stopped the end of the run has been
    // done: the main window is back, raised, showing the record being filled last.
    RunOutcome Start(WindowId target, std::string_view repsText);

    // Cancel was pressed. During a run: asks it to end after the row being copied and returns
    // true. Without a run: false, and the window closes.
    bool Cancel();

    RunState State() const { return runState_; }
    WindowId Target() const { return runTarget_; }

private:
    // Why the task lines cannot fill the store's records; nullopt when they can.
    std::optional<std::string> CheckTaskLinesFitStore(const TaskLines& task) const;
    // Brings the target to the front and sends `keys`; on failure records the stop.
    bool SendKeys(const std::vector<platform::KeyStroke>& keys, std::int64_t record,
                  std::int64_t field);
    bool CopyRows(std::int32_t count, std::int32_t fields);
    void BeginRow(std::int32_t fields);
    // The row copied whole goes into the store in one write.
    bool WriteRow();
    bool CopyField();
    // The marker, then Ctrl+C; false (with the reason kept) when either fails.
    bool RequestCopy();
    bool CollectField();
    // A write of the store failed at `record`, `field`: the store is cut back to whole records
    // and the stop recorded; always false. The run goes on to its end like after any other stop.
    bool StoreFailed(const DataFileError& error, std::int64_t record, std::int64_t field);
    // Waits for the copy; nullopt when the run stopped (no copy in time, clipboard failure).
    std::optional<std::string> WaitForCopy();
    // After a stop: what became of a row left unfinished, and what the store keeps.
    void LeaveOutUnfinishedRow();
    void Finish();

    RecordStore& store_;
    std::string taskPath_;
    exchange::Desktop& platform_;
    CaptureView& view_;
    int copyWaitPasses_;
    RunState runState_ = RunState::Idle;
    WindowId runTarget_ = 0;
    // Index within the current record of the next field a copy fills.
    std::int32_t nextField_ = 0;
    // Read by Start before the first key.
    RunKeys keys_;
    bool startsOnAddedRecord_ = false;
    // Records from this index on were added blank for this capture.
    std::int32_t firstAdded_ = 0;
    // The fields of the row being copied; they reach the store only once the row is whole.
    std::vector<std::string> row_;
    bool rowOpen_ = false;
    // Whether the current record holds a row this run wrote.
    bool currentWritten_ = false;
    // Rows copied whole and stored.
    std::int64_t done_ = 0;
    std::optional<RunStop> stop_;
    // Whether a key string has gone to the target in this run: only the first brings it to the
    // front, the later ones need it to have kept the keyboard.
    bool keysSent_ = false;
    // Cancel came in the middle of a long key string: the row is left out, the run ends cancelled.
    bool cancelledInRow_ = false;
    // What went wrong with a store write that stopped the run.
    std::optional<DataFileError::Kind> storeErrorKind_;
    bool storeDiskFull_ = false;
};

} // namespace skrivo
