#pragma once

// The CLIPBOARD selection over a private X connection: the "TarnData" marker beside what the
// clipboard held (its text, or every format another program offered), copy detection by XFixes
// owner-change events, reading and owning text with large (INCR) transfers both ways, and the
// paste hand-over.

#include "platform/Platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers included later.
typedef struct _XDisplay Display;
union _XEvent;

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
    // Also waits, when the clipboard has not held our text for long, until no program can still be
    // working from an earlier owner's list of formats (see TargetFormatListAge).
    Result SetText(std::string_view text) override;
    Result WaitPasteTaken(WindowId target) override;

private:
    using Clock = std::chrono::steady_clock;
    // Xlib's Atom, Window and Time.
    using XAtom = unsigned long;
    using XWindow = unsigned long;
    using XTime = unsigned long;

    // A value as Xlib hands it over: items of 8, 16 or 32 bits, the 32-bit ones held as longs.
    struct Value {
        XAtom type = 0;
        int format = 8;
        std::shared_ptr<const std::string> bytes;
    };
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
    };
    // A large answer handed out in chunks, each after the requestor deleted the last.
    struct OutgoingTransfer {
        XWindow requestor = 0;
        XAtom property = 0;
        Value value;
        std::size_t offset = 0; // bytes of value.bytes handed out
        Clock::time_point lastStep;
    };
    // The state of our own conversion request while we wait for its answer.
    struct Incoming {
        XAtom target = 0;
        XWindow window = 0; // ours, where the answer is put
        std::size_t maxBytes = 0;
        bool notified = false;
        XAtom property = 0; // 0: the owner refused
        bool incremental = false;
        bool incrementalDone = false;
        bool tooLarge = false;
        XAtom type = 0;
        int format = 8;
        std::string bytes;
        std::uint64_t chunks = 0;
    };
    // Where our request's answer goes and how long and large it may be.
    struct FetchBounds {
        XWindow window = 0;
        Clock::time_point deadline = Clock::time_point::max();
        std::size_t maxBytes = static_cast<std::size_t>(-1);
    };
    enum class Fetch { Done, Refused, TimedOut, TooLarge, Broken };

    void Open(const char* displayName);
    void HandleEvent(_XEvent& event);
    void HandleSelectionNotify(const _XEvent& event);
    void HandleSelectionRequest(const _XEvent& request);
    void HandlePropertyNotify(const _XEvent& event);
    bool Convert(XAtom target, Value& reply) const;
    void SendNotify(const _XEvent& request, XAtom property);
    void StartIncremental(const _XEvent& request, XAtom property, const Value& reply);
    void ExpireTransfers();
    void EndTransfer(std::size_t index);
    bool DrainEvents();
    template <typename Done> bool WaitUntil(Clock::time_point deadline, Done done);
    bool ServerTime(XTime& time);
    XWindow CurrentOwner();
    bool OwnedByUs();
    Result TakeOwnership(Content content);
    Fetch FetchTarget(XAtom target, Incoming& result);
    Fetch FetchTarget(XAtom target, Incoming& result, const FetchBounds& bounds);
    ClipboardText ReadForeign();
    // The formats the clipboard's owner offers beyond our own text targets and the meta targets,
    // within keptFormatsLimit_ and ClipboardKeepFormatsWait.
    std::vector<KeptFormat> KeepFormats();
    // An unmapped window of ours that answers and chunks can be put on.
    XWindow CreateFetchWindow();
    bool IsMetaTarget(XAtom target) const;
    // The clipboard's text with LF line ends; `ours` tells whether we own the clipboard.
    ClipboardText ReadRaw(bool& ours);
    bool IsTextTarget(XAtom target) const;

    Display* display_ = nullptr;
    XWindow window_ = 0;
    bool broken_ = false;
    bool haveFixes_ = false;
    int fixesEventBase_ = 0;
    std::size_t maxChunk_ = 0;
    std::size_t keptFormatsLimit_ = KeptFormatsLimit;
    std::unique_ptr<QSocketNotifier> notifier_;

    struct Atoms {
        XAtom clipboard, targets, timestamp, incr, utf8String, string, text, textPlainUtf8, marker,
            transferProperty, timeProperty, multiple, deleteTarget, saveTargets, insertSelection,
            insertProperty;
    } atom_{};

    Content content_;
    XTime ownTime_ = 0;
    Incoming incoming_;
    bool awaitingTime_ = false;
    XTime serverTime_ = 0;
    std::vector<OutgoingTransfer> transfers_;
    // Event masks our connection had on requestor windows before a transfer added PropertyChange.
    std::map<XWindow, long> requestorMasks_;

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
    std::uint64_t textRequests_ = 0;
    std::uint64_t changesAtOwnership_ = 0;
    // Until then a paste target may still ask for a format of an owner before our text.
    Clock::time_point formatListsGone_{};
};

} // namespace skrivo::platform::x11
