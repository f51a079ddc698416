#pragma once

// The program's rules for the clipboard, over whatever desktop the platform gives: the private
// marker beside what the clipboard held (its text, or every format another program offered), the
// reading of a copy made by the program copied from, owning a field's text, and the hand-over of a
// paste to the target program. The desktop below only owns, reads and reports; every decision of
// whose copy counts, how long to wait and what a target may still ask for is made here, once, for
// every backend.

#include "platform/Platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skrivo::exchange {

using platform::ClipboardText;
using platform::Result;

class CellClipboard {
public:
    // The name of the marker's format, and of the hint that asks clipboard managers to keep no
    // history of what we offer.
    static constexpr std::string_view MarkerFormat = "TarnData";
    static constexpr std::string_view HistoryHintFormat = "x-kde-passwordManagerHint";

    // What placing the marker keeps of a clipboard that another program holds.
    enum class Keep {
        // Its text only: cheap enough for the marker before every copy of a capture run.
        TextOnly,
        // Its text and every other format it offers (an image, HTML, its own formats), as a
        // clipboard manager would, within `keptLimit` and ClipboardKeepFormatsWait; so the user
        // loses nothing.
        AllFormats,
    };

    // `keptLimit` bounds the formats kept together, and any text read from another program.
    CellClipboard(platform::Platform& platform, std::size_t keptLimit);

    // Puts the private marker on the clipboard beside what it holds now (see Keep). When the
    // clipboard is ours already, everything on it stays.
    Result PlaceMarker(Keep keep);
    // True while the marker placed last is still on the clipboard (no other program copied since).
    bool MarkerPresent();
    // Waits at most `timeout` for another program to take the clipboard; true when one did since
    // the last change reported (or since the marker was placed).
    bool WaitForChange(std::chrono::milliseconds timeout);
    // The clipboard's text, CR LF line ends, ours included.
    ClipboardText ReadText();
    // The text of a copy made by the program that `source` belongs to, CR LF line ends.
    // Status::Text only when that program held the clipboard from before the read until its
    // answer; Status::OtherOwner when another program holds it. NoText while the marker is on.
    ClipboardText ReadCopyOf(WindowId source);
    // Owns the clipboard with `text` (CR LF line ends) as its only content, and waits until no
    // program can still be working from an earlier list of formats (see TargetFormatListAge).
    Result SetText(std::string_view text);
    // After Ctrl+V to `target`: waits, bounded, until the target has fetched the text set last and
    // finished its paste, so that the clipboard can change again safely. Only reads by the program
    // that `target` belongs to count; other readers (a clipboard manager) are served and ignored.
    Result WaitPasteTaken(WindowId target);

    // Whether a program other than a paste target has been seen reading our text.
    bool ReaderSeen() const { return readerSeen_; }

private:
    using Clock = platform::Clipboard::Clock;

    // What we offer beside the desktop's text formats.
    struct Content {
        std::optional<std::string> text; // LF line ends
        bool marker = false;
        std::vector<platform::ClipboardFormat> formats;
        // Asks clipboard managers to keep no history of it.
        bool transient = false;
    };

    platform::ClipboardOffer OfferOf(const Content& content) const;
    // Takes the clipboard with `content`; `ownedBefore` tells whether what it replaces was ours.
    Result TakeOwnership(Content content, bool ownedBefore);
    // Learns from the requests made of what we offer now, before it is replaced: whether a
    // clipboard manager reads us, and when a list of formats other than our text's went out.
    void NoteFetches();
    // Whether the request went to a window of the program of `target` (every request when 0).
    bool ReadBy(const platform::ClipboardFetch& fetch, WindowId target);
    std::uint64_t ReadsBy(WindowId target);
    Clock::time_point LastReadBy(WindowId target);
    // The first of the requests made of our text that may be the target's.
    std::size_t FirstReadOf(WindowId target);
    // The processes that made the reads of `target` since the Ctrl+V, in order; 0 for a read whose
    // process the desktop does not name.
    std::vector<platform::ProcessId> ReadersOf(WindowId target);
    // Without an input-handled signal: waits until every process that read the text for `target`
    // has closed its end and gone idle (ReaderIdleWindow), serving what it asks meanwhile.
    enum class ReaderWatch { Idle, Unknown, Busy };
    ReaderWatch AwaitReadersIdle(WindowId target);
    // After a paste's answer that it handled the Ctrl+V: waits for the reads that a target makes
    // in one paste beyond the first, as many as its first paste showed.
    Result AwaitLateReads(WindowId target);
    // Until no read of the text by `target` has come for `gap`, it has made `enough` reads, or
    // `deadline` passes, serving what it asks meanwhile.
    void WaitReadsQuiet(WindowId target, std::chrono::milliseconds gap, Clock::time_point deadline,
                        std::uint64_t enough = std::numeric_limits<std::uint64_t>::max());
    // The text another program offers, LF line ends, within the bounds of one read.
    ClipboardText ReadOwnersText(const platform::ClipboardOwner& owner);
    // A failure found with the connection broken is that, whatever else it looked like.
    Result Failure(platform::FailureKind otherwise) const;

    platform::Platform& platform_;
    platform::Clipboard& clipboard_;
    std::size_t keptLimit_;

    // What we offered when we last took the clipboard or changed the offer; emptied once another
    // program is seen to own it.
    Content content_;
    bool owned_ = false;

    // The owner changes already reported by WaitForChange, and as of our last taking.
    std::uint64_t reportedChanges_ = 0;
    std::uint64_t changesAtOwnership_ = 0;

    // Whether a program other than a paste target has read our text (a clipboard manager): from
    // then on what we own carries the hint that asks managers to keep no history of it.
    bool readerSeen_ = false;
    // Per paste target, learned at its first paste: how many times it reads the text in one paste
    // (0 for a single read), and whether a read has been seen to come after its answer (Chromium's
    // page reads after its browser answered; LibreOffice reads twice before it answers).
    struct ReadsPerPaste {
        std::uint64_t reads = 0;
        bool afterAnswer = false;
    };
    std::map<WindowId, ReadsPerPaste> readsPerPaste_;
    // Whether a requestor belongs to the program of a target, asked of the desktop once.
    std::map<std::pair<WindowId, WindowId>, bool> requestorOf_;
    // The requests of our text made before the Ctrl+V (once SetText has returned): on a desktop
    // that does not name the requestor, these are known not to be the target's.
    std::size_t readsBeforePaste_ = 0;
    // The processes among them, where the desktop names them: their later reads are not the
    // target's either.
    std::vector<platform::ProcessId> earlyReaders_;
    // Until then a paste target may still ask for a format of an owner before our text.
    Clock::time_point formatListsGone_{};
    // When a requestor last fetched a list of formats from us other than our text's alone (kept
    // formats, or no text at all).
    std::optional<Clock::time_point> otherListServed_;
};

} // namespace skrivo::exchange
