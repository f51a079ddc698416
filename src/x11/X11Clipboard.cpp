#include "x11/X11Clipboard.h"

// clang-format off
// Qt before Xlib (X11Support.h brings it in): Xlib's macros (Bool, Status) break Qt's headers.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include "x11/X11Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "x11/X11Support.h"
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

// The ids of an owner's own server resources (LibreOffice offers a PIXMAP) are worth nothing once
// it has lost the clipboard and freed them.
bool IsResourceType(Atom type) {
    return type == XA_PIXMAP || type == XA_BITMAP || type == XA_DRAWABLE || type == XA_COLORMAP ||
           type == XA_WINDOW || type == XA_CURSOR || type == XA_FONT;
}

// A reader that asks without end must not grow the record of requests without end; the paste
// hand-over needs the last few.
constexpr std::size_t KeptFetches = 1000;

} // namespace

X11Clipboard::X11Clipboard(const char* displayName) {
    X11Selection::Source source;
    source.targets = [this] {
        Record(ClipboardFetch::What::FormatList, 0);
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
                           "MULTIPLE",
                           "DELETE",
                           "SAVE_TARGETS",
                           "INSERT_SELECTION",
                           "INSERT_PROPERTY"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, atoms);
    atom_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],  atoms[5],
             atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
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
           target == atom_.incr;
}

std::vector<X11Clipboard::XAtom> X11Clipboard::OfferedTargets() const {
    std::vector<XAtom> offered;
    if (content_.text != nullptr) {
        offered = {atom_.utf8String, atom_.string, atom_.text, atom_.textPlainUtf8};
    }
    for (const Served& served : content_.formats) {
        offered.push_back(served.target);
    }
    return offered;
}

void X11Clipboard::Record(ClipboardFetch::What what, XWindow requestor) {
    if (fetches_.size() >= KeptFetches) {
        fetches_.erase(fetches_.begin());
    }
    fetches_.push_back({what, static_cast<WindowId>(requestor), Clock::now()});
}

bool X11Clipboard::Convert(Atom target, XWindow requestor, Value& reply) {
    for (const Served& served : content_.formats) {
        if (served.target == target) {
            reply = served.value;
            Record(ClipboardFetch::What::Format, requestor);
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
    Record(ClipboardFetch::What::Text, requestor);
    return true;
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

bool X11Clipboard::Owned() {
    return Connected() && OwnedByUs();
}

const std::vector<ClipboardFetch>& X11Clipboard::Fetches() {
    return fetches_;
}

std::uint64_t X11Clipboard::OwnerChanges() {
    return foreignChanges_;
}

bool X11Clipboard::WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    if (!Connected()) {
        return false;
    }
    return selection_->WaitUntil(deadline, done);
}

X11Clipboard::Content X11Clipboard::ContentOf(const ClipboardOffer& offer) {
    Content content;
    content.text = offer.text;
    for (const ClipboardFormat& format : offer.formats) {
        const XAtom target = AtomOf(format.name);
        const XAtom type = format.type.empty() ? target : AtomOf(format.type);
        content.formats.push_back({target, {type, format.itemBits, format.bytes}});
    }
    return content;
}

X11Clipboard::XAtom X11Clipboard::AtomOf(const std::string& name) {
    auto known = interned_.find(name);
    if (known == interned_.end()) {
        known = interned_.emplace(name, selection_->Intern(name.c_str())).first;
    }
    return known->second;
}

Result X11Clipboard::Own(ClipboardOffer offer) {
    if (!Connected() || !selection_->HandlePending()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    const std::optional<X11Selection::XTime> now = selection_->ServerTime();
    if (!now) {
        return Result::Fail(FailureKind::NoConnection, "the X display did not answer");
    }
    content_ = ContentOf(offer);
    fetches_.clear();
    selection_->Own(*now);
    if (!OwnedByUs()) {
        return Result::Fail(Connected() ? FailureKind::ClipboardTaken : FailureKind::NoConnection,
                            "at the same moment", true);
    }
    return Result::Ok();
}

bool X11Clipboard::Reoffer(ClipboardOffer offer) {
    if (!Owned()) {
        return false;
    }
    content_ = ContentOf(offer);
    return true;
}

ClipboardOwner X11Clipboard::Owner() {
    if (!Connected()) {
        return {};
    }
    // The owner's reply comes after every owner-change event the server sent before it; once they
    // are handled, the count of changes is as of the moment the owner was asked.
    const XWindow owner = selection_->Owner();
    if (!selection_->HandlePending()) {
        return {};
    }
    using Kind = ClipboardOwner::Kind;
    if (owner == None) {
        content_ = {};
        return {Kind::Empty, 0, foreignChanges_};
    }
    if (owner == selection_->OurWindow()) {
        return {Kind::Us, 0, foreignChanges_};
    }
    content_ = {};
    return {Kind::Other, static_cast<WindowId>(owner), foreignChanges_};
}

ClipboardText X11Clipboard::ReadText(const ClipboardOwner& expected, Clock::time_point deadline,
                                     std::size_t maxBytes) {
    if (!Connected()) {
        return ReadFailed();
    }
    if (expected.kind != ClipboardOwner::Kind::Other) {
        return NoText();
    }
    const auto owner = static_cast<XWindow>(expected.window);
    ClipboardText result;
    if (selection_->WatchesOwners() && cacheValid_ && cacheOwner_ == owner &&
        cacheChanges_ == foreignChanges_) {
        result = cache_;
    } else {
        const std::uint64_t changesBefore = foreignChanges_;
        const auto started = Clock::now();
        result = ReadForeign(deadline, maxBytes);
        result.cutOff = readCutOff_;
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
    }
    if (result.status == ClipboardText::Status::Failed) {
        return result;
    }
    // A change of owner seen before the answer came may have come before the request reached the
    // owner: the answer may then be the new owner's, so it is not taken for this owner's.
    selection_->HandlePending();
    // Without owner-change events only a look at the owner afterwards can tell.
    const bool sameOwner = selection_->WatchesOwners() ? foreignChanges_ == expected.changes
                                                       : selection_->Owner() == owner;
    if (!sameOwner) {
        qCDebug(clipboardLog) << "the clipboard changed hands while it was read";
        return {ClipboardText::Status::OtherOwner, {}};
    }
    return result;
}

std::vector<ClipboardFormat> X11Clipboard::ReadFormats(Clock::time_point deadline,
                                                       std::size_t maxBytes) {
    std::vector<ClipboardFormat> kept;
    if (!Connected()) {
        return kept;
    }
    X11Selection::Bounds bounds;
    bounds.window = selection_->CreateWindow();
    bounds.deadline = deadline;
    X11Selection::Answer got;
    std::vector<unsigned long> offered;
    if (selection_->Convert(atom_.targets, got, bounds) == Fetch::Done) {
        offered = ItemsOf(got.bytes, got.format);
    }
    std::size_t left = maxBytes;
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
                kept.push_back({selection_->NameOf(target), selection_->NameOf(got.type),
                                got.format,
                                std::make_shared<const std::string>(std::move(got.bytes))});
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
                          << "formats offered," << maxBytes - left << "bytes";
    return kept;
}

ClipboardText X11Clipboard::ReadForeign(Clock::time_point deadline, std::size_t maxBytes) {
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
    bounds.deadline = deadline;
    bounds.maxBytes = maxBytes;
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

} // namespace skrivo::platform::x11
