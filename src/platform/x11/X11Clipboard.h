#pragma once

// The program's rules for the CLIPBOARD, over the selection protocol of X11Selection: the
// "TarnData" marker beside what the clipboard held (its text, or every format another program
// offered), copy detection by owner changes, reading and owning text, and the paste hand-over.

#include "platform/Platform.h"
#include "platform/x11/X11Selection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace skrivo::platform::x11 {

class X11Clipboard final : public Clipboard {
public:
    // The most that the formats kept from another program's clipboard may take together: a
    // screenshot as PNG fits. A format that would go past it is left out; the others are kept.
    static constexpr std::size_t KeptFormatsLimit = 16 * 1024 * 1024;

    // Opens its own connection to `displayName` ($DISPLAY when null). Without a connection every
    // call fails cleanly; Connected() tells. `keptFormatsLimit` replaces KeptFormatsLimit.
    explicit X11Clipboard(const char* displayName = nullptr,
                          std::size_t keptFormatsLimit = KeptFormatsLimit);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    bool Connected() const;
    // From now on the Qt event loop of the calling thread serves the clipboard: whenever the
    // connection has data, and before the loop sleeps while Xlib holds events it has already read
    // (the socket then stays quiet). Needs the QCoreApplication; false without one or without a
    // connection. A second call changes nothing.
    bool AttachToEventLoop();
    // Handles every event pending on the connection (selection requests above all). The Qt event
    // loop calls it once attached; the system's Yield hook and every wait of keys and windows call
    // it as well.
    void Serve();

    // With Keep::AllFormats, what another program held stays on offer as it was: each format with
    // its type and item size, beside the text and the marker.
    Result PlaceMarker(Keep keep) override;
    bool MarkerPresent() override;
    bool WaitForChange(std::chrono::milliseconds timeout) override;
    ClipboardText ReadText() override;
    ClipboardText ReadCopyOf(WindowId source) override;
    // Also waits until no program can still be working from an earlier list of formats: another
    // owner's, or one of ours that named kept formats or no text (see TargetFormatListAge).
    Result SetText(std::string_view text) override;
    Result WaitPasteTaken(WindowId target) override;

private:
    // After a paste's ping: waits for the reads of the text that a target makes only after it
    // answered the ping, as far as its first paste showed them.
    Result AwaitLateReads(WindowId target);
    using Clock = std::chrono::steady_clock;
    using XAtom = X11Selection::XAtom;
    using XWindow = X11Selection::XWindow;
    using Value = X11Selection::Value;
    using Fetch = X11Selection::Fetch;

    // A format kept from another program's clipboard, served as it came.
    struct KeptFormat {
        XAtom target = 0;
        Value value;
    };
    // What we offer while we own the CLIPBOARD; the text is kept with LF line ends, as served.
    struct Content {
        std::shared_ptr<const std::string> text; // null: no text offered
        bool marker = false;
        std::vector<KeptFormat> formats;
        // A field of a paste: clipboard managers are asked to keep no history of it.
        bool transient = false;
    };

    // What the selection hands out while we own it, in the order TARGETS lists it.
    std::vector<XAtom> OfferedTargets() const;
    bool Convert(XAtom target, XWindow requestor, Value& reply);
    // The reads of our text since we took the clipboard by the program of `target` (every read
    // when 0), and when the last of them came.
    std::uint64_t ReadsBy(WindowId target);
    Clock::time_point LastReadBy(WindowId target);
    bool OwnedByUs();
    Result TakeOwnership(Content content);
    ClipboardText ReadForeign();
    // The formats the clipboard's owner offers beyond our own text targets and the meta targets,
    // within keptFormatsLimit_ and ClipboardKeepFormatsWait.
    std::vector<KeptFormat> KeepFormats();
    bool IsMetaTarget(XAtom target) const;
    // The clipboard's text with LF line ends; `ours` tells whether we own the clipboard.
    ClipboardText ReadRaw(bool& ours);
    // The same, from `owner`, which the caller has just asked the server for.
    ClipboardText ReadFrom(XWindow owner, bool& ours);
    bool IsTextTarget(XAtom target) const;
    // The failure of a call that found the connection broken, else `otherwise`.
    Result Failure(const char* otherwise) const;

    std::unique_ptr<X11Selection> selection_;
    std::size_t keptFormatsLimit_ = KeptFormatsLimit;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Where answers to our reads of another owner's text arrive; replaced after a read that was
    // given up, since its owner may still be writing to it.
    XWindow readWindow_ = 0;
    // Whether a program other than a paste target has read our text (a clipboard manager): from
    // then on what we own carries the hint that asks managers to keep no history of it.
    bool readerSeen_ = false;
    // Whether the last read of another owner's text was cut off by its bounds (too large or too
    // slow), rather than finding no text.
    bool readCutOff_ = false;

    struct Atoms {
        XAtom targets, timestamp, incr, utf8String, string, text, textPlainUtf8, marker, multiple,
            deleteTarget, saveTargets, insertSelection, insertProperty, historyHint;
    } atom_{};

    Content content_;

    // Changes of the CLIPBOARD's owner to someone else, as seen; WaitForChange compares with the
    // count it has already reported.
    std::uint64_t foreignChanges_ = 0;
    std::uint64_t reportedChanges_ = 0;

    // A foreign owner's content does not change without a new owner-change event, so one read is
    // kept until the next such event.
    bool cacheValid_ = false;
    XWindow cacheOwner_ = 0;
    std::uint64_t cacheChanges_ = 0;
    ClipboardText cache_;

    // Requests for a text target, and the count of foreign changes, since we last took ownership.
    // A clipboard manager reads our text as a paste target does; only the requestor tells them
    // apart.
    struct TextRequest {
        XWindow requestor = 0;
        Clock::time_point when;
        // Whether the requestor belongs to the program of the window `checkedFor`.
        WindowId checkedFor = 0;
        bool byTarget = false;
    };
    bool ReadBy(TextRequest& read, WindowId target);
    std::vector<TextRequest> textRequests_;
    std::uint64_t changesAtOwnership_ = 0;
    // Per paste target: how many times it reads the text in one paste, for a target that reads
    // it again after answering the ping (Chromium); 0 for one whose ping covers every read.
    std::map<WindowId, std::uint64_t> readsPerPaste_;
    // Until then a paste target may still ask for a format of an owner before our text.
    Clock::time_point formatListsGone_{};
    // When a requestor last fetched a list of formats from us other than our text's alone (kept
    // formats, or no text at all).
    std::optional<Clock::time_point> otherListServed_;
};

} // namespace skrivo::platform::x11
