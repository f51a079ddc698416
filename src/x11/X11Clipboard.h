#pragma once

// The CLIPBOARD over the selection protocol of X11Selection: owning it with an offer (text in
// every text target X programs ask for, and formats kept as they came), reading another owner's
// text and formats within bounds, owner changes (XFixes), and the requests made of us. What to
// offer, and what a change or a request means, is decided above (exchange/CellClipboard).

#include "platform/Platform.h"
#include "x11/X11Selection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace skrivo::platform::x11 {

class X11Clipboard final : public Clipboard {
public:
    // Opens its own connection to `displayName` ($DISPLAY when null). Without a connection every
    // call fails cleanly; Connected() tells.
    explicit X11Clipboard(const char* displayName = nullptr);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // From now on the Qt event loop of the calling thread serves the clipboard: whenever the
    // connection has data, and before the loop sleeps while Xlib holds events it has already read
    // (the socket then stays quiet). Needs the QCoreApplication; false without one or without a
    // connection. A second call changes nothing.
    bool AttachToEventLoop();
    // Handles every event pending on the connection (selection requests above all). The Qt event
    // loop calls it once attached; the system's Yield hook and every wait of keys and windows call
    // it as well.
    void Serve();
    // Whether owner changes are seen as they happen (XFixes).
    bool WatchesOwners() const { return selection_->WatchesOwners(); }

    bool Connected() const override;
    Clock::time_point Now() override { return Clock::now(); }
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) override;
    Result Own(ClipboardOffer offer) override;
    bool Reoffer(ClipboardOffer offer) override;
    bool Owned() override;
    const std::vector<ClipboardFetch>& Fetches() override;
    std::uint64_t OwnerChanges() override;
    ClipboardOwner Owner() override;
    ClipboardText ReadText(const ClipboardOwner& owner, Clock::time_point deadline,
                           std::size_t maxBytes) override;
    std::vector<ClipboardFormat> ReadFormats(Clock::time_point deadline,
                                             std::size_t maxBytes) override;
    // A requestor names its window, not its process, and the ping covers its paste.
    ReaderLook LookAtReader(ProcessId) override { return {}; }

private:
    using XAtom = X11Selection::XAtom;
    using XWindow = X11Selection::XWindow;
    using Value = X11Selection::Value;
    using Fetch = X11Selection::Fetch;

    // A format we offer beside the text, served as it came.
    struct Served {
        XAtom target = 0;
        Value value;
    };
    // What we offer while we own the CLIPBOARD; the text has LF line ends, as served.
    struct Content {
        std::shared_ptr<const std::string> text; // null: no text offered
        std::vector<Served> formats;
        bool Empty() const { return text == nullptr && formats.empty(); }
    };

    Content ContentOf(const ClipboardOffer& offer);
    // The atom of a format's name, asked of the server once.
    XAtom AtomOf(const std::string& name);
    // What the selection hands out while we own it, in the order TARGETS lists it.
    std::vector<XAtom> OfferedTargets() const;
    bool Convert(XAtom target, XWindow requestor, Value& reply);
    void Record(ClipboardFetch::What what, XWindow requestor);
    bool OwnedByUs();
    ClipboardText ReadForeign(Clock::time_point deadline, std::size_t maxBytes);
    bool IsMetaTarget(XAtom target) const;
    bool IsTextTarget(XAtom target) const;

    std::unique_ptr<X11Selection> selection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Where answers to our reads of another owner's text arrive; replaced after a read that was
    // given up, since its owner may still be writing to it.
    XWindow readWindow_ = 0;
    // Whether the last read of another owner's text was cut off by its bounds (too large or too
    // slow), rather than finding no text.
    bool readCutOff_ = false;

    struct Atoms {
        XAtom targets, timestamp, incr, utf8String, string, text, textPlainUtf8, multiple,
            deleteTarget, saveTargets, insertSelection, insertProperty;
    } atom_{};

    Content content_;
    std::vector<ClipboardFetch> fetches_;
    std::map<std::string, XAtom> interned_;

    // Changes of the CLIPBOARD's owner to someone else, as seen.
    std::uint64_t foreignChanges_ = 0;

    // A foreign owner's content does not change without a new owner-change event, so one read is
    // kept until the next such event.
    bool cacheValid_ = false;
    XWindow cacheOwner_ = 0;
    std::uint64_t cacheChanges_ = 0;
    ClipboardText cache_;
};

} // namespace skrivo::platform::x11
