#include "x11/X11Selection.h"

#include "platform/Timeouts.h"
#include "x11/X11Log.h"
#include "x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <iterator>

namespace skrivo::platform::x11 {

namespace {

const char* OutcomeText(X11Selection::Fetch outcome) {
    switch (outcome) {
    case X11Selection::Fetch::Done:
        return "answered";
    case X11Selection::Fetch::Refused:
        return "refused";
    case X11Selection::Fetch::TimedOut:
        return "no answer in time";
    case X11Selection::Fetch::TooLarge:
        return "too large";
    case X11Selection::Fetch::Broken:
        break;
    }
    return "connection broken";
}

// 32-bit items as Xlib takes them for a property: longs.
std::shared_ptr<const std::string> LongItems(const std::vector<long>& items) {
    return std::make_shared<const std::string>(reinterpret_cast<const char*>(items.data()),
                                               items.size() * sizeof(long));
}

} // namespace

X11Selection::X11Selection(const char* displayName, const char* selectionName, Source source)
    : source_(std::move(source)), hooks_(std::make_unique<WaitHooks>()) {
    display_ = XOpenDisplay(displayName);
    if (display_ == nullptr) {
        return;
    }
    WatchForBreak(display_, [this] { broken_ = true; });
    hooks_->onEvent = [this](XEvent& event) { HandleEvent(event); };
    hooks_->eachPass = [this] { ExpireTransfers(); };
    hooks_->broken = [this] { return broken_; };
    hooks_->pass = timeouts::IdleWakeInterval;

    const char* names[] = {selectionName, "TARGETS", "TIMESTAMP", "INCR", "SKRIVO_SELECTION"};
    Atom atoms[std::size(names)];
    XInternAtoms(display_, const_cast<char**>(names), std::size(names), False, atoms);
    atom_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};

    window_ = CreateWindow();
    int fixesError = 0;
    haveFixes_ = XFixesQueryExtension(display_, &fixesEventBase_, &fixesError) != 0;
    if (haveFixes_) {
        XFixesSelectSelectionInput(display_, window_, atom_.selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    // Anything above one plain request goes out in INCR chunks of this size.
    maxChunk_ = static_cast<std::size_t>(XMaxRequestSize(display_)) * 4 - 1024;
    XSync(display_, False);
}

X11Selection::~X11Selection() {
    if (display_ == nullptr) {
        return;
    }
    if (!broken_) {
        XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
    StopWatchingForBreak(display_);
}

bool X11Selection::Connected() const {
    return display_ != nullptr && !broken_;
}

X11Selection::XAtom X11Selection::Intern(const char* name) const {
    return InternAtom(display_, name);
}

std::string X11Selection::NameOf(XAtom atom) const {
    if (atom == None) {
        return "None";
    }
    auto [known, added] = atomNames_.try_emplace(atom);
    if (added) {
        ErrorTrap trap(display_);
        if (char* name = XGetAtomName(display_, atom)) {
            known->second = name;
            XFree(name);
        } else {
            known->second = "atom " + std::to_string(atom);
        }
    }
    return known->second;
}

X11Selection::XWindow X11Selection::CreateWindow() {
    // A plain window that is never mapped; property changes on it carry answers and chunks.
    const ::Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window, PropertyChangeMask);
    return window;
}

void X11Selection::DestroyWindow(XWindow window) {
    if (!broken_) {
        XDestroyWindow(display_, window);
    }
}

bool X11Selection::HandlePending() {
    return x11::HandlePending(display_, *hooks_);
}

bool X11Selection::WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    switch (WaitFor(display_, deadline, done, *hooks_)) {
    case WaitEnd::Done:
        return true;
    case WaitEnd::TimedOut:
        return false;
    case WaitEnd::Broken:
        break;
    }
    broken_ = true;
    return false;
}

std::optional<X11Selection::XTime> X11Selection::ServerTime() {
    return x11::ServerTime(display_, window_, *hooks_);
}

void X11Selection::Own(XTime time) {
    qCDebug(clipboardLog) << "taking" << NameOf(atom_.selection).c_str() << "at server time"
                          << time;
    ownTime_ = time;
    XSetSelectionOwner(display_, atom_.selection, window_, time);
}

X11Selection::XWindow X11Selection::Owner() {
    return XGetSelectionOwner(display_, atom_.selection);
}

void X11Selection::HandleEvent(XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        HandleSelectionRequest(event);
        return;
    case PropertyNotify:
        HandlePropertyNotify(event);
        return;
    case SelectionClear:
        // Losing the selection is an owner change too; with XFixes that event reports it already.
        if (!haveFixes_ && event.xselectionclear.selection == atom_.selection &&
            source_.ownerChanged) {
            qCDebug(clipboardLog) << "another program took" << NameOf(atom_.selection).c_str();
            source_.ownerChanged(0);
        }
        return;
    case SelectionNotify:
        HandleSelectionNotify(event);
        return;
    default:
        if (haveFixes_ && event.type == fixesEventBase_ + XFixesSelectionNotify) {
            const auto& fixes = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (fixes.selection == atom_.selection && fixes.owner != window_ &&
                source_.ownerChanged) {
                qCDebug(clipboardLog)
                    << NameOf(atom_.selection).c_str() << "now owned by" << WindowText(fixes.owner);
                source_.ownerChanged(fixes.owner);
            }
        }
        return;
    }
}

// Answering requests while we own the selection.

bool X11Selection::Reply(Atom target, XWindow requestor, Value& reply) {
    if (target == atom_.targets) {
        std::vector<long> offered{static_cast<long>(atom_.targets),
                                  static_cast<long>(atom_.timestamp)};
        for (Atom other : source_.targets()) {
            offered.push_back(static_cast<long>(other));
        }
        reply = {XA_ATOM, 32, LongItems(offered)};
        return true;
    }
    if (target == atom_.timestamp) {
        reply = {XA_INTEGER, 32, LongItems({static_cast<long>(ownTime_)})};
        return true;
    }
    return source_.convert(target, requestor, reply);
}

void X11Selection::SendNotify(const XEvent& requestEvent, Atom property) {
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

void X11Selection::HandleSelectionRequest(const XEvent& requestEvent) {
    const XSelectionRequestEvent& request = requestEvent.xselectionrequest;
    // A requestor window may close at any moment; that costs it the answer, never us the process.
    ErrorTrap trap(display_);
    auto refuse = [&](const char* why) {
        qCDebug(clipboardLog) << "refused" << NameOf(request.target).c_str() << "to"
                              << WindowText(request.requestor) << "-" << why;
        SendNotify(requestEvent, None);
    };
    if (request.selection != atom_.selection || request.owner != window_ ||
        source_.targets().empty()) {
        refuse("not ours to answer");
        return;
    }
    // Requestors from before ICCCM 2 leave the property out; the target then names it.
    const Atom property = request.property != None ? request.property : request.target;
    Value reply;
    if (!Reply(request.target, request.requestor, reply)) {
        refuse("not on offer");
        return;
    }
    const std::size_t items = reply.bytes->size() / ItemSize(reply.format);
    const std::size_t wireBytes = items * static_cast<std::size_t>(reply.format / 8);
    if (wireBytes > maxChunk_) {
        StartIncremental(requestEvent, property, reply);
        return;
    }
    qCDebug(clipboardLog) << "answered" << NameOf(request.target).c_str() << "to"
                          << WindowText(request.requestor) << "with" << wireBytes << "bytes";
    XChangeProperty(display_, request.requestor, property, reply.type, reply.format,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(reply.bytes->data()),
                    static_cast<int>(items));
    SendNotify(requestEvent, property);
}

void X11Selection::StartIncremental(const XEvent& requestEvent, Atom property, const Value& reply) {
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
    qCDebug(clipboardLog) << "answering" << NameOf(request.target).c_str() << "to"
                          << WindowText(request.requestor) << "in chunks (INCR):" << size
                          << "bytes";
    transfers_.push_back({request.requestor, property, reply, 0, Clock::now()});
    if (trap.Failed()) {
        EndTransfer(transfers_.size() - 1);
    }
}

bool X11Selection::GiveOutgoingChunk(const XEvent& propertyEvent) {
    const XPropertyEvent& event = propertyEvent.xproperty;
    if (event.state != PropertyDelete) {
        return false;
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
        ++transfer.chunks;
        const bool failed = trap.Failed();
        qCDebug(clipboardLog) << "INCR to" << WindowText(transfer.requestor) << "chunk"
                              << transfer.chunks << ":" << size << "bytes," << transfer.offset
                              << "of" << value.bytes->size()
                              << (failed ? "- the requestor has gone" : "");
        if (size == 0 || failed) {
            EndTransfer(i);
        }
        return true;
    }
    return false;
}

void X11Selection::EndTransfer(std::size_t index) {
    const ::Window requestor = transfers_[index].requestor;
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

void X11Selection::ExpireTransfers() {
    const auto now = Clock::now();
    for (std::size_t i = transfers_.size(); i-- > 0;) {
        if (now - transfers_[i].lastStep > timeouts::ClipboardIncrChunkWait) {
            qCDebug(clipboardLog) << "INCR to" << WindowText(transfers_[i].requestor)
                                  << "abandoned by the requestor after" << transfers_[i].chunks
                                  << "chunks";
            EndTransfer(i);
        }
    }
}

// Our own requests.

X11Selection::Fetch X11Selection::Convert(Atom target, Answer& answer) {
    return Convert(target, answer, Bounds{});
}

X11Selection::Fetch X11Selection::Convert(Atom target, Answer& answer, const Bounds& bounds) {
    const ::Window window = bounds.window != 0 ? bounds.window : window_;
    incoming_ = Incoming{};
    incoming_.target = target;
    incoming_.window = window;
    incoming_.maxBytes = bounds.maxBytes;
    XDeleteProperty(display_, window, atom_.transferProperty);
    XConvertSelection(display_, atom_.selection, target, atom_.transferProperty, window,
                      CurrentTime);
    const auto started = Clock::now();
    const Fetch outcome = AwaitAnswer(bounds);
    qCDebug(clipboardLog)
        << "asked for" << NameOf(target).c_str() << ":" << OutcomeText(outcome) << "after"
        << std::chrono::duration<double, std::milli>(Clock::now() - started).count() << "ms,"
        << incoming_.answer.bytes.size() << "bytes of" << NameOf(incoming_.answer.type).c_str()
        << (incoming_.incremental ? "in chunks (INCR)" : "");
    answer = std::move(incoming_.answer);
    // A late answer to this request must not be taken for the answer to the next one.
    incoming_ = Incoming{};
    if (outcome == Fetch::TimedOut || outcome == Fetch::Broken) {
        XDeleteProperty(display_, window, atom_.transferProperty);
    }
    return outcome;
}

X11Selection::Fetch X11Selection::AwaitAnswer(const Bounds& bounds) {
    auto until = [&bounds](Clock::duration wait) {
        return std::min(Clock::now() + wait, bounds.deadline);
    };
    if (!WaitUntil(until(timeouts::ClipboardConversionWait),
                   [this] { return incoming_.notified; })) {
        return broken_ ? Fetch::Broken : Fetch::TimedOut;
    }
    if (incoming_.tooLarge) {
        return Fetch::TooLarge;
    }
    if (incoming_.property == None) {
        return Fetch::Refused;
    }
    while (incoming_.incremental && !incoming_.incrementalDone) {
        const std::uint64_t chunks = incoming_.chunks;
        if (!WaitUntil(until(timeouts::ClipboardIncrChunkWait), [this, chunks] {
                return incoming_.incrementalDone || incoming_.chunks != chunks;
            })) {
            return broken_ ? Fetch::Broken : Fetch::TimedOut;
        }
        if (incoming_.tooLarge) {
            return Fetch::TooLarge;
        }
    }
    return Fetch::Done;
}

void X11Selection::HandleSelectionNotify(const XEvent& event) {
    const XSelectionEvent& notify = event.xselection;
    if (notify.requestor != incoming_.window || notify.selection != atom_.selection ||
        incoming_.target == None || notify.target != incoming_.target || incoming_.notified) {
        return;
    }
    incoming_.notified = true;
    if (notify.property == None) {
        return;
    }
    std::optional<Property> read = ReadProperty(display_, incoming_.window, notify.property);
    if (!read) {
        return; // announced but not there: as good as refused
    }
    incoming_.property = notify.property;
    incoming_.answer.type = read->type;
    if (read->type == atom_.incr) {
        // Its value is the least the whole answer will take. Deleting the property asks the owner
        // for the first chunk; left in place, it asks for nothing, and the owner sends nothing.
        const std::vector<unsigned long> announced = read->Items();
        incoming_.tooLarge = !announced.empty() && announced.front() > incoming_.maxBytes;
        incoming_.incremental = true;
        qCDebug(clipboardLog) << "the owner answers in chunks (INCR), at least"
                              << (announced.empty() ? 0UL : announced.front()) << "bytes";
        if (incoming_.tooLarge) {
            return;
        }
    } else if (read->bytes.size() > incoming_.maxBytes) {
        incoming_.tooLarge = true;
    } else {
        incoming_.answer.bytes = std::move(read->bytes);
        incoming_.answer.format = read->format;
    }
    XDeleteProperty(display_, incoming_.window, notify.property);
}

void X11Selection::HandlePropertyNotify(const XEvent& event) {
    if (!TakeIncomingChunk(event)) {
        GiveOutgoingChunk(event);
    }
}

bool X11Selection::TakeIncomingChunk(const XEvent& propertyEvent) {
    const XPropertyEvent& event = propertyEvent.xproperty;
    if (event.window != incoming_.window || !incoming_.incremental || incoming_.incrementalDone ||
        incoming_.tooLarge || event.atom != atom_.transferProperty ||
        event.state != PropertyNewValue) {
        return false;
    }
    std::optional<Property> chunk = ReadProperty(display_, incoming_.window, event.atom);
    if (!chunk) {
        return true; // a notice of a value we have read already
    }
    ++incoming_.chunks;
    qCDebug(clipboardLog) << "INCR chunk" << incoming_.chunks << ":" << chunk->bytes.size()
                          << "bytes";
    Answer& answer = incoming_.answer;
    if (chunk->bytes.empty()) {
        incoming_.incrementalDone = true;
    } else if (answer.bytes.size() + chunk->bytes.size() > incoming_.maxBytes) {
        // The chunk stays where it is, so the owner sends no more.
        incoming_.tooLarge = true;
        return true;
    } else {
        answer.type = chunk->type;
        answer.format = chunk->format;
        answer.bytes += chunk->bytes;
    }
    // Deleting the chunk asks for the next one.
    XDeleteProperty(display_, incoming_.window, event.atom);
    return true;
}

} // namespace skrivo::platform::x11
