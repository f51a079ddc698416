#pragma once

// One X selection over a private connection: owning it and answering requests for what the owner
// offers (TARGETS and TIMESTAMP are answered here), converting it to a target as a requestor,
// large (INCR) transfers both ways, and news of its owner changing (XFixes). Every wait is
// bounded and keeps answering requests meanwhile. What is offered, and what an owner change
// means, is the user's business (X11Clipboard).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers included later.
typedef struct _XDisplay Display;
union _XEvent;

namespace skrivo::platform::x11 {

struct WaitHooks;

class X11Selection {
public:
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

    // What the owner of the selection hands out, and what it hears.
    struct Source {
        // The targets on offer beside TARGETS and TIMESTAMP, in the order TARGETS lists them;
        // none refuses every request.
        std::function<std::vector<XAtom>()> targets;
        // The value of `target` for the window `requestor`; false refuses the request.
        std::function<bool(XAtom target, XWindow requestor, Value& reply)> convert;
        // Another client took the selection with its window `owner` (0 when not known: without
        // XFixes only our own loss is seen; also 0 when the selection has no owner any more).
        std::function<void(XWindow owner)> ownerChanged;
    };

    // An answer to our own conversion request.
    struct Answer {
        XAtom type = 0;
        int format = 8;
        std::string bytes;
    };
    // Where the answer goes, and how long and large it may be.
    struct Bounds {
        XWindow window = 0; // 0: the selection's own window
        Clock::time_point deadline = Clock::time_point::max();
        std::size_t maxBytes = static_cast<std::size_t>(-1);
    };
    enum class Fetch { Done, Refused, TimedOut, TooLarge, Broken };

    // Opens its own connection to `displayName` ($DISPLAY when null) for the selection named
    // `selectionName`. Without a connection every call fails cleanly; Connected() tells.
    X11Selection(const char* displayName, const char* selectionName, Source source);
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    bool Connected() const;
    // Null when the display could not be opened.
    Display* Connection() const { return display_; }
    // Our window: the owner, and where answers to our requests arrive.
    XWindow OurWindow() const { return window_; }
    XAtom Intern(const char* name) const;
    // The name of `atom`, for the log; asked of the server once.
    std::string NameOf(XAtom atom) const;
    // Whether owner changes are seen as they happen (XFixes), rather than only our own loss.
    bool WatchesOwners() const { return haveFixes_; }

    // Handles every event that has arrived; false once the connection is broken.
    bool HandlePending();
    // Handles events until `done()` holds or `deadline` passes; false on time-out or a broken
    // connection.
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done);
    // How a wait on this connection handles its events, for waits of other kinds (a ping).
    const WaitHooks& Hooks() const { return *hooks_; }

    // The server's time now, for taking ownership; nullopt when the server did not answer.
    std::optional<XTime> ServerTime();
    // Asks the server for the selection as of `time`; Owner() tells whether we got it.
    void Own(XTime time);
    XWindow Owner();

    // Converts the selection to `target` and waits, within `bounds`, for the whole answer.
    Fetch Convert(XAtom target, Answer& answer, const Bounds& bounds);
    Fetch Convert(XAtom target, Answer& answer);
    // An unmapped window of ours that answers can be put on.
    XWindow CreateWindow();
    void DestroyWindow(XWindow window);

private:
    // A large answer handed out in chunks, each after the requestor deleted the last.
    struct OutgoingTransfer {
        XWindow requestor = 0;
        XAtom property = 0;
        Value value;
        std::size_t offset = 0; // bytes of value.bytes handed out
        Clock::time_point lastStep;
        std::uint64_t chunks = 0;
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
        Answer answer;
        std::uint64_t chunks = 0;
    };

    void HandleEvent(_XEvent& event);
    void HandleSelectionRequest(const _XEvent& request);
    void HandleSelectionNotify(const _XEvent& event);
    void HandlePropertyNotify(const _XEvent& event);
    // Takes a chunk of an incoming INCR answer; false when the notice was not about one.
    bool TakeIncomingChunk(const _XEvent& event);
    // Hands out the next chunk of an outgoing INCR answer; false when the notice was not about one.
    bool GiveOutgoingChunk(const _XEvent& event);
    // The value of `target` while we own the selection; false refuses the request.
    bool Reply(XAtom target, XWindow requestor, Value& reply);
    void SendNotify(const _XEvent& request, XAtom property);
    void StartIncremental(const _XEvent& request, XAtom property, const Value& reply);
    void ExpireTransfers();
    void EndTransfer(std::size_t index);
    // Waits for the answer to the request made last, and for its chunks.
    Fetch AwaitAnswer(const Bounds& bounds);

    Display* display_ = nullptr;
    XWindow window_ = 0;
    bool broken_ = false;
    bool haveFixes_ = false;
    int fixesEventBase_ = 0;
    std::size_t maxChunk_ = 0;
    Source source_;
    std::unique_ptr<WaitHooks> hooks_;

    struct Atoms {
        XAtom selection, targets, timestamp, incr, transferProperty;
    } atom_{};

    XTime ownTime_ = 0;
    Incoming incoming_;
    std::vector<OutgoingTransfer> transfers_;
    // Event masks our connection had on requestor windows before a transfer added PropertyChange.
    std::map<XWindow, long> requestorMasks_;
    mutable std::map<XAtom, std::string> atomNames_;
};

} // namespace skrivo::platform::x11
