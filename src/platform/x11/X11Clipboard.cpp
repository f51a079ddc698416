#include "platform/x11/X11Clipboard.h"

// clang-format off
// Qt before Xlib (X11Support.h brings it in): Xlib's macros (Bool, Status) break Qt's headers.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include "platform/x11/X11Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "platform/x11/X11Support.h"
// clang-format on

// Xlib's `#define Status int` would hide ClipboardText::Status.
#undef Status

namespace skrivo::platform::x11 {

namespace {

// Some owners end their text with a NUL, as C strings do; the text is what comes before it.
std::string UpToNul(std::string text) {
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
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
// Clipboard managers that know this hint (KDE's Klipper, CopyQ) keep no history of the content
// and skip reading it: each field of a paste is on the clipboard for milliseconds, and a manager
// that stores thousands of them floods the user's history and slows the target down. It is offered
// only once a reader other than a paste target has been seen: GTK programs (Gnumeric) copied from
// or pasted into ran 15 % slower with it on the list.
const std::string historyHintValue = "secret";

// The ids of an owner's own server resources (LibreOffice offers a PIXMAP) are worth nothing once
// it has lost the clipboard and freed them.
bool IsResourceType(Atom type) {
    return type == XA_PIXMAP || type == XA_BITMAP || type == XA_DRAWABLE || type == XA_COLORMAP ||
           type == XA_WINDOW || type == XA_CURSOR || type == XA_FONT;
}

} // namespace

X11Clipboard::X11Clipboard(const char* displayName, std::size_t keptFormatsLimit)
    : keptFormatsLimit_(keptFormatsLimit) {
    X11Selection::Source source;
    source.targets = [this] {
        if (content_.text == nullptr || !content_.formats.empty()) {
            otherListServed_ = Clock::now();
        }
        return OfferedTargets();
    };
    source.convert = [this](XAtom target, XWindow requestor, Value& reply) {
        return Convert(target, requestor, reply);
    };
    source.ownerChanged = [this](XWindow) { ++foreignChanges_; };
    selection_ = std::make_unique<X11Selection>(displayName, "CLIPBOARD", std::move(source));
    Display* display = selection_->Connection();
    if (display == nullptr) {
        return;
    }
    const char* names[] = {"TARGETS",
                           "TIMESTAMP",
                           "INCR",
                           "UTF8_STRING",
                           "STRING",
                           "TEXT",
                           "text/plain;charset=utf-8",
                           "TarnData",
                           "MULTIPLE",
                           "DELETE",
                           "SAVE_TARGETS",
                           "INSERT_SELECTION",
                           "INSERT_PROPERTY",
                           "x-kde-passwordManagerHint"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, atoms);
    atom_ = {atoms[0], atoms[1], atoms[2],  atoms[3],  atoms[4],  atoms[5], atoms[6],
             atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12], atoms[13]};
}

X11Clipboard::~X11Clipboard() {
    // The notifier watches the selection's connection.
    notifier_.reset();
    if (readWindow_ != 0 && Connected()) {
        selection_->DestroyWindow(readWindow_);
    }
}

bool X11Clipboard::Connected() const {
    return selection_->Connected();
}

bool X11Clipboard::AttachToEventLoop() {
    if (notifier_) {
        return true;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!Connected() || QCoreApplication::instance() == nullptr || dispatcher == nullptr) {
        return false;
    }
    Display* display = selection_->Connection();
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { Serve(); });
    // Xlib reads whatever events have arrived while it waits for any reply (an owner check, a
    // property read); those sit in its queue and never show on the socket again. Qt's own X
    // connection is drained the same way before its event loop sleeps.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                     [this, display] {
                         if (!Connected()) {
                             return;
                         }
                         if (XEventsQueued(display, QueuedAlready) > 0) {
                             Serve();
                         } else {
                             XFlush(display);
                         }
                     });
    return true;
}

void X11Clipboard::Serve() {
    if (selection_->Connection() != nullptr) {
        selection_->HandlePending();
    }
    if (!Connected() && notifier_) {
        notifier_->setEnabled(false);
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
           target == atom_.marker || target == atom_.incr || target == atom_.historyHint;
}

std::vector<X11Clipboard::XAtom> X11Clipboard::OfferedTargets() const {
    std::vector<XAtom> offered;
    if (content_.text != nullptr) {
        offered = {atom_.utf8String, atom_.string, atom_.text, atom_.textPlainUtf8};
    }
    for (const KeptFormat& kept : content_.formats) {
        offered.push_back(kept.target);
    }
    if (content_.marker) {
        offered.push_back(atom_.marker);
    }
    if (content_.transient) {
        offered.push_back(atom_.historyHint);
    }
    return offered;
}

bool X11Clipboard::Convert(Atom target, XWindow requestor, Value& reply) {
    if (content_.marker && target == atom_.marker) {
        reply = {atom_.marker, 8, std::make_shared<const std::string>(markerBlock)};
        return true;
    }
    if (content_.transient && target == atom_.historyHint) {
        reply = {atom_.historyHint, 8, std::make_shared<const std::string>(historyHintValue)};
        return true;
    }
    for (const KeptFormat& kept : content_.formats) {
        if (kept.target == target) {
            reply = kept.value;
            return true;
        }
    }
    if (content_.text == nullptr || !IsTextTarget(target)) {
        return false;
    }
    if (target == atom_.string) {
        // STRING is Latin-1: a text that needs other characters is not offered that way at all,
        // so that no requestor receives a substitute for what the user copied.
        std::optional<std::string> latin1 = Utf8ToLatin1(*content_.text);
        if (!latin1) {
            return false;
        }
        reply = {XA_STRING, 8, std::make_shared<const std::string>(std::move(*latin1))};
    } else {
        reply = {target == atom_.textPlainUtf8 ? atom_.textPlainUtf8 : atom_.utf8String, 8,
                 content_.text};
    }
    // Nobody pastes the marker's text during a capture but a clipboard manager (or the user).
    if (content_.marker) {
        readerSeen_ = true;
    }
    // The paste hand-over waits for a request of this kind.
    // A reader that asks without end must not grow this without end; a paste needs the last few.
    constexpr std::size_t KeptRequests = 1000;
    if (textRequests_.size() >= KeptRequests) {
        textRequests_.erase(textRequests_.begin());
    }
    textRequests_.push_back({requestor, Clock::now()});
    return true;
}

bool X11Clipboard::ReadBy(TextRequest& read, WindowId target) {
    if (target == 0) {
        return true;
    }
    // A requestor's program is asked of the server once per target, not on every pass of a wait.
    if (read.checkedFor != target) {
        read.checkedFor = target;
        read.byTarget =
            SameProgram(selection_->Connection(), read.requestor, static_cast<Window>(target));
    }
    return read.byTarget;
}

std::uint64_t X11Clipboard::ReadsBy(WindowId target) {
    return static_cast<std::uint64_t>(
        std::count_if(textRequests_.begin(), textRequests_.end(),
                      [&](TextRequest& read) { return ReadBy(read, target); }));
}

X11Clipboard::Clock::time_point X11Clipboard::LastReadBy(WindowId target) {
    for (auto it = textRequests_.rbegin(); it != textRequests_.rend(); ++it) {
        if (ReadBy(*it, target)) {
            return it->when;
        }
    }
    return {};
}

Result X11Clipboard::Failure(const char* otherwise) const {
    return Result::Fail(Connected() ? otherwise : "The connection to the X display is broken.");
}

bool X11Clipboard::OwnedByUs() {
    // The reply comes after every event the server sent before it, so handling the events
    // afterwards brings our bookkeeping up to the same moment.
    const XWindow owner = selection_->Owner();
    if (!selection_->HandlePending()) {
        return false;
    }
    if (owner != selection_->OurWindow()) {
        content_ = {};
        return false;
    }
    return true;
}

Result X11Clipboard::TakeOwnership(Content content) {
    const std::optional<X11Selection::XTime> now = selection_->ServerTime();
    if (!now) {
        return Failure("The X display did not answer.");
    }
    // Callers have checked ownership just before, so content_ tells what was on offer: nothing
    // once another program had the clipboard.
    const bool ownedBefore =
        content_.text != nullptr || content_.marker || !content_.formats.empty();
    content_ = std::move(content);
    textRequests_.clear();
    selection_->Own(*now);
    if (!OwnedByUs()) {
        return Failure("Another program took the clipboard at the same moment.");
    }
    if (!ownedBefore) {
        // Any program may have fetched the other owner's list just before.
        formatListsGone_ = Clock::now() + timeouts::TargetFormatListAge;
    } else if (otherListServed_) {
        // Of our own lists, only one that named kept formats or no text can lead a target astray,
        // and we know when we last handed one out.
        formatListsGone_ =
            std::max(formatListsGone_, *otherListServed_ + timeouts::TargetFormatListAge);
    }
    reportedChanges_ = foreignChanges_;
    changesAtOwnership_ = foreignChanges_;
    return Result::Ok();
}

std::vector<X11Clipboard::KeptFormat> X11Clipboard::KeepFormats() {
    std::vector<KeptFormat> kept;
    X11Selection::Bounds bounds;
    bounds.window = selection_->CreateWindow();
    bounds.deadline = Clock::now() + timeouts::ClipboardKeepFormatsWait;
    X11Selection::Answer got;
    std::vector<unsigned long> offered;
    if (selection_->Convert(atom_.targets, got, bounds) == Fetch::Done) {
        offered = ItemsOf(got.bytes, got.format);
    }
    std::size_t left = keptFormatsLimit_;
    for (auto it = offered.begin(); it != offered.end() && Connected(); ++it) {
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
        switch (selection_->Convert(target, got, bounds)) {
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
            selection_->DestroyWindow(bounds.window);
            bounds.window = selection_->CreateWindow();
            break;
        case Fetch::Refused:
        case Fetch::Broken:
            break;
        }
    }
    selection_->DestroyWindow(bounds.window);
    qCDebug(clipboardLog) << "kept" << kept.size() << "of the" << offered.size()
                          << "formats offered," << keptFormatsLimit_ - left << "bytes";
    return kept;
}

ClipboardText X11Clipboard::ReadForeign() {
    // Only a text type is text: an owner that answers with an image must not have it pasted on.
    auto textOf = [this](const X11Selection::Answer& got) {
        if (got.type != atom_.utf8String && got.type != XA_STRING && got.type != atom_.text &&
            got.type != atom_.textPlainUtf8) {
            qCDebug(clipboardLog) << "the owner answered a text request with"
                                  << selection_->NameOf(got.type).c_str();
            return NoText();
        }
        std::string text = UpToNul(got.bytes);
        return MakeText(got.type == XA_STRING ? Latin1ToUtf8(text) : text);
    };
    // One bound on the whole read, however the owner hands it out: an owner that sends without
    // end, or drips, must not hold the program up.
    X11Selection::Bounds bounds;
    if (readWindow_ == 0) {
        readWindow_ = selection_->CreateWindow();
    }
    bounds.window = readWindow_;
    bounds.deadline = Clock::now() + timeouts::ClipboardTextReadWait;
    bounds.maxBytes = keptFormatsLimit_;
    readCutOff_ = false;
    auto convert = [&](XAtom target, X11Selection::Answer& got) {
        const Fetch outcome = selection_->Convert(target, got, bounds);
        if (outcome == Fetch::TooLarge || outcome == Fetch::TimedOut) {
            readCutOff_ = true;
            // The owner may still be writing that answer; the next read goes to a new window.
            selection_->DestroyWindow(readWindow_);
            readWindow_ = 0;
        }
        return outcome;
    };
    // A conversion neither answered nor refused ends the read: the connection broke, or the owner
    // gave no text in time or within bounds.
    auto ended = [](Fetch outcome) { return outcome == Fetch::Broken ? ReadFailed() : NoText(); };
    X11Selection::Answer got;
    Fetch outcome = convert(atom_.utf8String, got);
    if (outcome == Fetch::Done) {
        return textOf(got);
    }
    if (outcome != Fetch::Refused) {
        return ended(outcome);
    }
    // UTF8_STRING refused: what does the owner offer at all?
    std::vector<unsigned long> offered;
    outcome = convert(atom_.targets, got);
    if (outcome == Fetch::Done) {
        offered = ItemsOf(got.bytes, got.format);
    } else if (outcome == Fetch::Refused) {
        // An owner that cannot list its targets may still have plain STRING.
        offered = {atom_.string};
    } else {
        return ended(outcome);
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
        outcome = convert(target, got);
        if (outcome == Fetch::Done) {
            return textOf(got);
        }
        if (outcome != Fetch::Refused) {
            return ended(outcome);
        }
    }
    return NoText();
}

ClipboardText X11Clipboard::ReadRaw(bool& ours) {
    ours = false;
    if (!Connected()) {
        return ReadFailed();
    }
    const XWindow owner = selection_->Owner();
    if (!selection_->HandlePending()) {
        return ReadFailed();
    }
    return ReadFrom(owner, ours);
}

ClipboardText X11Clipboard::ReadFrom(XWindow owner, bool& ours) {
    ours = false;
    if (owner == None) {
        return NoText();
    }
    if (owner == selection_->OurWindow()) {
        ours = true;
        return content_.text ? MakeText(*content_.text) : NoText();
    }
    content_ = {};
    if (selection_->WatchesOwners() && cacheValid_ && cacheOwner_ == owner &&
        cacheChanges_ == foreignChanges_) {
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
    qCDebug(clipboardLog) << "read from" << WindowText(owner) << ":"
                          << (result.status == ClipboardText::Status::Text     ? "text,"
                              : result.status == ClipboardText::Status::NoText ? "no text,"
                                                                               : "failed,")
                          << result.text.size() << "bytes";
    return result;
}

Result X11Clipboard::PlaceMarker(Keep keep) {
    bool ours = false;
    ClipboardText current = ReadRaw(ours);
    if (current.status == ClipboardText::Status::Failed) {
        return Result::Fail("The clipboard cannot be reached: no working connection to the X "
                            "display.");
    }
    // Taking the clipboard would destroy what cannot be kept; a capture's copies replace it
    // anyway, so only the marker that is meant to keep the user's clipboard leaves it alone.
    if (!ours && readCutOff_ && keep == Keep::AllFormats) {
        qCDebug(clipboardLog) << "the clipboard's text is too large or too slow to keep; left alone";
        return Result::Fail("The clipboard holds more text than can be kept, or its owner did not "
                            "hand it over in time; it was left as it is.");
    }
    if (ours) {
        // Our own text stays; only the marker joins it.
        qCDebug(clipboardLog) << "marker joins our own clipboard";
        content_.marker = true;
        reportedChanges_ = foreignChanges_;
        return Result::Ok();
    }
    Content content;
    content.marker = true;
    // The marker before each copy of a capture holds the last cell, which a manager has seen.
    content.transient = keep == Keep::TextOnly && readerSeen_;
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
    selection_->WaitUntil(Clock::now() + timeouts::OwnerLossSettle,
                          [this] { return foreignChanges_ != changesAtOwnership_; });
    if (!Connected()) {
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
    const bool changed = selection_->WaitUntil(
        Clock::now() + timeout, [this] { return foreignChanges_ != reportedChanges_; });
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

ClipboardText X11Clipboard::ReadCopyOf(WindowId source) {
    if (!Connected()) {
        return ReadFailed();
    }
    // The owner's reply comes after every owner-change event the server sent before it; once they
    // are handled, the count of changes is as of the moment the owner was asked.
    const XWindow owner = selection_->Owner();
    if (!selection_->HandlePending()) {
        return ReadFailed();
    }
    if (owner == None || owner == selection_->OurWindow()) {
        if (owner == None) {
            content_ = {};
        }
        return NoText();
    }
    if (!SameProgram(selection_->Connection(), owner, static_cast<Window>(source))) {
        qCDebug(clipboardLog) << "the clipboard is held by" << WindowText(owner)
                              << ", not by the program of" << WindowText(source);
        content_ = {};
        return {ClipboardText::Status::OtherOwner, {}};
    }
    const std::uint64_t changesBefore = foreignChanges_;
    bool ours = false;
    ClipboardText text = ReadFrom(owner, ours);
    // A change of owner seen before the answer came may have come before the request reached the
    // owner: the answer may then be the new owner's, so it is not taken for the source's.
    selection_->HandlePending();
    // Without owner-change events only a look at the owner afterwards can tell.
    const bool sameOwner = selection_->WatchesOwners() ? foreignChanges_ == changesBefore
                                                       : selection_->Owner() == owner;
    if (!sameOwner || ours) {
        qCDebug(clipboardLog) << "the clipboard changed hands while the copy was read";
        return {ClipboardText::Status::OtherOwner, {}};
    }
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
    if (!selection_->HandlePending()) {
        return Result::Fail("The connection to the X display is broken.");
    }
    // Brings content_ up to date: what we offer, or nothing once another program has taken over.
    OwnedByUs();
    Content content;
    content.text = std::make_shared<const std::string>(CrLfToLf(text));
    content.transient = readerSeen_;
    if (Result owned = TakeOwnership(std::move(content)); !owned) {
        return owned;
    }
    // A target may still hold the list of formats it fetched from whoever had the clipboard before
    // our text and ask for one of those at Ctrl+V; LibreOffice then pastes nothing and opens a
    // message box. Once our text has been on the clipboard a while, no such list is left.
    selection_->WaitUntil(formatListsGone_,
                          [this] { return foreignChanges_ != changesAtOwnership_; });
    if (!Connected()) {
        return Result::Fail("The connection to the X display is broken.");
    }
    if (foreignChanges_ != changesAtOwnership_) {
        qCDebug(clipboardLog) << "another program took the clipboard before the paste";
        return Result::Fail("Another program took the clipboard meanwhile.");
    }
    return Result::Ok();
}

Result X11Clipboard::WaitPasteTaken(WindowId target) {
    if (!Connected()) {
        return Result::Fail("The clipboard cannot be reached: no working connection to the X "
                            "display.");
    }
    // Only the target's reads count, so a target that has closed would be waited for in vain.
    const bool targetGone = [&] {
        ErrorTrap trap(selection_->Connection());
        return target != 0 && !WindowExists(selection_->Connection(), static_cast<Window>(target));
    }();
    if (targetGone) {
        qCDebug(clipboardLog) << "paste hand-over:" << WindowText(target) << "has closed";
        return Failure("The target window has closed.");
    }
    const bool settled = selection_->WaitUntil(Clock::now() + timeouts::PasteRequestWait, [&] {
        return ReadsBy(target) > 0 || foreignChanges_ != changesAtOwnership_;
    });
    if (!Connected()) {
        return Result::Fail("The connection to the X display is broken.");
    }
    if (ReadsBy(target) == 0) {
        qCDebug(clipboardLog) << "paste hand-over:"
                              << (settled ? "another program took the clipboard first"
                                          : "the target did not ask for the text")
                              << "; reads by other programs:" << ReadsBy(0);
        if (settled) {
            return Result::Fail("Another program changed the clipboard before the paste.",
                                FailureKind::ClipboardTaken);
        }
        return Result::Fail("The target program did not take the text to paste.");
    }
    qCDebug(clipboardLog) << "paste hand-over: the target asked for the text" << ReadsBy(target)
                          << "times; other programs" << ReadsBy(0) - ReadsBy(target) << "times";
    if (ReadsBy(0) > ReadsBy(target)) {
        readerSeen_ = true;
    }
    if (target == 0) {
        return Result::Ok();
    }
    // Whatever the target asks while it finishes its paste (LibreOffice asks again) is served
    // meanwhile; it answers the ping only when the paste is done.
    const PingResult ping = PingAndWait(selection_->Connection(), static_cast<Window>(target),
                                        timeouts::PasteFinishWait, selection_->Hooks());
    selection_->HandlePending();
    qCDebug(clipboardLog) << "paste hand-over:" << WindowText(target)
                          << (ping == PingResult::Answered      ? "finished its paste"
                              : ping == PingResult::Unsupported ? "takes no ping"
                              : ping == PingResult::TimedOut    ? "did not finish in time"
                                                                : "has closed");
    switch (ping) {
    case PingResult::Answered:
        return AwaitLateReads(target);
    case PingResult::Unsupported:
        return Result::Ok();
    case PingResult::TimedOut:
        return Result::Fail("The target program did not finish the paste in time.");
    case PingResult::Failed:
        break;
    }
    return Failure("The target window has closed.");
}

// Chromium answers the ping as soon as its browser has read the text, then reads it a second time
// for the page and puts what that read gives into the field a moment later; a key sent before then
// can lose the field. The first paste into a window waits until the reads have stopped and
// remembers how many there were; later pastes wait for that many, and then for the page. Reads by
// other programs (a clipboard manager) count for neither.
Result X11Clipboard::AwaitLateReads(WindowId target) {
    const auto deadline = Clock::now() + timeouts::PasteFinishWait;
    // Until no read of the text has come for `gap`, serving what the target asks meanwhile.
    const auto waitQuiet = [&](std::chrono::milliseconds gap) {
        while (Connected() && Clock::now() < deadline && Clock::now() - LastReadBy(target) < gap) {
            const std::uint64_t seen = ReadsBy(target);
            selection_->WaitUntil(std::min(deadline, LastReadBy(target) + gap),
                                  [&] { return ReadsBy(target) != seen; });
        }
    };
    const auto learned = readsPerPaste_.find(target);
    if (learned == readsPerPaste_.end()) {
        const std::uint64_t readsAtPing = ReadsBy(target);
        waitQuiet(timeouts::PasteQuietGap);
        const std::uint64_t reads = ReadsBy(target);
        readsPerPaste_[target] = reads > readsAtPing ? reads : 0;
        qCDebug(clipboardLog) << "paste hand-over:" << WindowText(target) << "read the text"
                              << reads << "times," << reads - readsAtPing
                              << "of them after it answered the ping";
        return Result::Ok();
    }
    const std::uint64_t reads = learned->second;
    if (reads == 0) {
        return Result::Ok();
    }
    selection_->WaitUntil(deadline, [&] { return ReadsBy(target) >= reads; });
    if (ReadsBy(target) < reads) {
        qCDebug(clipboardLog) << "paste hand-over:" << WindowText(target) << "read the text"
                              << ReadsBy(target) << "of" << reads << "times";
        return Failure("The target program did not finish the paste in time.");
    }
    waitQuiet(timeouts::LateReadSettle);
    return Result::Ok();
}

} // namespace skrivo::platform::x11
