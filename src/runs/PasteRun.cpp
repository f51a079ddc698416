#include "runs/PasteRun.h"

#include "exchange/ExchangeLog.h"
#include "exchange/Timeouts.h"
#include "runs/KeyString.h"
#include "runs/RunTexts.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"

#include <limits>

namespace skrivo {

namespace {

constexpr const char* PasteKeys = "^{v}";
constexpr std::string_view LogKind = "paste";

// The store's length in records, rounded to the nearest whole record with halves to even, as
// the floating-point division would give it, without its loss of precision on large files.
std::int64_t RecordsInStore(std::int64_t length, std::int64_t recordLength) {
    std::int64_t count = length / recordLength;
    const std::int64_t remainder = length % recordLength;
    if (remainder > recordLength - remainder ||
        (remainder == recordLength - remainder && count % 2 == 1)) {
        ++count;
    }
    return count;
}

std::string ErrorText(const DataFileError& error) {
    return runtexts::FileUnreadable(error.Path(), error.Reason());
}

// Spreadsheets open an import dialog for such text, and that dialog takes the keyboard.
bool OpensDialogWhenPasted(const std::string& text) {
    return text.find_first_of("\r\n\t") != std::string::npos;
}

} // namespace

PasteRun::PasteRun(const RecordStore& store, const ActiveTask& task, std::string taskPath,
                   exchange::Desktop& platform, RunView& view)
    : store_(store), task_(task), taskPath_(std::move(taskPath)), platform_(platform), view_(view) {
}

RunOutcome PasteRun::Paste(PasteMode mode, WindowId target) {
    using Kind = RunOutcome::Kind;
    // The run yields to the windows between its keys; a second click from there would start a
    // second run inside the first.
    if (runState_ != RunState::Idle) {
        return {Kind::AlreadyRunning, {}};
    }
    if (target == 0) {
        LogRunRefused(LogKind, "no other program's window has been active yet");
        return {Kind::NoTarget, {}};
    }
    runTarget_ = target;

    std::variant<Plan, RunOutcome> prepared = Prepare(mode);
    if (RunOutcome* refused = std::get_if<RunOutcome>(&prepared)) {
        return std::move(*refused);
    }
    const Plan& plan = std::get<Plan>(prepared);

    runState_ = RunState::Running;
    keysSent_ = false;
    cancelledInKeys_ = false;
    lastPasted_.clear();
    done_ = 0;
    std::optional<RunStop> stop;
    const bool one = mode == PasteMode::ThisRecord;
    const std::int64_t firstRecord = one ? store_.CurrentRecord() : 0;
    const std::int64_t total = one ? 1 : plan.StoreRecords;
    LogRunStart(LogKind, total, firstRecord, target);
    if (StepStop sent = SendToTarget(plan.Keys.Start)) {
        stop = RunStop{firstRecord, plan.FieldOfRank.front(), *sent};
    } else if (one) {
        view_.ShowProgress({1, 1});
        stop = PasteRecord(plan, firstRecord);
        done_ = stop ? 0 : 1;
    } else {
        stop = PasteAll(plan);
    }
    if (cancelledInKeys_) {
        // Cancel within a long key string ends the run as a cancel between records would.
        stop.reset();
    }
    LogRunEnd(LogKind, runtexts::PastedVerb, done_, total, stop);
    const std::string summary = RunSummary(runtexts::PastedVerb, done_, total, stop);
    Finish();
    if (stop) {
        return {Kind::Stopped,
                RunStopText(runtexts::PastedVerb, done_, *stop, runtexts::PastedKept), summary};
    }
    return {Kind::Finished, {}, summary};
}

bool PasteRun::Cancel() {
    if (runState_ == RunState::Idle) {
        return false;
    }
    if (runState_ == RunState::Running) {
        runState_ = RunState::CancelRequested;
    }
    // Pressing Cancel activated our window; the run's next keys must find the target.
    exchange::LogIfFailed("the target back in front after a cancel",
                          platform_.windows.BringToFront(runTarget_));
    return true;
}

std::variant<PasteRun::Plan, RunOutcome> PasteRun::Prepare(PasteMode mode) {
    using Kind = RunOutcome::Kind;
    // Why the run does not start, with the word that nothing was pasted.
    const auto refuse = [](const std::string& text) {
        LogRunRefused(LogKind, text);
        return RunOutcome{Kind::Refused, text + runtexts::NothingPasted};
    };
    TaskLines task;
    try {
        task = ReadTaskLines(taskPath_);
    } catch (const DataFileError& error) {
        return refuse(ErrorText(error));
    }
    switch (task.Result) {
    case TaskLines::Status::Missing:
        platform_.system.PlayAlertSound();
        LogRunRefused(LogKind, MissingTaskText(taskPath_));
        return RunOutcome{Kind::TaskMissing, MissingTaskText(taskPath_)};
    case TaskLines::Status::Unusable:
        return refuse(runtexts::TaskLinesUnusable);
    case TaskLines::Status::Read:
        break;
    }

    // The paste order and the store's shape come from the task loaded at start-up; the run
    // refuses a Current.tsk that no longer has its number of fields.
    const std::size_t fields = task.Lines.size();
    if (task_.PasteRank.size() != fields ||
        static_cast<std::size_t>(store_.FieldCount()) != fields || store_.RecordLength() <= 0) {
        return refuse(runtexts::TaskChangedSinceLoaded);
    }

    Plan plan;
    plan.FieldOfRank.assign(fields, -1);
    for (std::size_t line = 0; line < fields; ++line) {
        const std::int32_t rank = task_.PasteRank[line];
        if (rank >= 0 && static_cast<std::size_t>(rank) < fields && plan.FieldOfRank[rank] < 0) {
            plan.FieldOfRank[rank] = static_cast<std::int32_t>(line);
        }
    }
    std::vector<std::int32_t> ascending;
    ascending.reserve(fields);
    for (const std::int32_t field : plan.FieldOfRank) {
        if (field < 0) {
            break;
        }
        ascending.push_back(task.PasteNumbers[field]);
    }
    // A rank without a field (repeated paste numbers) or moves that would go backwards.
    std::optional<CursorMoves> moves;
    if (ascending.size() == fields) {
        moves = BuildCursorMoves(ascending);
    }
    if (!moves) {
        return refuse(runtexts::PasteNumbersMustDiffer);
    }
    std::optional<RunKeys> keys = ReadRunKeys(PasteKeys, *moves);
    if (!ColumnsWithinReach(ascending) || !keys) {
        return refuse(runtexts::PasteNumbersTooFarApart(MaxKeyRepeat));
    }
    if (std::optional<std::string> untypable = RunKeysNotTypable(platform_, *keys)) {
        return refuse(*untypable);
    }
    plan.Keys = std::move(*keys);

    try {
        plan.StoreRecords =
            RecordsInStore(OpenDataFile(store_.Path()).Length(), store_.RecordLength());
    } catch (const DataFileError& error) {
        return refuse(ErrorText(error));
    }
    // Records are addressed with 32-bit indexes.
    if (mode == PasteMode::AllRecords &&
        plan.StoreRecords > std::numeric_limits<std::int32_t>::max()) {
        return refuse(runtexts::StoreTooLargeToPaste);
    }
    return plan;
}

std::optional<RunStop> PasteRun::PasteAll(const Plan& plan) {
    ProgressMeter meter(plan.StoreRecords);
    for (std::int64_t record = 0; record < plan.StoreRecords; ++record) {
        view_.ShowProgress(meter.Begin(record, ProgressMeter::Clock::now()));
        platform_.system.Yield();
        if (std::optional<RunStop> stop = PasteRecord(plan, record)) {
            return stop;
        }
        ++done_;
        // A cancel takes effect between records, never inside one.
        if (runState_ == RunState::CancelRequested) {
            break;
        }
        if (record + 1 < plan.StoreRecords) {
            if (StepStop sent = SendToTarget(plan.Keys.NextRowMove)) {
                return RunStop{record + 1, plan.FieldOfRank.front(), *sent};
            }
        }
    }
    return std::nullopt;
}

std::optional<RunStop> PasteRun::PasteRecord(const Plan& plan, std::int64_t record) {
    const std::int32_t fields = static_cast<std::int32_t>(plan.FieldOfRank.size());
    std::vector<std::string> values;
    try {
        values = store_.ReadFields(static_cast<std::int32_t>(record), 0, fields);
    } catch (const DataFileError& error) {
        return RunStop{record, plan.FieldOfRank.front(), ErrorText(error)};
    }
    for (std::int32_t rank = 0; rank < fields; ++rank) {
        const std::int32_t field = plan.FieldOfRank[rank];
        if (rank > 0) {
            if (StepStop sent = SendToTarget(plan.Keys.FieldMoves[rank - 1])) {
                return RunStop{record, field, *sent};
            }
        }
        // An empty field keeps its moves, so that the fields after it land in their own cells.
        if (const std::string& text = values[field]; !text.empty()) {
            if (StepStop pasted = PasteText(plan, text)) {
                return RunStop{record, field, *pasted};
            }
        }
    }
    return std::nullopt;
}

PasteRun::StepStop PasteRun::SendToTarget(const std::vector<platform::KeyStroke>& keys) {
    const KeysOutcome sent = SendToRunTarget(platform_, runTarget_, keys, !keysSent_, [this] {
        return runState_ == RunState::CancelRequested;
    });
    keysSent_ = true;
    switch (sent.sent) {
    case KeysSent::Sent:
        return std::nullopt;
    case KeysSent::Cancelled:
        cancelledInKeys_ = true;
        return std::string();
    case KeysSent::NotInFront: {
        std::string reason = runtexts::TargetNotInFront(runtexts::DesktopFailure(sent.failure));
        if (OpensDialogWhenPasted(lastPasted_)) {
            reason += runtexts::LastPasteOpensDialog;
        }
        return reason;
    }
    case KeysSent::KeyboardTakenBefore:
        return std::string(runtexts::TargetLostKeyboard);
    case KeysSent::KeyboardTakenDuring:
        return std::string(runtexts::TargetLostKeyboardDuringKeys);
    case KeysSent::NotSent:
        break;
    }
    return runtexts::DesktopFailure(sent.failure);
}

PasteRun::StepStop PasteRun::PasteText(const Plan& plan, const std::string& text) {
    platform::Result set = platform_.clipboard.SetText(text);
    for (int retry = 0; !set && retry < timeouts::ClipboardSetRetries; ++retry) {
        platform_.system.Yield();
        set = platform_.clipboard.SetText(text);
    }
    if (!set) {
        return runtexts::TextNotOnClipboard(runtexts::DesktopFailure(set));
    }
    if (StepStop sent = SendToTarget(plan.Keys.AtCell)) {
        return sent;
    }
    lastPasted_ = text;
    // Until the target has fetched the text, changing the clipboard could put the next field
    // into this cell.
    const platform::Result taken = platform_.clipboard.WaitPasteTaken(runTarget_);
    if (taken) {
        return std::nullopt;
    }
    if (taken.kind == platform::FailureKind::ClipboardTaken) {
        return runtexts::ClipboardTakenBeforePaste +
               std::string(runtexts::ClipboardTakenBeforeRead);
    }
    return runtexts::DesktopFailure(taken);
}

void PasteRun::Finish() {
    const WindowId mainWindow = view_.ShowMainWindow();
    platform_.system.Yield();
    // Above the other windows again, without taking the keyboard from the target.
    ReturnToMainWindow(platform_, mainWindow, false);
    runState_ = RunState::Idle;
}

} // namespace skrivo
