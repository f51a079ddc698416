#include "runs/CaptureRun.h"

#include "exchange/CopyWait.h"
#include "exchange/ExchangeLog.h"
#include "exchange/Timeouts.h"
#include "runs/KeyString.h"
#include "runs/RunTexts.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"
#include "tasks/NumberText.h"

#include <limits>
#include <system_error>
#include <vector>

namespace skrivo {

namespace {

constexpr std::string_view CopyKeys = "^{c}";
constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view LogKind = "capture";

std::string CopyTimeOutText() {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeouts::CopyWaitPasses *
                                                                 timeouts::CopyWaitPassWait);
    return runtexts::CopyTimedOut(seconds.count());
}

} // namespace

std::optional<std::int32_t> ReadRecordCount(std::string_view text) {
    const double count = RoundHalfEven(ReadNumber(text));
    if (!(count >= 1 && count <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
}

CaptureRun::CaptureRun(RecordStore& store, std::string taskPath, exchange::Desktop& platform,
                       CaptureView& view)
    : store_(store), taskPath_(std::move(taskPath)), platform_(platform), view_(view),
      copyWaitPasses_(timeouts::CopyWaitPasses) {}

RunOutcome CaptureRun::Start(WindowId target, std::string_view repsText) {
    using Kind = RunOutcome::Kind;
    // The run yields to the windows between its keys; a second Start from there would send a
    // second run's keys into the first one's row.
    if (runState_ != RunState::Idle) {
        return {Kind::AlreadyRunning, {}};
    }
    if (target == 0) {
        LogRunRefused(LogKind, "no other program's window has been active yet");
        return {Kind::NoTarget, {}};
    }
    runTarget_ = target;

    TaskLines task;
    try {
        task = ReadTaskLines(taskPath_);
    } catch (const DataFileError& error) {
        // Refused like any other task that cannot drive a run, as the paste run refuses it: a
        // task file gone bad is no reason to end the program.
        const std::string refused = runtexts::FileUnreadable(error.Path(), error.Reason());
        LogRunRefused(LogKind, refused);
        return {Kind::Refused, refused};
    }
    if (task.Result == TaskLines::Status::Missing) {
        platform_.system.PlayAlertSound();
        LogRunRefused(LogKind, MissingTaskText(taskPath_));
        return {Kind::TaskMissing, MissingTaskText(taskPath_)};
    }
    if (std::optional<std::string> refused = CheckTaskLinesFitStore(task)) {
        LogRunRefused(LogKind, *refused);
        return {Kind::Refused, std::move(*refused)};
    }
    const std::optional<CursorMoves> moves = BuildCursorMoves(task.CopyNumbers);
    if (!moves) {
        LogRunRefused(LogKind, runtexts::CopyNumbersMustRise);
        return {Kind::Refused, runtexts::CopyNumbersMustRise};
    }
    std::optional<RunKeys> keys = ReadRunKeys(CopyKeys, *moves);
    if (!ColumnsWithinReach(task.CopyNumbers) || !keys) {
        const std::string refused = runtexts::CopyNumbersTooFarApart(MaxKeyRepeat);
        LogRunRefused(LogKind, refused);
        return {Kind::Refused, refused};
    }

    if (std::optional<std::string> untypable = RunKeysNotTypable(platform_, *keys)) {
        const std::string refused = *untypable + runtexts::NothingSent;
        LogRunRefused(LogKind, refused);
        return {Kind::Refused, refused};
    }

    const std::optional<std::int32_t> count = ReadRecordCount(repsText);
    if (!count) {
        platform_.system.PlayAlertSound();
        LogRunRefused(LogKind, "the record count \"" + std::string(repsText) + "\" is refused");
        return {Kind::CountRefused, {}};
    }

    runState_ = RunState::Running;
    nextField_ = 0;
    keysSent_ = false;
    cancelledInRow_ = false;
    stop_.reset();
    storeErrorKind_.reset();
    storeDiskFull_ = false;
    rowOpen_ = false;
    currentWritten_ = false;
    done_ = 0;
    firstAdded_ = startsOnAddedRecord_ ? store_.CurrentRecord() : store_.RecordCount();
    keys_ = std::move(*keys);
    LogRunStart(LogKind, *count, store_.CurrentRecord(), target);
    const bool copied = CopyRows(*count, static_cast<std::int32_t>(task.Lines.size()));
    if (!copied) {
        LeaveOutUnfinishedRow();
    }
    Finish();
    LogRunEnd(LogKind, runtexts::CapturedVerb, done_, *count, stop_);
    const std::string summary = RunSummary(runtexts::CapturedVerb, done_, *count, stop_);
    if (stop_) {
        return {Kind::Stopped,
                RunStopText(runtexts::CapturedVerb, done_, *stop_, runtexts::CapturedKept),
                summary};
    }
    return {Kind::Finished, {}, summary};
}

bool CaptureRun::Cancel() {
    if (runState_ == RunState::Idle) {
        return false;
    }
    if (runState_ == RunState::Running) {
        runState_ = RunState::CancelRequested;
    }
    return true;
}

std::optional<std::string> CaptureRun::CheckTaskLinesFitStore(const TaskLines& task) const {
    const std::string& path = taskPath_;
    if (task.Result != TaskLines::Status::Read || task.Lines.empty()) {
        return runtexts::TaskWithoutLines(path);
    }
    // Fields are addressed by arithmetic: more task lines than the records have fields would
    // write into the next record.
    if (static_cast<std::int64_t>(task.Lines.size()) != store_.FieldCount()) {
        return runtexts::TaskLinesChanged(path, task.Lines.size(), store_.FieldCount());
    }
    return std::nullopt;
}

bool CaptureRun::SendKeys(const std::vector<platform::KeyStroke>& keys, std::int64_t record,
                          std::int64_t field) {
    const KeysOutcome sent = SendToRunTarget(platform_, runTarget_, keys, !keysSent_, [this] {
        return runState_ == RunState::CancelRequested;
    });
    keysSent_ = true;
    switch (sent.sent) {
    case KeysSent::Sent:
        return true;
    case KeysSent::Cancelled:
        cancelledInRow_ = true;
        return false;
    case KeysSent::NotInFront:
        stop_ = RunStop{record, field,
                        runtexts::CopySourceNotInFront(runtexts::DesktopFailure(sent.failure))};
        return false;
    case KeysSent::KeyboardTakenBefore:
        stop_ = RunStop{record, field, runtexts::SourceLostKeyboard};
        return false;
    case KeysSent::KeyboardTakenDuring:
        stop_ = RunStop{record, field, runtexts::SourceLostKeyboardDuringKeys};
        return false;
    case KeysSent::NotSent:
        stop_ =
            RunStop{record, field, runtexts::KeysNotSent(runtexts::DesktopFailure(sent.failure))};
        return false;
    }
    return false;
}

bool CaptureRun::CopyRows(std::int32_t count, std::int32_t fields) {
    ProgressMeter meter(count);
    if (!SendKeys(keys_.Start, store_.CurrentRecord(), 0)) {
        return false;
    }
    for (std::int32_t row = 1; row <= count; ++row) {
        view_.ShowProgress(meter.Begin(done_, ProgressMeter::Clock::now()));
        BeginRow(fields);
        if (!CopyField()) {
            return false;
        }
        for (const std::vector<platform::KeyStroke>& move : keys_.FieldMoves) {
            if (!SendKeys(move, store_.CurrentRecord(), nextField_) || !CopyField()) {
                return false;
            }
        }
        if (!WriteRow()) {
            return false;
        }
        if (row == count) {
            break;
        }
        platform_.system.Yield();
        if (runState_ != RunState::Running) {
            break;
        }
        if (!SendKeys(keys_.NextRowMove, std::int64_t{store_.CurrentRecord()} + 1, 0)) {
            return false;
        }
        if (store_.CurrentRecord() >= store_.RecordCount() - 1) {
            try {
                store_.AppendBlankRecord();
            } catch (const DataFileError& error) {
                return StoreFailed(error, std::int64_t{store_.CurrentRecord()} + 1, 0);
            }
        } else {
            store_.SetCurrentRecord(store_.CurrentRecord() + 1);
        }
        view_.ShowRecord(store_.CurrentRecord());
        nextField_ = 0;
        currentWritten_ = false;
    }
    return true;
}

void CaptureRun::BeginRow(std::int32_t fields) {
    row_.assign(static_cast<std::size_t>(fields), std::string());
    rowOpen_ = true;
    for (std::int32_t field = 0; field < fields; ++field) {
        view_.MarkFieldEmpty(field);
    }
}

bool CaptureRun::WriteRow() {
    try {
        store_.WriteFields(store_.CurrentRecord(), 0, row_);
    } catch (const DataFileError& error) {
        return StoreFailed(error, store_.CurrentRecord(), 0);
    }
    rowOpen_ = false;
    currentWritten_ = true;
    ++done_;
    return true;
}

bool CaptureRun::CopyField() {
    if (!RequestCopy()) {
        return false;
    }
    platform_.system.Yield();
    return CollectField();
}

bool CaptureRun::RequestCopy() {
    // Without the marker, text left by an earlier copy would be taken for this one. What it
    // replaces is the source's copy of the last cell: its text is all that is worth keeping, and
    // fetching every format (LibreOffice renders some on demand) would slow every cell.
    if (const platform::Result placed =
            platform_.clipboard.PlaceMarker(exchange::CellClipboard::Keep::TextOnly);
        !placed) {
        stop_ = RunStop{store_.CurrentRecord(), nextField_,
                        runtexts::ClipboardNotPrepared(runtexts::DesktopFailure(placed))};
        return false;
    }
    return SendKeys(keys_.AtCell, store_.CurrentRecord(), nextField_);
}

bool CaptureRun::CollectField() {
    std::optional<std::string> copied = WaitForCopy();
    if (!copied) {
        return false;
    }
    std::string& text = *copied;
    if (text.ends_with(CrLf)) {
        text.resize(text.size() - CrLf.size());
    }
    if (!text.empty()) {
        view_.MarkFieldFilled(nextField_);
    }
    row_[static_cast<std::size_t>(nextField_)] = std::move(text);
    ++nextField_;
    return true;
}

bool CaptureRun::StoreFailed(const DataFileError& error, std::int64_t record, std::int64_t field) {
    stop_ = RunStop{record, field, runtexts::StoreNotWritten(error.Path(), error.Reason())};
    storeErrorKind_ = error.ErrorKind();
    storeDiskFull_ = error.DiskFull();
    return false;
}

void CaptureRun::LeaveOutUnfinishedRow() {
    const std::int32_t record = store_.CurrentRecord();
    const std::string name = runtexts::RecordName(std::int64_t{record} + 1);
    std::string unfinished;
    if (record >= firstAdded_ && !currentWritten_) {
        // A record added blank for this capture that got no row goes again.
        try {
            store_.RemoveLastRecord();
            unfinished = rowOpen_ ? runtexts::PartRowLeftOut(name)
                                  : std::string(runtexts::BlankRecordTakenAway);
        } catch (const DataFileError&) {
            unfinished = rowOpen_ ? runtexts::PartRowLeftBlank(name) : std::string();
        }
    } else if (rowOpen_) {
        // Only whole rows are ever written, so an existing record still holds what it held.
        unfinished = runtexts::RecordKeepsItsRow(name);
    }
    if (!stop_) {
        // Cancelled within a row: it is left out like the row of a stop, and the run ends as
        // cancelled.
        return;
    }
    if (!storeErrorKind_) {
        stop_->kept = unfinished.empty() ? std::string() : runtexts::WholeRowsKept(unfinished);
        return;
    }
    // A write cut short leaves part of a record at the end of the file; what comes before it
    // is whole and stays. A store whose size another program changed is not ours to cut.
    std::string kept;
    if (*storeErrorKind_ == DataFileError::Kind::SizeChangedByAnotherProgram) {
        stop_->kept = unfinished;
        return;
    }
    try {
        const std::int32_t whole = store_.TrimToWholeRecords();
        kept = runtexts::StoreHoldsWholeRecords(whole);
    } catch (const DataFileError& trimError) {
        kept = runtexts::StoreNotCutBack(trimError.Reason());
    }
    if (!unfinished.empty()) {
        kept += " " + unfinished;
    }
    if (storeDiskFull_) {
        kept += runtexts::FreeDiskSpace;
    }
    stop_->kept = std::move(kept);
}

std::optional<std::string> CaptureRun::WaitForCopy() {
    using End = exchange::CopyWaited::End;
    exchange::CopyWaited copied =
        exchange::AwaitCopy(platform_.clipboard, platform_.system, runTarget_, copyWaitPasses_,
                            [this] { return RequestCopy(); });
    switch (copied.end) {
    case End::Copied:
        return std::move(copied.text);
    case End::TimedOut:
        // Keys sent on would go to whatever holds the source's keyboard now (an open menu or
        // dialog), so the run stops here rather than going on with the row.
        runState_ = RunState::TimedOut;
        stop_ = RunStop{store_.CurrentRecord(), nextField_, CopyTimeOutText()};
        break;
    case End::Unreadable:
        stop_ = RunStop{store_.CurrentRecord(), nextField_, runtexts::CopiedTextUnreadable};
        break;
    case End::KeptTaken:
        stop_ = RunStop{store_.CurrentRecord(), nextField_, runtexts::ClipboardKeptTaken};
        break;
    case End::CopyAgainFailed:
        // RequestCopy said why.
        break;
    }
    return std::nullopt;
}

void CaptureRun::Finish() {
    view_.HideControlWindow();
    // Once, at the end: the last cell stays on the clipboard in every format the source gave it.
    exchange::LogIfFailed(
        "the marker at the end of a capture",
        platform_.clipboard.PlaceMarker(exchange::CellClipboard::Keep::AllFormats));
    // A store that took no row stays as it was, so that the next Add New Records fills its blank
    // record rather than adding one after it.
    if (done_ > 0) {
        store_.MarkFilled();
    }
    view_.ShowRecord(store_.CurrentRecord());
    const WindowId mainWindow = view_.ShowMainWindow();
    // Raising through the topmost band brings the main window above every other window.
    ReturnToMainWindow(platform_, mainWindow, true);
    runState_ = RunState::Idle;
}

} // namespace skrivo
