#include "platform/x11/X11Clipboard.h"

// clang-format off
// Qt before Xlib (X11Support.h brings it in): Xlib's macros (Bool, Status) break Qt's headers.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <set>

#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "platform/x11/X11Support.h"
// clang-format on

// Xlib's `#define Status int` would hide ClipboardText::Status.
#undef Status

namespace skrivo::platform::x11 {

namespace {

// Xlib's default handler for a broken connection ends the process. Connections of ours only mark
// themselves broken (through their exit handler); every other connection keeps the handler it had.
std::mutex ioMutex;
std::set<Display*> ourDisplays;
XIOErrorHandler previousIoHandler = nullptr;

int IoErrorHandler(Display* display) {
    XIOErrorHandler forward = nullptr;
    {
        std::lock_guard lock(ioMutex);
        if (ourDisplays.count(display) != 0) {
            return 0;
        }
        forward = previousIoHandler;
    }
    return forward ? forward(display) : 0;
}

void RegisterDisplay(Display* display) {
    std::lock_guard lock(ioMutex);
    if (ourDisplays.empty()) {
        previousIoHandler = XSetIOErrorHandler(IoErrorHandler);
    }
    ourDisplays.insert(display);
}

void UnregisterDisplay(Display* display) {
    std::lock_guard lock(ioMutex);
    ourDisplays.erase(display);
    if (ourDisplays.empty()) {
        XSetIOErrorHandler(previousIoHandler);
        previousIoHandler = nullptr;
    }
}

// STRING is ISO Latin-1; a text that needs other characters is not offered that way at all, so
// that no requestor receives a substitute for what the user copied.
bool Utf8ToLatin1(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) |
                                     (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Some owners end their text with a NUL, as C strings do; the text is what comes before it.
std::string UpToNul(std::string text) {
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

std::size_t ItemSize(int format) {
    switch (format) {
    case 8:
        return 1;
    case 16:
        return sizeof(short);
    case 32:
        return sizeof(long); // Xlib hands out 32-bit items as longs
    default:
        return 0;
    }
}

// Reads the whole property `property` of `window` as Xlib returns it, leaving it in place. False
// when it is missing.
bool ReadProperty(Display* display, Window window, Atom property, Atom& type, int& format,
                  std::string& bytes) {
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
        return false;
    }
    if (data != nullptr) {
        XFree(data);
        data = nullptr;
    }
    if (type == None) {
        return false;
    }
    const long words = static_cast<long>((after + 3) / 4);
    if (XGetWindowProperty(display, window, property, 0, words, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(data), count * ItemSize(format));
    if (data != nullptr) {
        XFree(data);
    }
    return type != None;
}

std::vector<Atom> AtomsOf(const std::string& bytes, int format) {
    std::vector<Atom> atoms;
    if (format != 32) {
        return atoms;
    }
    const auto* items = reinterpret_cast<const long*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size() / sizeof(long); ++i) {
        atoms.push_back(static_cast<Atom>(items[i]));
    }
    return atoms;
}

// 32-bit items as Xlib takes them for a property: longs.
std::shared_ptr<const std::string> LongItems(const std::vector<long>& items) {
    return std::make_shared<const std::string>(reinterpret_cast<const char*>(items.data()),
                                               items.size() * sizeof(long));
}

ClipboardText MakeText(std::string text) {
    return {ClipboardText::Status::Text, std::move(text)};
}

ClipboardText NoText() {
    return {ClipboardText::Status::NoText, {}};
}
ClipboardText ReadFailed() {
    return {ClipboardText::Status::Failed, {}};
}

const std::string markerBlock = "ok";

// The ids of an owner's own server resources (LibreOffice offers a PIXMAP) are worth nothing once
// it has lost the clipboard and freed them.
bool IsResourceType(Atom type) {
    return type == XA_PIXMAP || type == XA_BITMAP || type == XA_DRAWABLE || type == XA_COLORMAP ||
           type == XA_WINDOW || type == XA_CURSOR || type == XA_FONT;
}

} // namespace

X11Clipboard::X11Clipboard(const char* displayName, std::size_t keptFormatsLimit)
    : keptFormatsLimit_(keptFormatsLimit) {
    Open(displayName);
}

X11Clipboard::~X11Clipboard() {
    notifier_.reset();
    if (display_ == nullptr) {
        return;
    }
    if (!broken_) {
        XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
    UnregisterDisplay(display_);
}

void X11Clipboard::Open(const char* displayName) {
    display_ = XOpenDisplay(displayName);
    if (display_ == nullptr) {
        return;
    }
    RegisterDisplay(display_);
    XSetIOErrorExitHandler(
        display_, [](Display*, void* self) { static_cast<X11Clipboard*>(self)->broken_ = true; },
        this);

    const char* names[] = {"CLIPBOARD",
                           "TARGETS",
                           "TIMESTAMP",
                           "INCR",
                           "UTF8_STRING",
                           "STRING",
                           "TEXT",
                           "text/plain;charset=utf-8",
                           "TarnData",
                           "SKRIVO_SELECTION",
                           "SKRIVO_TIMESTAMP",
                           "MULTIPLE",
                           "DELETE",
                           "SAVE_TARGETS",
                           "INSERT_SELECTION",
                           "INSERT_PROPERTY"};
    Atom atoms[std::size(names)];
    XInternAtoms(display_, const_cast<char**>(names), std::size(names), False, atoms);
    atom_ = {atoms[0], atoms[1], atoms[2],  atoms[3],  atoms[4],  atoms[5],  atoms[6],  atoms[7],
             atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13], atoms[14], atoms[15]};

    // It owns the selection and receives what others send.
    window_ = CreateFetchWindow();

    int fixesError = 0;
    haveFixes_ = XFixesQueryExtension(display_, &fixesEventBase_, &fixesError) != 0;
    if (haveFixes_) {
        XFixesSelectSelectionInput(display_, window_, atom_.clipboard,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    // Anything above one plain request goes out in INCR chunks of this size.
    maxChunk_ = static_cast<std::size_t>(XMaxRequestSize(display_)) * 4 - 1024;
    XSync(display_, False);
}

X11Clipboard::XWindow X11Clipboard::CreateFetchWindow() {
    // A plain window that is never mapped; property changes on it carry answers and chunks.
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window, PropertyChangeMask);
    return window;
}

bool X11Clipboard::Connected() const {
    return display_ != nullptr && !broken_;
}

bool X11Clipboard::AttachToEventLoop() {
    if (notifier_) {
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!Connected() || QCoreApplication::instance() == nullptr || dispatcher == nullptr) {
        return false;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { Serve(); });
    // Xlib reads whatever events have arrived while it waits for any reply (an owner check, a
    // property read); those sit in its queue and never show on the socket again. Qt's own X
    // connection is drained the same way before its event loop sleeps.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(), [this] {
        if (broken_) {
            return;
        }
        if (XEventsQueued(display_, QueuedAlready) > 0) {
            Serve();
        } else {
            XFlush(display_);
        }
    });
    return true;
}

void X11Clipboard::Serve() {
    if (display_ != nullptr) {
        DrainEvents();
    }
    if (broken_ && notifier_) {
        notifier_->setEnabled(false);
    }
}

bool X11Clipboard::DrainEvents() {
    for (;;) {
        while (!broken_ && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            HandleEvent(event);
        }
        if (broken_) {
            return false;
        }
        ExpireTransfers();
        // Ending a transfer syncs with the server, which may have queued more events; the socket
        // would not show those to poll.
        if (XQLength(display_) == 0) {
            return true;
        }
    }
}

// Handles events until `done()` holds or `deadline` passes, sleeping in poll meanwhile. False on
// time-out or a broken connection.
template <typename Done> bool X11Clipboard::WaitUntil(Clock::time_point deadline, Done done) {
    const int fd = ConnectionNumber(display_);
    for (;;) {
        if (!DrainEvents()) {
            return false;
        }
        if (done()) {
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(ms, 1000)));
        if ((ready < 0 && errno != EINTR) || (ready > 0 && (pfd.revents & POLLNVAL) != 0)) {
            broken_ = true;
            return false;
        }
    }
}

void X11Clipboard::HandleEvent(XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        HandleSelectionRequest(event);
        return;
    case PropertyNotify:
        HandlePropertyNotify(event);
        return;
    case SelectionClear:
        // Losing the selection is an owner change too; with XFixes that event counts it already.
        if (!haveFixes_ && event.xselectionclear.selection == atom_.clipboard) {
            ++foreignChanges_;
        }
        return;
    case SelectionNotify:
        HandleSelectionNotify(event);
        return;
    default:
        if (haveFixes_ && event.type == fixesEventBase_ + XFixesSelectionNotify) {
            const auto& fixes = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (fixes.selection == atom_.clipboard && fixes.owner != window_) {
                ++foreignChanges_;
            }
        }
        return;
    }
}

void X11Clipboard::HandleSelectionNotify(const XEvent& event) {
    const XSelectionEvent& notify = event.xselection;
    if (notify.requestor != incoming_.window || notify.selection != atom_.clipboard ||
        incoming_.target == None || notify.target != incoming_.target || incoming_.notified) {
        return;
    }
    incoming_.notified = true;
    if (notify.property == None) {
        return;
    }
    Atom type = None;
    int format = 0;
    std::string bytes;
    if (!ReadProperty(display_, incoming_.window, notify.property, type, format, bytes)) {
        return; // announced but not there: as good as refused
    }
    incoming_.property = notify.property;
    incoming_.type = type;
    if (type == atom_.incr) {
        // Its value is the least the whole answer will take. Deleting the property asks the owner
        // for the first chunk; left in place, it asks for nothing, and the owner sends nothing.
        const std::vector<Atom> announced = AtomsOf(bytes, format);
        incoming_.tooLarge = !announced.empty() && announced.front() > incoming_.maxBytes;
        incoming_.incremental = true;
        if (incoming_.tooLarge) {
            return;
        }
    } else if (bytes.size() > incoming_.maxBytes) {
        incoming_.tooLarge = true;
    } else {
        incoming_.bytes = std::move(bytes);
        incoming_.format = format;
    }
    XDeleteProperty(display_, incoming_.window, notify.property);
}

void X11Clipboard::HandlePropertyNotify(const XEvent& propertyEvent) {
    const XPropertyEvent& event = propertyEvent.xproperty;
    if (event.window == window_ && awaitingTime_ && event.atom == atom_.timeProperty) {
        serverTime_ = event.time;
        awaitingTime_ = false;
        return;
    }
    if (event.window == incoming_.window && incoming_.incremental && !incoming_.incrementalDone &&
        !incoming_.tooLarge && event.atom == atom_.transferProperty &&
        event.state == PropertyNewValue) {
        Atom type = None;
        int format = 0;
        std::string chunk;
        if (!ReadProperty(display_, incoming_.window, event.atom, type, format, chunk)) {
            return; // a notice of a value we have read already
        }
        ++incoming_.chunks;
        if (chunk.empty()) {
            incoming_.incrementalDone = true;
        } else if (incoming_.bytes.size() + chunk.size() > incoming_.maxBytes) {
            // The chunk stays where it is, so the owner sends no more.
            incoming_.tooLarge = true;
            return;
        } else {
            incoming_.type = type;
            incoming_.format = format;
            incoming_.bytes += chunk;
        }
        // Deleting the chunk asks for the next one.
        XDeleteProperty(display_, incoming_.window, event.atom);
        return;
    }
    if (event.state != PropertyDelete) {
        return;
    }
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        OutgoingTransfer& transfer = transfers_[i];
        if (transfer.requestor != event.window || transfer.property != event.atom) {
            continue;
        }
        // The requestor has taken the last chunk: hand out the next; an empty one ends it.
        const Value& value = transfer.value;
        const std::size_t itemSize = ItemSize(value.format);
        const std::size_t chunkBytes =
            maxChunk_ / static_cast<std::size_t>(value.format / 8) * itemSize;
        const std::size_t size = std::min(chunkBytes, value.bytes->size() - transfer.offset);
        ErrorTrap trap(display_);
        XChangeProperty(display_, transfer.requestor, transfer.property, value.type, value.format,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.bytes->data()) +
                            transfer.offset,
                        static_cast<int>(size / itemSize));
        transfer.offset += size;
        transfer.lastStep = Clock::now();
        if (size == 0 || trap.Failed()) {
            EndTransfer(i);
        }
        return;
    }
}

bool X11Clipboard::IsTextTarget(Atom target) const {
    return target == atom_.utf8String || target == atom_.string || target == atom_.text ||
           target == atom_.textPlainUtf8;
}

bool X11Clipboard::IsMetaTarget(Atom target) const {
    return target == atom_.targets || target == atom_.timestamp || target == atom_.multiple ||
           target == atom_.deleteTarget || target == atom_.saveTargets ||
           target == atom_.insertSelection || target == atom_.insertProperty ||
           target == atom_.marker || target == atom_.incr;
}

bool X11Clipboard::Convert(Atom target, Value& reply) const {
    const bool haveText = content_.text != nullptr;
    if (target == atom_.targets) {
        std::vector<long> offered{static_cast<long>(atom_.targets),
                                  static_cast<long>(atom_.timestamp)};
        if (haveText) {
            for (Atom a : {atom_.utf8String, atom_.string, atom_.text, atom_.textPlainUtf8}) {
                offered.push_back(static_cast<long>(a));
            }
        }
        for (const KeptFormat& kept : content_.formats) {
            offered.push_back(static_cast<long>(kept.target));
        }
        if (content_.marker) {
            offered.push_back(static_cast<long>(atom_.marker));
        }
        reply = {XA_ATOM, 32, LongItems(offered)};
        return true;
    }
    if (target == atom_.timestamp) {
        reply = {XA_INTEGER, 32, LongItems({static_cast<long>(ownTime_)})};
        return true;
    }
    if (content_.marker && target == atom_.marker) {
        reply = {atom_.marker, 8, std::make_shared<const std::string>(markerBlock)};
        return true;
    }
    for (const KeptFormat& kept : content_.formats) {
        if (kept.target == target) {
            reply = kept.value;
            return true;
        }
    }
    if (!haveText) {
        return false;
    }
    if (target == atom_.utf8String || target == atom_.text) {
        reply.type = atom_.utf8String;
        reply.bytes = content_.text;
        return true;
    }
    if (target == atom_.textPlainUtf8) {
        reply.type = atom_.textPlainUtf8;
        reply.bytes = content_.text;
        return true;
    }
    if (target == atom_.string) {
        std::string latin1;
        if (!Utf8ToLatin1(*content_.text, latin1)) {
            return false;
        }
        reply.type = XA_STRING;
        reply.bytes = std::make_shared<const std::string>(std::move(latin1));
        return true;
    }
    return false;
}

void X11Clipboard::SendNotify(const XEvent& requestEvent, Atom property) {
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
}

void X11Clipboard::HandleSelectionRequest(const XEvent& requestEvent) {
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    // A requestor window may close at any moment; that costs it the answer, never us the process.
    ErrorTrap trap(display_);
    const bool haveContent =
        content_.text != nullptr || content_.marker || !content_.formats.empty();
    if (request.selection != atom_.clipboard || request.owner != window_ || !haveContent) {
        SendNotify(requestEvent, None);
        return;
    }
    // Requestors from before ICCCM 2 leave the property out; the target then names it.
    const Atom property = request.property != None ? request.property : request.target;
    Value reply;
    if (!Convert(request.target, reply)) {
        SendNotify(requestEvent, None);
        return;
    }
    if (IsTextTarget(request.target)) {
        ++textRequests_;
    }
    const std::size_t items = reply.bytes->size() / ItemSize(reply.format);
    if (items * static_cast<std::size_t>(reply.format / 8) > maxChunk_) {
        StartIncremental(requestEvent, property, reply);
        return;
    }
    XChangeProperty(display_, request.requestor, property, reply.type, reply.format,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(reply.bytes->data()),
                    static_cast<int>(items));
    SendNotify(requestEvent, property);
}

void X11Clipboard::StartIncremental(const XEvent& requestEvent, Atom property, const Value& reply) {
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    ErrorTrap trap(display_);
    // We need to see the requestor delete each chunk; keep whatever else our connection selects
    // on that window.
    if (requestorMasks_.count(request.requestor) == 0) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, request.requestor, &attributes) == 0) {
            SendNotify(requestEvent, None);
            return;
        }
        requestorMasks_[request.requestor] = attributes.your_event_mask;
        XSelectInput(display_, request.requestor, attributes.your_event_mask | PropertyChangeMask);
    }
    // The size on the wire, where 32-bit items take 4 bytes each.
    const long size = static_cast<long>(reply.bytes->size() / ItemSize(reply.format) *
                                        static_cast<std::size_t>(reply.format / 8));
    XChangeProperty(display_, request.requestor, property, atom_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    SendNotify(requestEvent, property);
    transfers_.push_back({request.requestor, property, reply, 0, Clock::now()});
    if (trap.Failed()) {
        EndTransfer(transfers_.size() - 1);
    }
}

void X11Clipboard::EndTransfer(std::size_t index) {
    const Window requestor = transfers_[index].requestor;
    transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
    const bool stillUsed =
        std::any_of(transfers_.begin(), transfers_.end(),
                    [requestor](const OutgoingTransfer& t) { return t.requestor == requestor; });
    if (stillUsed) {
        return;
    }
    if (auto it = requestorMasks_.find(requestor); it != requestorMasks_.end()) {
        ErrorTrap trap(display_);
        XSelectInput(display_, requestor, it->second);
        requestorMasks_.erase(it);
    }
}

void X11Clipboard::ExpireTransfers() {
    const auto now = Clock::now();
    for (std::size_t i = transfers_.size(); i-- > 0;) {
        if (now - transfers_[i].lastStep > timeouts::ClipboardIncrChunkWait) {
            EndTransfer(i);
        }
    }
}

bool X11Clipboard::ServerTime(Time& time) {
    // Appending nothing to a property of our own still makes the server report the current time.
    awaitingTime_ = true;
    XChangeProperty(display_, window_, atom_.timeProperty, XA_INTEGER, 8, PropModeAppend, nullptr,
                    0);
    const bool answered = WaitUntil(Clock::now() + timeouts::ClipboardServerTimeWait,
                                    [this] { return !awaitingTime_; });
    awaitingTime_ = false;
    time = serverTime_;
    return answered;
}

Window X11Clipboard::CurrentOwner() {
    return XGetSelectionOwner(display_, atom_.clipboard);
}

bool X11Clipboard::OwnedByUs() {
    // The reply comes after every event the server sent before it, so draining afterwards brings
    // our bookkeeping up to the same moment.
    const Window owner = CurrentOwner();
    if (!DrainEvents()) {
        return false;
    }
    if (owner != window_) {
        content_ = {};
        return false;
    }
    return true;
}

Result X11Clipboard::TakeOwnership(Content content) {
    Time now = CurrentTime;
    if (!ServerTime(now)) {
        return Result::Fail(broken_ ? "The connection to the X display is broken."
                                    : "The X display did not answer.");
    }
    // Callers have checked ownership just before, so content_ tells what was on offer. A target
    // that fetched the list of formats while only our text was on it finds that text again.
    const bool keepsText =
        content_.text != nullptr && content_.formats.empty() && content.text != nullptr;
    content_ = std::move(content);
    ownTime_ = now;
    textRequests_ = 0;
    XSetSelectionOwner(display_, atom_.clipboard, window_, now);
    if (!OwnedByUs()) {
        return Result::Fail(broken_ ? "The connection to the X display is broken."
                                    : "Another program took the clipboard at the same moment.");
    }
    if (!keepsText) {
        formatListsGone_ = Clock::now() + timeouts::TargetFormatListAge;
    }
    reportedChanges_ = foreignChanges_;
    changesAtOwnership_ = foreignChanges_;
    return Result::Ok();
}

X11Clipboard::Fetch X11Clipboard::FetchTarget(Atom target, Incoming& result) {
    FetchBounds bounds;
    bounds.window = window_;
    return FetchTarget(target, result, bounds);
}

X11Clipboard::Fetch X11Clipboard::FetchTarget(Atom target, Incoming& result,
                                              const FetchBounds& bounds) {
    incoming_ = Incoming{};
    incoming_.target = target;
    incoming_.window = bounds.window;
    incoming_.maxBytes = bounds.maxBytes;
    XDeleteProperty(display_, bounds.window, atom_.transferProperty);
    XConvertSelection(display_, atom_.clipboard, target, atom_.transferProperty, bounds.window,
                      CurrentTime);
    auto until = [&bounds](Clock::duration wait) {
        return std::min(Clock::now() + wait, bounds.deadline);
    };
    Fetch outcome = Fetch::Done;
    if (!WaitUntil(until(timeouts::ClipboardConversionWait),
                   [this] { return incoming_.notified; })) {
        outcome = broken_ ? Fetch::Broken : Fetch::TimedOut;
    } else if (incoming_.tooLarge) {
        outcome = Fetch::TooLarge;
    } else if (incoming_.property == None) {
        outcome = Fetch::Refused;
    }
    while (outcome == Fetch::Done && incoming_.incremental && !incoming_.incrementalDone) {
        const std::uint64_t chunks = incoming_.chunks;
        if (!WaitUntil(until(timeouts::ClipboardIncrChunkWait), [this, chunks] {
                return incoming_.incrementalDone || incoming_.chunks != chunks;
            })) {
            outcome = broken_ ? Fetch::Broken : Fetch::TimedOut;
        } else if (incoming_.tooLarge) {
            outcome = Fetch::TooLarge;
        }
    }
    result = std::move(incoming_);
    // A late answer to this request must not be taken for the answer to the next one.
    incoming_ = Incoming{};
    if (outcome == Fetch::TimedOut || outcome == Fetch::Broken) {
        XDeleteProperty(display_, bounds.window, atom_.transferProperty);
    }
    return outcome;
}

std::vector<X11Clipboard::KeptFormat> X11Clipboard::KeepFormats() {
    std::vector<KeptFormat> kept;
    FetchBounds bounds;
    bounds.window = CreateFetchWindow();
    bounds.deadline = Clock::now() + timeouts::ClipboardKeepFormatsWait;
    Incoming got;
    std::vector<Atom> offered;
    if (FetchTarget(atom_.targets, got, bounds) == Fetch::Done) {
        offered = AtomsOf(got.bytes, got.format);
    }
    std::size_t left = keptFormatsLimit_;
    for (auto it = offered.begin(); it != offered.end() && !broken_; ++it) {
        const Atom target = *it;
        // Our own text targets are served from the text; the meta targets are ours to answer.
        if (IsMetaTarget(target) || IsTextTarget(target) || IsResourceType(target) ||
            std::find(offered.begin(), it, target) != it) {
            continue;
        }
        if (Clock::now() >= bounds.deadline) {
            break;
        }
        bounds.maxBytes = left;
        switch (FetchTarget(target, got, bounds)) {
        case Fetch::Done:
            // An INCR answer without a single chunk brings no type to serve it under.
            if (got.type != None && got.type != atom_.incr && !IsResourceType(got.type) &&
                ItemSize(got.format) != 0) {
                left -= got.bytes.size();
                kept.push_back({target,
                                {got.type, got.format,
                                 std::make_shared<const std::string>(std::move(got.bytes))}});
            }
            break;
        case Fetch::TooLarge:
        case Fetch::TimedOut:
            // The owner waits for that answer's property to go (or is still busy with it); on a
            // new window nothing of it can be taken for a part of the next answer.
            XDestroyWindow(display_, bounds.window);
            bounds.window = CreateFetchWindow();
            break;
        case Fetch::Refused:
        case Fetch::Broken:
            break;
        }
    }
    if (!broken_) {
        XDestroyWindow(display_, bounds.window);
    }
    return kept;
}

ClipboardText X11Clipboard::ReadForeign() {
    auto textOf = [](const Incoming& got) {
        std::string text = UpToNul(got.bytes);
        return MakeText(got.type == XA_STRING ? Latin1ToUtf8(text) : text);
    };
    Incoming got;
    switch (FetchTarget(atom_.utf8String, got)) {
    case Fetch::Done:
        return textOf(got);
    case Fetch::Broken:
        return ReadFailed();
    case Fetch::TimedOut:
    case Fetch::TooLarge:
        return NoText();
    case Fetch::Refused:
        break;
    }
    // UTF8_STRING refused: what does the owner offer at all?
    std::vector<Atom> offered;
    switch (FetchTarget(atom_.targets, got)) {
    case Fetch::Done:
        offered = AtomsOf(got.bytes, got.format);
        break;
    case Fetch::Broken:
        return ReadFailed();
    case Fetch::TimedOut:
    case Fetch::TooLarge:
        return NoText();
    case Fetch::Refused:
        // An owner that cannot list its targets may still have plain STRING.
        offered = {atom_.string};
        break;
    }
    auto offers = [&offered](Atom a) {
        return std::find(offered.begin(), offered.end(), a) != offered.end();
    };
    // LibreOffice lists UTF8_STRING for an empty cell and then refuses to convert it.
    if (offers(atom_.utf8String)) {
        return MakeText({});
    }
    for (Atom target : {atom_.textPlainUtf8, atom_.string}) {
        if (!offers(target)) {
            continue;
        }
        switch (FetchTarget(target, got)) {
        case Fetch::Done:
            return textOf(got);
        case Fetch::Broken:
            return ReadFailed();
        case Fetch::TimedOut:
        case Fetch::TooLarge:
            return NoText();
        case Fetch::Refused:
            break;
        }
    }
    return NoText();
}

ClipboardText X11Clipboard::ReadRaw(bool& ours) {
    ours = false;
    if (!Connected()) {
        return ReadFailed();
    }
    const Window owner = CurrentOwner();
    if (!DrainEvents()) {
        return ReadFailed();
    }
    if (owner == None) {
        return NoText();
    }
    if (owner == window_) {
        ours = true;
        return content_.text ? MakeText(*content_.text) : NoText();
    }
    content_ = {};
    if (haveFixes_ && cacheValid_ && cacheOwner_ == owner && cacheChanges_ == foreignChanges_) {
        return cache_;
    }
    const std::uint64_t changesBefore = foreignChanges_;
    const auto started = Clock::now();
    ClipboardText result = ReadForeign();
    // A quick refusal is not kept: a program that has just taken the clipboard may refuse the
    // conversion until its copy is ready (LibreOffice does, for a few ms), and a kept refusal
    // would hide the text for good, since no new owner change comes. An owner that never
    // answers is kept, so that it costs the wait only once.
    const bool refused = result.status == ClipboardText::Status::NoText &&
                         Clock::now() - started < timeouts::ClipboardConversionWait;
    cacheValid_ = result.status != ClipboardText::Status::Failed && !refused;
    cacheOwner_ = owner;
    cacheChanges_ = changesBefore;
    cache_ = result;
    return result;
}

Result X11Clipboard::PlaceMarker(Keep keep) {
    bool ours = false;
    ClipboardText current = ReadRaw(ours);
    if (current.status == ClipboardText::Status::Failed) {
        return Result::Fail("The clipboard cannot be reached: no working connection to the X "
                            "display.");
    }
    if (ours) {
        // Our own text stays; only the marker joins it.
        content_.marker = true;
        reportedChanges_ = foreignChanges_;
        return Result::Ok();
    }
    Content content;
    content.marker = true;
    if (current.status == ClipboardText::Status::Text) {
        content.text = std::make_shared<const std::string>(std::move(current.text));
    }
    if (keep == Keep::AllFormats) {
        content.formats = KeepFormats();
    }
    if (Result owned = TakeOwnership(std::move(content)); !owned) {
        return owned;
    }
    // The owner we took the clipboard from hears of it on its own schedule. LibreOffice, told to
    // copy before it has heard, drops the new copy when the news arrives and then offers no text
    // at all, so the copy that follows the marker would never come.
    WaitUntil(Clock::now() + timeouts::OwnerLossSettle,
              [this] { return foreignChanges_ != changesAtOwnership_; });
    if (broken_) {
        return Result::Fail("The connection to the X display is broken.");
    }
    return Result::Ok();
}

bool X11Clipboard::MarkerPresent() {
    return Connected() && OwnedByUs() && content_.marker;
}

bool X11Clipboard::WaitForChange(std::chrono::milliseconds timeout) {
    if (!Connected()) {
        return false;
    }
    const bool changed =
        WaitUntil(Clock::now() + timeout, [this] { return foreignChanges_ != reportedChanges_; });
    if (changed) {
        reportedChanges_ = foreignChanges_;
    }
    return changed;
}

ClipboardText X11Clipboard::ReadText() {
    bool ours = false;
    ClipboardText text = ReadRaw(ours);
    if (text.status == ClipboardText::Status::Text) {
        text.text = LfToCrLf(text.text);
    }
    return text;
}

Result X11Clipboard::SetText(std::string_view text) {
    if (!Connected()) {
        return Result::Fail("The clipboard cannot be reached: no working connection to the X "
                            "display.");
    }
    if (!DrainEvents()) {
        return Result::Fail("The connection to the X display is broken.");
    }
    // Brings content_ up to date: what we offer, or nothing once another program has taken over.
    OwnedByUs();
    Content content;
    content.text = std::make_shared<const std::string>(CrLfToLf(text));
    if (Result owned = TakeOwnership(std::move(content)); !owned) {
        return owned;
    }
    // A target may still hold the list of formats it fetched from whoever had the clipboard before
    // our text and ask for one of those at Ctrl+V; LibreOffice then pastes nothing and opens a
    // message box. Once our text has been on the clipboard a while, no such list is left.
    WaitUntil(formatListsGone_, [this] { return foreignChanges_ != changesAtOwnership_; });
    if (broken_) {
        return Result::Fail("The connection to the X display is broken.");
    }
    if (foreignChanges_ != changesAtOwnership_) {
        return Result::Fail("Another program took the clipboard meanwhile.");
    }
    return Result::Ok();
}

Result X11Clipboard::WaitPasteTaken(WindowId target) {
    if (!Connected()) {
        return Result::Fail("The clipboard cannot be reached: no working connection to the X "
                            "display.");
    }
    const bool settled = WaitUntil(Clock::now() + timeouts::PasteRequestWait, [this] {
        return textRequests_ > 0 || foreignChanges_ != changesAtOwnership_;
    });
    if (broken_) {
        return Result::Fail("The connection to the X display is broken.");
    }
    if (textRequests_ == 0) {
        return Result::Fail(settled ? "Another program changed the clipboard before the paste."
                                    : "The target program did not take the text to paste.");
    }
    if (target == 0) {
        return Result::Ok();
    }
    // Whatever the target asks while it finishes its paste (LibreOffice asks again) is served
    // meanwhile; it answers the ping only when the paste is done.
    const PingResult ping =
        PingAndWait(display_, static_cast<Window>(target), timeouts::PasteFinishWait,
                    [this](XEvent& event) { HandleEvent(event); });
    DrainEvents();
    switch (ping) {
    case PingResult::Answered:
    case PingResult::Unsupported:
        return Result::Ok();
    case PingResult::TimedOut:
        return Result::Fail("The target program did not finish the paste in time.");
    case PingResult::Failed:
        break;
    }
    return Result::Fail(broken_ ? "The connection to the X display is broken."
                                : "The target window has closed.");
}

} // namespace skrivo::platform::x11
