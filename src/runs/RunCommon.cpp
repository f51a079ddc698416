#include "runs/RunCommon.h"

#include "exchange/ExchangeLog.h"
#include "exchange/Timeouts.h"
#include "runs/KeyString.h"
#include "runs/RunTexts.h"
#include "runs/RunsLog.h"

namespace skrivo {

namespace {

constexpr std::string_view StartKeys = "{TAB}+{TAB}";
// Time left below this many seconds is shown in seconds, from there on in minutes.
constexpr std::int64_t SecondsShownBelow = 100;

std::string Tabs(std::int64_t count) {
    return "{TAB " + std::to_string(count) + "}";
}

} // namespace

std::optional<CursorMoves> BuildCursorMoves(const std::vector<std::int32_t>& columns) {
    if (columns.empty() || columns.front() < 1) {
        return std::nullopt;
    }
    CursorMoves moves;
    for (std::size_t k = 0; k + 1 < columns.size(); ++k) {
        if (columns[k + 1] <= columns[k]) {
            return std::nullopt;
        }
        moves.FieldMoves.push_back(Tabs(std::int64_t{columns[k + 1]} - columns[k]));
    }
    const std::int64_t back = std::int64_t{columns.back()} - columns.front();
    // A row of one column needs no Shift+Tab at all.
    moves.NextRowMove = back == 0 ? "{DOWN}" : "{DOWN}+" + Tabs(back);
    return moves;
}

std::optional<RunKeys> ReadRunKeys(std::string_view atCell, const CursorMoves& moves) {
    RunKeys keys;
    auto read = [](std::string_view text, std::vector<platform::KeyStroke>& strokes) {
        std::optional<std::vector<platform::KeyStroke>> parsed = ParseKeyString(text);
        if (parsed) {
            strokes = std::move(*parsed);
        }
        return parsed.has_value();
    };
    keys.FieldMoves.resize(moves.FieldMoves.size());
    bool valid = read(StartKeys, keys.Start) && read(atCell, keys.AtCell) &&
                 read(moves.NextRowMove, keys.NextRowMove);
    for (std::size_t k = 0; valid && k < moves.FieldMoves.size(); ++k) {
        valid = read(moves.FieldMoves[k], keys.FieldMoves[k]);
    }
    if (!valid) {
        return std::nullopt;
    }
    return keys;
}

std::optional<std::string> RunKeysNotTypable(exchange::Desktop& platform, const RunKeys& keys) {
    std::vector<const std::vector<platform::KeyStroke>*> all{&keys.Start, &keys.AtCell,
                                                             &keys.NextRowMove};
    for (const auto& move : keys.FieldMoves) {
        all.push_back(&move);
    }
    for (const auto* strokes : all) {
        if (platform::Result typable = platform.keyboard.CheckTypable(*strokes); !typable) {
            return runtexts::DesktopFailure(typable);
        }
    }
    return std::nullopt;
}

bool ColumnsWithinReach(const std::vector<std::int32_t>& columns) {
    return columns.empty() ||
           std::int64_t{columns.back()} - std::int64_t{columns.front()} <= MaxKeyRepeat;
}

std::string RecordsDone(std::int64_t done, std::string_view verb) {
    return std::to_string(done) + (done == 1 ? " record " : " records ") + std::string(verb);
}

std::string RunSummary(std::string_view verb, std::int64_t done, std::int64_t total,
                       const std::optional<RunStop>& stop) {
    if (stop) {
        return RecordsDone(done, verb) + ", stopped at record " + std::to_string(stop->record + 1) +
               ", field " + std::to_string(stop->field + 1) + ": " + stop->reason;
    }
    if (done < total) {
        return std::to_string(done) + " of " + RecordsDone(total, verb) + ", then cancelled";
    }
    return RecordsDone(done, verb);
}

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void LogRunStart(std::string_view kind, std::int64_t records, std::int64_t firstRecord,
                 WindowId target) {
    qCInfo(runsLog).noquote() << Text(kind) << "run started:" << records
                              << (records == 1 ? "record" : "records") << "from record"
                              << firstRecord + 1 << "into window"
                              << QStringLiteral("0x%1").arg(target, 0, 16);
}

void LogRunEnd(std::string_view kind, std::string_view verb, std::int64_t done, std::int64_t total,
               const std::optional<RunStop>& stop) {
    const char* outcome = stop ? "stopped" : done < total ? "cancelled" : "finished";
    qCInfo(runsLog).noquote() << Text(kind) << "run ended," << outcome << "-"
                              << Text(RunSummary(verb, done, total, stop));
}

void LogRunRefused(std::string_view kind, std::string_view reason) {
    qCInfo(runsLog).noquote() << Text(kind) << "run not started:" << Text(reason);
}

std::string RunStopText(std::string_view verb, std::int64_t done, const RunStop& stop,
                        std::string_view keptByDefault) {
    const std::string summary = RunSummary(verb, done, done, stop);
    qCDebug(runsLog) << summary.c_str();
    return summary + "\n\n" + (stop.kept.empty() ? std::string(keptByDefault) : stop.kept);
}

std::string ProgressText(const RunProgress& progress) {
    std::string text =
        "Record " + std::to_string(progress.record) + " of " + std::to_string(progress.total);
    if (progress.left) {
        const std::int64_t seconds = progress.left->count();
        // Minutes once the seconds stop meaning much; rounded up, so that the last minute
        // never reads as none.
        text += seconds < SecondsShownBelow
                    ? ", about " + std::to_string(seconds) + " s left"
                    : ", about " + std::to_string((seconds + 59) / 60) + " min left";
    }
    return text;
}

RunProgress ProgressMeter::Begin(std::int64_t done, Clock::time_point now) {
    RunProgress progress{done + 1, total_, std::nullopt};
    if (done == 1) {
        firstDone_ = now;
    } else if (done > 1 && firstDone_) {
        const auto perRecord = (now - *firstDone_) / (done - 1);
        const auto left = perRecord * (total_ - done);
        progress.left = std::chrono::ceil<std::chrono::seconds>(left);
    }
    return progress;
}

std::string MissingTaskText(const std::string& path) {
    return "The file - " + path + " is Missing";
}

namespace {

// The target lost the keyboard, before the keys (`lost` KeyboardTakenBefore) or while they went to
// it. A click on the run window's Cancel takes the keyboard too, so a cancel is looked for first.
// Bringing the target to the front then tells a target that closed (or whose dialog holds the
// keyboard) from one that another window took the keyboard from.
KeysOutcome KeyboardLost(exchange::Desktop& platform, WindowId target,
                         const std::function<bool()>& cancelled, KeysSent lost) {
    platform.system.Yield();
    if (cancelled && cancelled()) {
        return {KeysSent::Cancelled};
    }
    if (platform::Result front = platform.windows.BringToFront(target); !front) {
        return {KeysSent::NotInFront, std::move(front)};
    }
    qCDebug(runsLog) << (lost == KeysSent::KeyboardTakenBefore
                             ? "keys not sent: another window had the keyboard"
                             : "another window took the keyboard while keys were sent");
    return {lost};
}

} // namespace

KeysOutcome SendToRunTarget(exchange::Desktop& platform, WindowId target,
                            const std::vector<platform::KeyStroke>& keys, bool firstOfRun,
                            const std::function<bool()>& cancelled) {
    if (!firstOfRun && !platform.windows.HasKeyboard(target)) {
        return KeyboardLost(platform, target, cancelled, KeysSent::KeyboardTakenBefore);
    }
    // Keys go to whichever window has the focus, so none is sent unless the target has it.
    if (platform::Result front = platform.windows.BringToFront(target); !front) {
        return {KeysSent::NotInFront, std::move(front)};
    }
    std::size_t from = 0;
    do {
        if (from > 0) {
            platform.system.Yield();
            if (cancelled && cancelled()) {
                qCDebug(runsLog) << "cancelled after" << from << "of" << keys.size() << "keys";
                return {KeysSent::Cancelled};
            }
            if (!platform.windows.HasKeyboard(target)) {
                return KeyboardLost(platform, target, cancelled, KeysSent::KeyboardTakenDuring);
            }
        }
        const std::size_t to = std::min(keys.size(), from + KeysPerPiece);
        const std::vector<platform::KeyStroke> piece(
            keys.begin() + static_cast<std::ptrdiff_t>(from),
            keys.begin() + static_cast<std::ptrdiff_t>(to));
        if (platform::Result sent = platform.keyboard.Send(piece, true); !sent) {
            return {KeysSent::NotSent, std::move(sent)};
        }
        from = to;
    } while (from < keys.size());
    if (!platform.windows.HasKeyboard(target)) {
        return KeyboardLost(platform, target, cancelled, KeysSent::KeyboardTakenDuring);
    }
    return {};
}

void ReturnToMainWindow(exchange::Desktop& platform, WindowId mainWindow, bool activate) {
    for (int attempt = 1; attempt <= timeouts::MainWindowReturnAttempts; ++attempt) {
        const bool raised = (!activate || platform.windows.BringToFront(mainWindow)) &&
                            platform.windows.SetTopmost(mainWindow);
        exchange::LogIfFailed("the main window back to the normal band",
                              platform.windows.ClearTopmost(mainWindow));
        if (raised) {
            return;
        }
        qCDebug(runsLog) << "the main window is not up yet; attempt" << attempt;
        platform.system.Yield();
    }
}

} // namespace skrivo
