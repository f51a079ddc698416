#include "exchange/CellClipboard.h"

#include "exchange/ExchangeLog.h"
#include "exchange/Timeouts.h"
#include "platform/ClipboardText.h"

#include <algorithm>
#include <memory>

namespace skrivo::exchange {

namespace {

using platform::ClipboardFetch;
using platform::ClipboardOwner;
using platform::FailureKind;
using Status = ClipboardText::Status;

const std::string markerValue = "ok";
// Clipboard managers that know this hint (KDE's Klipper, CopyQ) keep no history of the content
// and skip reading it: each field of a paste is on the clipboard for milliseconds, and a manager
// that stores thousands of them floods the user's history and slows the target down. It is offered
// only once a reader other than a paste target has been seen: GTK programs (Gnumeric) copied from
// or pasted into ran 15 % slower with it on the list.
const std::string historyHintValue = "secret";

platform::ClipboardFormat Tag(std::string_view name, const std::string& value) {
    return {std::string(name), {}, 8, std::make_shared<const std::string>(value)};
}

} // namespace

CellClipboard::CellClipboard(platform::Platform& platform, std::size_t keptLimit)
    : platform_(platform), clipboard_(platform.clipboard), keptLimit_(keptLimit) {}

platform::ClipboardOffer CellClipboard::OfferOf(const Content& content) const {
    platform::ClipboardOffer offer;
    if (content.text) {
        offer.text = std::make_shared<const std::string>(*content.text);
    }
    offer.formats = content.formats;
    if (content.marker) {
        offer.formats.push_back(Tag(MarkerFormat, markerValue));
    }
    if (content.transient) {
        offer.formats.push_back(Tag(HistoryHintFormat, historyHintValue));
    }
    return offer;
}

Result CellClipboard::Failure(FailureKind otherwise) const {
    return Result::Fail(clipboard_.Connected() ? otherwise : FailureKind::NoConnection);
}

void CellClipboard::NoteFetches() {
    if (!owned_) {
        return;
    }
    const bool textOnlyList = content_.text && content_.formats.empty();
    for (const ClipboardFetch& fetch : clipboard_.Fetches()) {
        // Nobody pastes the marker's text during a capture but a clipboard manager (or the user).
        if (fetch.what == ClipboardFetch::What::Text && content_.marker) {
            readerSeen_ = true;
        }
        if (fetch.what == ClipboardFetch::What::FormatList && !textOnlyList) {
            otherListServed_ = std::max(otherListServed_.value_or(fetch.when), fetch.when);
        }
    }
}

Result CellClipboard::TakeOwnership(Content content, bool ownedBefore) {
    NoteFetches();
    if (Result owned = clipboard_.Own(OfferOf(content)); !owned) {
        owned_ = false;
        content_ = {};
        return owned;
    }
    content_ = std::move(content);
    owned_ = true;
    requestorOf_.clear();
    if (!ownedBefore) {
        // Any program may have fetched the other owner's list just before.
        formatListsGone_ = clipboard_.Now() + timeouts::TargetFormatListAge;
    } else if (otherListServed_) {
        // Of our own lists, only one that named kept formats or no text can lead a target astray,
        // and we know when we last handed one out.
        formatListsGone_ =
            std::max(formatListsGone_, *otherListServed_ + timeouts::TargetFormatListAge);
    }
    reportedChanges_ = clipboard_.OwnerChanges();
    changesAtOwnership_ = reportedChanges_;
    readsBeforePaste_ = 0;
    earlyReaders_.clear();
    return Result::Ok();
}

ClipboardText CellClipboard::ReadOwnersText(const ClipboardOwner& owner) {
    return clipboard_.ReadText(owner, clipboard_.Now() + timeouts::ClipboardTextReadWait,
                               keptLimit_);
}

Result CellClipboard::PlaceMarker(Keep keep) {
    const ClipboardOwner owner = clipboard_.Owner();
    if (owner.kind == ClipboardOwner::Kind::Unreachable) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (owner.kind == ClipboardOwner::Kind::Us && owned_) {
        // Our own text stays; only the marker joins it.
        NoteFetches();
        content_.marker = true;
        if (clipboard_.Reoffer(OfferOf(content_))) {
            ExchangeLog("marker joins our own clipboard");
            reportedChanges_ = clipboard_.OwnerChanges();
            return Result::Ok();
        }
    }
    Content content;
    content.marker = true;
    if (owner.kind == ClipboardOwner::Kind::Other) {
        ClipboardText current = ReadOwnersText(owner);
        if (current.status == Status::Failed) {
            return Result::Fail(FailureKind::NoConnection);
        }
        // Taking the clipboard would destroy what cannot be kept; a capture's copies replace it
        // anyway, so only the marker that is meant to keep the user's clipboard leaves it alone.
        if (current.cutOff && keep == Keep::AllFormats) {
            ExchangeLog("the clipboard's text is too large or too slow to keep; left alone");
            return Result::Fail(FailureKind::ClipboardNotKeepable);
        }
        if (current.status == Status::Text) {
            content.text = std::move(current.text);
        }
        if (keep == Keep::AllFormats) {
            content.formats = clipboard_.ReadFormats(
                clipboard_.Now() + timeouts::ClipboardKeepFormatsWait, keptLimit_);
            // Our own tags are never another program's to keep.
            std::erase_if(content.formats, [](const platform::ClipboardFormat& format) {
                return format.name == MarkerFormat || format.name == HistoryHintFormat;
            });
        }
    }
    // The marker before each copy of a capture holds the last cell, which a manager has seen.
    content.transient = keep == Keep::TextOnly && readerSeen_;
    if (Result owned = TakeOwnership(std::move(content), false); !owned) {
        return owned;
    }
    if (owner.kind == ClipboardOwner::Kind::Other) {
        // The owner we took the clipboard from hears of it on its own schedule. LibreOffice, told
        // to copy before it has heard, drops the new copy when the news arrives and then offers
        // no text at all, so the copy that follows the marker would never come.
        clipboard_.WaitUntil(clipboard_.Now() + timeouts::OwnerLossSettle,
                             [&] { return clipboard_.OwnerChanges() != changesAtOwnership_; });
    }
    if (!clipboard_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    return Result::Ok();
}

bool CellClipboard::MarkerPresent() {
    if (!owned_ || !content_.marker) {
        return false;
    }
    if (!clipboard_.Owned()) {
        owned_ = false;
        content_ = {};
        return false;
    }
    return true;
}

bool CellClipboard::WaitForChange(std::chrono::milliseconds timeout) {
    if (!clipboard_.Connected()) {
        return false;
    }
    const bool changed = clipboard_.WaitUntil(clipboard_.Now() + timeout, [this] {
        return clipboard_.OwnerChanges() != reportedChanges_;
    });
    if (changed) {
        reportedChanges_ = clipboard_.OwnerChanges();
    }
    return changed;
}

ClipboardText CellClipboard::ReadText() {
    const ClipboardOwner owner = clipboard_.Owner();
    switch (owner.kind) {
    case ClipboardOwner::Kind::Unreachable:
        return {Status::Failed, {}};
    case ClipboardOwner::Kind::Empty:
        return {Status::NoText, {}};
    case ClipboardOwner::Kind::Us:
        if (owned_ && content_.text) {
            return {Status::Text, platform::LfToCrLf(*content_.text)};
        }
        return {Status::NoText, {}};
    case ClipboardOwner::Kind::Other:
        break;
    }
    owned_ = false;
    content_ = {};
    ClipboardText text = ReadOwnersText(owner);
    if (text.status == Status::Text) {
        text.text = platform::LfToCrLf(text.text);
    }
    return text;
}

ClipboardText CellClipboard::ReadCopyOf(WindowId source) {
    const ClipboardOwner owner = clipboard_.Owner();
    switch (owner.kind) {
    case ClipboardOwner::Kind::Unreachable:
        return {Status::Failed, {}};
    case ClipboardOwner::Kind::Empty:
        owned_ = false;
        content_ = {};
        return {Status::NoText, {}};
    case ClipboardOwner::Kind::Us:
        return {Status::NoText, {}};
    case ClipboardOwner::Kind::Other:
        break;
    }
    owned_ = false;
    content_ = {};
    // Only a desktop that names the owner's window can tell the source's copy from another
    // program's; without it, the first owner after the marker is taken for the source.
    if (platform_.capabilities.clipboardWindows &&
        !platform_.windows.SameProgram(owner.window, source)) {
        ExchangeLog("the clipboard is held by another program than the one copied from");
        return {Status::OtherOwner, {}};
    }
    ClipboardText text = ReadOwnersText(owner);
    if (text.status == Status::Text) {
        text.text = platform::LfToCrLf(text.text);
    }
    return text;
}

Result CellClipboard::SetText(std::string_view text) {
    if (!clipboard_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    const bool ownedBefore = owned_ && clipboard_.Owned();
    Content content;
    content.text = platform::CrLfToLf(text);
    content.transient = readerSeen_;
    if (Result owned = TakeOwnership(std::move(content), ownedBefore); !owned) {
        return owned;
    }
    // A target may still hold the list of formats it fetched from whoever had the clipboard before
    // our text and ask for one of those at Ctrl+V; LibreOffice then pastes nothing and opens a
    // message box. Once our text has been on the clipboard a while, no such list is left.
    clipboard_.WaitUntil(formatListsGone_,
                         [this] { return clipboard_.OwnerChanges() != changesAtOwnership_; });
    if (!clipboard_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    if (clipboard_.OwnerChanges() != changesAtOwnership_) {
        ExchangeLog("another program took the clipboard before the paste");
        return Result::Fail(FailureKind::ClipboardTaken, "before the paste began", true);
    }
    // Nobody has pressed Ctrl+V for this text yet: whoever read it so far (a clipboard manager
    // reads every new selection) is not the target, nor are its later reads where the desktop
    // names the reading process.
    const auto& fetches = clipboard_.Fetches();
    readsBeforePaste_ = fetches.size();
    earlyReaders_.clear();
    for (const ClipboardFetch& fetch : fetches) {
        if (fetch.reader != 0 && std::find(earlyReaders_.begin(), earlyReaders_.end(),
                                           fetch.reader) == earlyReaders_.end()) {
            earlyReaders_.push_back(fetch.reader);
        }
    }
    return Result::Ok();
}

bool CellClipboard::ReadBy(const ClipboardFetch& fetch, WindowId target) {
    if (fetch.what != ClipboardFetch::What::Text) {
        return false;
    }
    if (target == 0) {
        return true;
    }
    // Without the requestor's window every read is taken for the target's but those of a process
    // that read the text before the Ctrl+V.
    if (!platform_.capabilities.clipboardWindows) {
        return fetch.reader == 0 || std::find(earlyReaders_.begin(), earlyReaders_.end(),
                                              fetch.reader) == earlyReaders_.end();
    }
    const auto key = std::make_pair(fetch.requestor, target);
    auto known = requestorOf_.find(key);
    if (known == requestorOf_.end()) {
        known =
            requestorOf_.emplace(key, platform_.windows.SameProgram(fetch.requestor, target)).first;
    }
    return known->second;
}

std::size_t CellClipboard::FirstReadOf(WindowId target) {
    if (target == 0 || platform_.capabilities.clipboardWindows) {
        return 0;
    }
    return std::min(readsBeforePaste_, clipboard_.Fetches().size());
}

std::uint64_t CellClipboard::ReadsBy(WindowId target) {
    const std::size_t first = FirstReadOf(target);
    const auto& fetches = clipboard_.Fetches();
    return static_cast<std::uint64_t>(
        std::count_if(fetches.begin() + static_cast<std::ptrdiff_t>(first), fetches.end(),
                      [&](const ClipboardFetch& fetch) { return ReadBy(fetch, target); }));
}

CellClipboard::Clock::time_point CellClipboard::LastReadBy(WindowId target) {
    const std::size_t first = FirstReadOf(target);
    const auto& fetches = clipboard_.Fetches();
    for (auto it = fetches.rbegin(); it != fetches.rend() - static_cast<std::ptrdiff_t>(first);
         ++it) {
        if (ReadBy(*it, target)) {
            return it->when;
        }
    }
    return {};
}

Result CellClipboard::WaitPasteTaken(WindowId target) {
    if (!clipboard_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    // Only the target's reads count, so a target that has closed would be waited for in vain.
    if (target != 0 && !platform_.windows.IsOpen(target)) {
        ExchangeLog("paste hand-over: the target has closed");
        return Failure(FailureKind::WindowGone);
    }
    const bool settled = clipboard_.WaitUntil(clipboard_.Now() + timeouts::PasteRequestWait, [&] {
        return ReadsBy(target) > 0 || clipboard_.OwnerChanges() != changesAtOwnership_;
    });
    if (!clipboard_.Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    const std::uint64_t reads = ReadsBy(target);
    const std::uint64_t allReads = ReadsBy(0);
    if (reads == 0) {
        ExchangeLog(settled ? "paste hand-over: another program took the clipboard first"
                            : "paste hand-over: the target did not ask for the text",
                    allReads);
        if (settled) {
            return Result::Fail(FailureKind::ClipboardTaken, "before the target read the text");
        }
        return Result::Fail(FailureKind::TextNotTaken);
    }
    ExchangeLog("paste hand-over: reads by the target, by other programs", reads, allReads - reads);
    if (allReads > reads) {
        readerSeen_ = true;
    }
    if (target == 0) {
        return Result::Ok();
    }
    if (!platform_.capabilities.inputHandled) {
        // No way to ask the target whether it has finished: it puts the text into the cell a
        // moment after its read. Where the reading process can be watched, the next key waits
        // until it has closed its end and has nothing left to do; elsewhere until no read has
        // come for a while, a bound that a target starved of processor time can outlast.
        const ReaderWatch watch = AwaitReadersIdle(target);
        if (watch == ReaderWatch::Idle) {
            return Result::Ok();
        }
        ExchangeLog(watch == ReaderWatch::Unknown
                        ? "paste hand-over: the reading process cannot be watched; waiting for "
                          "the paste to settle"
                        : "paste hand-over: the reading process did not go idle; waiting for "
                          "the paste to settle");
        WaitReadsQuiet(target, timeouts::PasteReadSettle,
                       clipboard_.Now() + timeouts::PasteFinishWait);
        return Result::Ok();
    }
    // Whatever the target asks while it finishes its paste (LibreOffice asks again) is served
    // meanwhile; it answers only when the paste is done.
    using Handled = platform::Windows::Handled;
    const Handled handled = platform_.windows.AwaitInputHandled(target, timeouts::PasteFinishWait);
    ExchangeLog(handled == Handled::Yes          ? "paste hand-over: the target finished its paste"
                : handled == Handled::CannotTell ? "paste hand-over: the target cannot say"
                : handled == Handled::TimedOut   ? "paste hand-over: the target did not finish"
                                                 : "paste hand-over: the target has closed");
    switch (handled) {
    case Handled::Yes:
        return AwaitLateReads(target);
    case Handled::CannotTell:
        return Result::Ok();
    case Handled::TimedOut:
        return Result::Fail(FailureKind::PasteNotFinished);
    case Handled::Gone:
        break;
    }
    return Failure(FailureKind::WindowGone);
}

std::vector<platform::ProcessId> CellClipboard::ReadersOf(WindowId target) {
    std::vector<platform::ProcessId> readers;
    const std::size_t first = FirstReadOf(target);
    const auto& fetches = clipboard_.Fetches();
    for (auto it = fetches.begin() + static_cast<std::ptrdiff_t>(first); it != fetches.end();
         ++it) {
        if (ReadBy(*it, target) &&
            std::find(readers.begin(), readers.end(), it->reader) == readers.end()) {
            readers.push_back(it->reader);
        }
    }
    return readers;
}

// A process that has read the text and closed its end, with every thread asleep and none of them
// run for a while, has put the text where it goes: a paste still to finish would keep one of them
// runnable, however long the machine makes it wait for a processor. A wait for a timer or an
// answer of the compositor in between is what the idle window has to outlast.
CellClipboard::ReaderWatch CellClipboard::AwaitReadersIdle(WindowId target) {
    const auto started = clipboard_.Now();
    const auto deadline = started + timeouts::ReaderIdleWait;
    const auto since = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clipboard_.Now() - started)
                .count());
    };
    // Every reader's activity when it was last seen idle; empty while one of them is busy.
    std::vector<std::uint64_t> idleSince;
    std::vector<platform::ProcessId> watched;
    int looks = 0;
    while (clipboard_.Connected() && clipboard_.Now() < deadline) {
        const std::uint64_t reads = ReadsBy(target);
        const std::vector<platform::ProcessId> readers = ReadersOf(target);
        if (readers.empty() || std::find(readers.begin(), readers.end(), 0) != readers.end()) {
            return ReaderWatch::Unknown;
        }
        bool busy = false;
        std::vector<std::uint64_t> activity;
        for (const platform::ProcessId reader : readers) {
            const platform::ReaderLook look = clipboard_.LookAtReader(reader);
            if (!look.seen) {
                return ReaderWatch::Unknown;
            }
            busy = busy || look.reading || look.runnable;
            activity.push_back(look.activity);
        }
        ++looks;
        if (!busy && readers == watched && activity == idleSince) {
            ExchangeLog("paste hand-over: the reading process is idle; looks at it, ms", looks,
                        since());
            return ReaderWatch::Idle;
        }
        watched = readers;
        idleSince = busy ? std::vector<std::uint64_t>{} : activity;
        const auto wait = busy ? timeouts::ReaderLookInterval : timeouts::ReaderIdleWindow;
        clipboard_.WaitUntil(std::min(deadline, clipboard_.Now() + wait),
                             [&] { return ReadsBy(target) != reads; });
        if (ReadsBy(target) != reads) {
            idleSince.clear();
        }
    }
    ExchangeLog("paste hand-over: the reading process is still busy; looks at it, ms", looks,
                since());
    return ReaderWatch::Busy;
}

void CellClipboard::WaitReadsQuiet(WindowId target, std::chrono::milliseconds gap,
                                   Clock::time_point deadline, std::uint64_t enough) {
    while (clipboard_.Connected() && clipboard_.Now() < deadline && ReadsBy(target) < enough &&
           clipboard_.Now() - LastReadBy(target) < gap) {
        const std::uint64_t seen = ReadsBy(target);
        clipboard_.WaitUntil(std::min(deadline, LastReadBy(target) + gap),
                             [&] { return ReadsBy(target) != seen; });
    }
}

// Chromium answers the ping as soon as its browser has read the text, then reads it a second time
// for the page and puts what that read gives into the field a moment later; a key sent before then
// can lose the field. The first paste into a window waits until the reads have stopped and
// remembers how many there were; later pastes wait for that many, and then for the page. Reads by
// other programs (a clipboard manager) count for neither.
Result CellClipboard::AwaitLateReads(WindowId target) {
    const auto deadline = clipboard_.Now() + timeouts::PasteFinishWait;
    const auto waitQuiet = [&](std::chrono::milliseconds gap) {
        WaitReadsQuiet(target, gap, deadline);
    };
    const std::uint64_t readsAtAnswer = ReadsBy(target);
    auto learned = readsPerPaste_.find(target);
    if (learned == readsPerPaste_.end()) {
        waitQuiet(timeouts::PasteQuietGap);
        const std::uint64_t reads = ReadsBy(target);
        // Under load Chromium's page may read before its browser has answered, so the reads are
        // counted whenever they came: counting only those after the answer would take Chromium
        // for a single reader and hand its next pastes on before the page has read.
        learned = readsPerPaste_.emplace(target, ReadsPerPaste{reads > 1 ? reads : 0, false}).first;
        ExchangeLog("paste hand-over: the target's reads in all, and after it answered", reads,
                    reads - readsAtAnswer);
    } else if (learned->second.reads == 0) {
        return Result::Ok();
    } else if (learned->second.afterAnswer) {
        clipboard_.WaitUntil(deadline, [&] { return ReadsBy(target) >= learned->second.reads; });
        if (ReadsBy(target) < learned->second.reads) {
            ExchangeLog("paste hand-over: the target's reads, of those it makes", ReadsBy(target),
                        learned->second.reads);
            return Failure(FailureKind::PasteNotFinished);
        }
    } else {
        // Every read so far came before the answer, and such a target (LibreOffice) may read
        // once less now and then: its missing read is waited for only until the reads stop.
        WaitReadsQuiet(target, timeouts::PasteQuietGap, deadline, learned->second.reads);
    }
    // An answer covers the reads made before it; a target seen to read after it gets time to put
    // that read's text in place.
    if (!learned->second.afterAnswer && ReadsBy(target) == readsAtAnswer) {
        return Result::Ok();
    }
    learned->second.afterAnswer = true;
    waitQuiet(timeouts::LateReadSettle);
    return Result::Ok();
}

} // namespace skrivo::exchange
