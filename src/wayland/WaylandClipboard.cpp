#include "wayland/WaylandClipboard.h"

#include "linux/ProcessWatch.h"
#include "platform/ClipboardText.h"
#include "platform/Timeouts.h"
#include "wayland/Timeouts.h"
#include "wayland/WaylandLog.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

namespace skrivo::platform::wayland {

namespace {

// The text types, in the order of preference for reading: UTF-8 first, Latin-1 last.
constexpr const char* TextUtf8 = "text/plain;charset=utf-8";
constexpr const char* Utf8String = "UTF8_STRING";
constexpr const char* PlainText = "text/plain";
constexpr const char* Text = "TEXT";
constexpr const char* String = "STRING";

bool IsTextType(std::string_view type) {
    return type == TextUtf8 || type == Utf8String || type == PlainText || type == Text ||
           type == String;
}

// What Xwayland carries over from X11's selection protocol: answered by the owner's own
// machinery, not content to keep.
bool IsMetaType(std::string_view type) {
    return type == "TARGETS" || type == "TIMESTAMP" || type == "MULTIPLE" || type == "DELETE" ||
           type == "SAVE_TARGETS" || type == "INCR" || type == "INSERT_SELECTION" ||
           type == "INSERT_PROPERTY";
}

// A reader that asks without end must not grow the record of requests without end; the paste
// hand-over needs the last few.
constexpr std::size_t KeptFetches = 1000;
// The readers' pipes kept to look at: a paste is read once or twice.
constexpr std::size_t KeptReaderPipes = 16;
// The processes that read last, looked at first when the next reader is searched for.
constexpr std::size_t KeptLikelyReaders = 4;

std::string UpToNul(std::string text) {
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

// Writes `bytes` to a reader's pipe: bounded by a pause without progress, and without the
// SIGPIPE of a reader that has gone (blocked for the write, and a pending one taken back).
bool WriteAll(int fd, const std::string& bytes) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            ok = poll(&writable, 1, static_cast<int>(timeouts::ClipboardIncrChunkWait.count())) >
                     0 &&
                 (writable.revents & POLLOUT) != 0;
        } else {
            ok = n < 0 && errno == EINTR;
        }
    }
    if (sigismember(&before, SIGPIPE) == 0) {
        timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

} // namespace

WaylandClipboard::WaylandClipboard(WaylandConnection& connection) : connection_(connection) {
    if (connection_.DataControl() == nullptr || connection_.Seat() == nullptr) {
        return;
    }
    static const zwlr_data_control_device_v1_listener listener = {
        &WaylandClipboard::OnDataOffer, &WaylandClipboard::OnSelection,
        &WaylandClipboard::OnFinished, &WaylandClipboard::OnPrimarySelection};
    device_ =
        zwlr_data_control_manager_v1_get_data_device(connection_.DataControl(), connection_.Seat());
    zwlr_data_control_device_v1_add_listener(device_, &listener, this);
    // The selection as it is now comes at once; it is where we start, not a change.
    const std::uint64_t before = foreignChanges_;
    CatchUp();
    foreignChanges_ = before;
}

WaylandClipboard::~WaylandClipboard() {
    DropSource();
    for (auto& [offer, types] : offers_) {
        zwlr_data_control_offer_v1_destroy(offer);
    }
    if (device_ != nullptr) {
        zwlr_data_control_device_v1_destroy(device_);
    }
}

void WaylandClipboard::OnDataOffer(void* data, zwlr_data_control_device_v1*,
                                   zwlr_data_control_offer_v1* offer) {
    auto* self = static_cast<WaylandClipboard*>(data);
    static const zwlr_data_control_offer_v1_listener listener = {&WaylandClipboard::OnOfferType};
    self->offers_[offer] = {};
    zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
}

void WaylandClipboard::OnOfferType(void* data, zwlr_data_control_offer_v1* offer,
                                   const char* type) {
    auto* self = static_cast<WaylandClipboard*>(data);
    auto known = self->offers_.find(offer);
    if (known != self->offers_.end()) {
        known->second.types.emplace_back(type);
    }
}

void WaylandClipboard::ForgetOffer(zwlr_data_control_offer_v1* offer) {
    if (offer == nullptr) {
        return;
    }
    offers_.erase(offer);
    zwlr_data_control_offer_v1_destroy(offer);
}

void WaylandClipboard::OnSelection(void* data, zwlr_data_control_device_v1*,
                                   zwlr_data_control_offer_v1* offer) {
    static_cast<WaylandClipboard*>(data)->SetSelection(offer);
}

void WaylandClipboard::SetSelection(zwlr_data_control_offer_v1* offer) {
    if (current_ != offer) {
        ForgetOffer(current_);
    }
    current_ = offer;
    currentOurs_ = false;
    cacheOffer_ = nullptr;
    // A GTK program announces every copy twice: an empty selection first, then its offer. Only
    // an offer with something in it is a new owner.
    const Offer* foreign = Foreign();
    if (attributing_) {
        announced_.push_back(foreign != nullptr);
        return;
    }
    if (foreign == nullptr) {
        qCDebug(clipboardLog) << "the selection was emptied";
        return;
    }
    ++foreignChanges_;
    qCDebug(clipboardLog) << "another program took the clipboard, offering" << foreign->types.size()
                          << "types";
}

void WaylandClipboard::OnFinished(void* data, zwlr_data_control_device_v1*) {
    auto* self = static_cast<WaylandClipboard*>(data);
    self->finished_ = true;
    qCWarning(clipboardLog) << "the compositor ended our control of the clipboard";
}

void WaylandClipboard::OnPrimarySelection(void* data, zwlr_data_control_device_v1*,
                                          zwlr_data_control_offer_v1* offer) {
    // The primary selection (the middle-click text) is not the clipboard.
    auto* self = static_cast<WaylandClipboard*>(data);
    if (offer != nullptr && offer != self->current_) {
        self->ForgetOffer(offer);
    }
}

void WaylandClipboard::OnSend(void* data, zwlr_data_control_source_v1* source, const char* type,
                              int fd) {
    auto* self = static_cast<WaylandClipboard*>(data);
    if (source == self->source_) {
        self->Serve(type, fd);
    }
    close(fd);
}

void WaylandClipboard::Serve(const std::string& type, int fd) {
    const std::string* bytes = nullptr;
    ClipboardFetch::What what = ClipboardFetch::What::Format;
    for (const ClipboardFormat& format : content_.formats) {
        if (format.name == type && format.bytes != nullptr) {
            bytes = format.bytes.get();
            break;
        }
    }
    if (bytes == nullptr && content_.text != nullptr && IsTextType(type)) {
        what = ClipboardFetch::What::Text;
        bytes =
            type == String ? (content_.latin1 ? &*content_.latin1 : nullptr) : content_.text.get();
    }
    if (bytes == nullptr) {
        qCDebug(clipboardLog) << "asked for" << type.c_str() << ", which we do not offer";
        return;
    }
    // Recorded before the write: a reader may act on the text as soon as it has it.
    Record(what);
    if (!WriteAll(fd, *bytes)) {
        qCDebug(clipboardLog) << "the reader of" << type.c_str() << "did not take it all";
    }
    // The reader holds its end until our end closes, so it is still there to be found.
    if (what == ClipboardFetch::What::Text) {
        fetches_.back().reader = FindReader(fd);
    }
    qCDebug(clipboardLog) << "served" << bytes->size() << "bytes as" << type.c_str() << "to process"
                          << fetches_.back().reader;
}

ProcessId WaylandClipboard::FindReader(int fd) {
    const std::uint64_t inode = PipeInode(fd);
    if (inode == 0) {
        return 0;
    }
    const auto started = Clock::now();
    const auto holder =
        FindPipeReader(inode, likelyReaders_, started + timeouts::wayland::ReaderSearchWait);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    if (!holder) {
        qCDebug(clipboardLog) << "the reader's process was not found in" << took.count() << "µs";
        return 0;
    }
    qCDebug(clipboardLog) << "the reader's process found in" << took.count() << "µs";
    // Xwayland reads for an X11 program and hands the text on: its being done says nothing of
    // the program's paste.
    if (ProcessName(holder->pid) == "Xwayland") {
        qCDebug(clipboardLog) << "the reader is Xwayland, for an X11 program";
        return 0;
    }
    std::erase(likelyReaders_, holder->pid);
    likelyReaders_.insert(likelyReaders_.begin(), holder->pid);
    if (likelyReaders_.size() > KeptLikelyReaders) {
        likelyReaders_.pop_back();
    }
    if (readerPipes_.size() >= KeptReaderPipes) {
        readerPipes_.erase(readerPipes_.begin());
    }
    readerPipes_.push_back({*holder, inode});
    return holder->pid;
}

ReaderLook WaylandClipboard::LookAtReader(ProcessId reader) {
    ReaderLook look;
    if (reader <= 0) {
        return look;
    }
    const int pid = static_cast<int>(reader);
    // A pipe once closed is not looked at again.
    std::erase_if(readerPipes_, [&](const ReaderPipe& pipe) {
        if (pipe.holder.pid != pid) {
            return false;
        }
        const bool open = HoldsPipe(pipe.holder, pipe.inode);
        look.reading = look.reading || open;
        return !open;
    });
    const ProcessActivity activity = LookAtProcess(pid);
    look.seen = activity.seen;
    look.runnable = activity.runnable;
    look.activity = activity.activity;
    return look;
}

void WaylandClipboard::OnCancelled(void* data, zwlr_data_control_source_v1* source) {
    auto* self = static_cast<WaylandClipboard*>(data);
    if (source == self->source_) {
        self->sourceLive_ = false;
        self->currentOurs_ = false;
        self->content_ = {};
        qCDebug(clipboardLog) << "our offer was replaced";
    }
}

void WaylandClipboard::DropSource() {
    if (source_ != nullptr) {
        zwlr_data_control_source_v1_destroy(source_);
        source_ = nullptr;
    }
    sourceLive_ = false;
    currentOurs_ = false;
}

const WaylandClipboard::Offer* WaylandClipboard::Foreign() const {
    if (current_ == nullptr || currentOurs_) {
        return nullptr;
    }
    auto known = offers_.find(current_);
    if (known == offers_.end() || known->second.types.empty()) {
        return nullptr;
    }
    return &known->second;
}

bool WaylandClipboard::Connected() const {
    return device_ != nullptr && !finished_ && connection_.Connected();
}

bool WaylandClipboard::CatchUp() {
    return connection_.Roundtrip(Clock::now() + timeouts::wayland::RoundtripWait);
}

bool WaylandClipboard::WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    if (!Connected()) {
        return false;
    }
    return connection_.WaitUntil(deadline, done) && Connected();
}

void WaylandClipboard::Record(ClipboardFetch::What what) {
    if (fetches_.size() >= KeptFetches) {
        fetches_.erase(fetches_.begin());
    }
    fetches_.push_back({what, 0, Clock::now()});
}

WaylandClipboard::Content WaylandClipboard::ContentOf(const ClipboardOffer& offer) {
    Content content;
    content.text = offer.text;
    if (offer.text != nullptr) {
        content.latin1 = Utf8ToLatin1(*offer.text);
    }
    for (const ClipboardFormat& format : offer.formats) {
        // A text type among the formats would be served as the text; kept formats of that name
        // are what the text itself gives.
        if (!IsTextType(format.name) && !format.name.empty()) {
            content.formats.push_back(format);
        }
    }
    return content;
}

std::vector<std::string> WaylandClipboard::TypesOf(const Content& content) {
    std::vector<std::string> types;
    if (content.text != nullptr) {
        types = {TextUtf8, Utf8String, Text};
        if (content.latin1) {
            types.emplace_back(String);
        }
        types.emplace_back(PlainText);
    }
    for (const ClipboardFormat& format : content.formats) {
        if (std::find(types.begin(), types.end(), format.name) == types.end()) {
            types.push_back(format.name);
        }
    }
    return types;
}

Result WaylandClipboard::Take(Content content, bool keepFetches) {
    if (!Connected()) {
        return Result::Fail(FailureKind::NoConnection);
    }
    static const zwlr_data_control_source_v1_listener listener = {&WaylandClipboard::OnSend,
                                                                  &WaylandClipboard::OnCancelled};
    // The source it replaces goes only after the new one is set: a source destroyed while it is
    // the selection empties the clipboard for everyone meanwhile.
    zwlr_data_control_source_v1* replaced = source_;
    source_ = zwlr_data_control_manager_v1_create_data_source(connection_.DataControl());
    zwlr_data_control_source_v1_add_listener(source_, &listener, this);
    for (const std::string& type : TypesOf(content)) {
        zwlr_data_control_source_v1_offer(source_, type.c_str());
    }
    content_ = std::move(content);
    if (!keepFetches) {
        fetches_.clear();
    }
    sourceLive_ = true;
    attributing_ = true;
    announced_.clear();
    zwlr_data_control_device_v1_set_selection(device_, source_);
    if (replaced != nullptr) {
        zwlr_data_control_source_v1_destroy(replaced);
    }
    const bool answered = CatchUp();
    attributing_ = false;
    // Every selection up to the compositor's answer has been announced: while our source lives,
    // the last one is ours; any before it, and all of them once it was replaced, are others'.
    const std::size_t others =
        sourceLive_ && !announced_.empty() ? announced_.size() - 1 : announced_.size();
    foreignChanges_ += std::count(announced_.begin(), announced_.begin() + others, true);
    announced_.clear();
    currentOurs_ = sourceLive_;
    if (!answered) {
        return Result::Fail(FailureKind::NoConnection, "the compositor did not answer");
    }
    if (!sourceLive_) {
        return Result::Fail(FailureKind::ClipboardTaken, "at the same moment", true);
    }
    return Result::Ok();
}

Result WaylandClipboard::Own(ClipboardOffer offer) {
    return Take(ContentOf(offer), false);
}

bool WaylandClipboard::Reoffer(ClipboardOffer offer) {
    if (!Owned()) {
        return false;
    }
    Content content = ContentOf(offer);
    if (TypesOf(content) == TypesOf(content_)) {
        content_ = std::move(content);
        return true;
    }
    // A source's types are fixed once it is set: other types need a new source, which every
    // program sees as a new owner.
    qCDebug(clipboardLog) << "the offer's types changed: the clipboard is taken again";
    return static_cast<bool>(Take(std::move(content), true));
}

bool WaylandClipboard::Owned() {
    return Connected() && CatchUp() && sourceLive_;
}

const std::vector<ClipboardFetch>& WaylandClipboard::Fetches() {
    connection_.Serve();
    return fetches_;
}

std::uint64_t WaylandClipboard::OwnerChanges() {
    connection_.Serve();
    return foreignChanges_;
}

ClipboardOwner WaylandClipboard::Owner() {
    if (!Connected() || !CatchUp()) {
        return {};
    }
    using Kind = ClipboardOwner::Kind;
    if (sourceLive_) {
        return {Kind::Us, 0, foreignChanges_};
    }
    if (Foreign() == nullptr) {
        return {Kind::Empty, 0, foreignChanges_};
    }
    return {Kind::Other, 0, foreignChanges_};
}

WaylandClipboard::Got WaylandClipboard::Receive(zwlr_data_control_offer_v1* offer,
                                                const std::string& type, Clock::time_point deadline,
                                                std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(clipboardLog) << "no pipe for a read:" << std::strerror(errno);
        return Got::Failed;
    }
    zwlr_data_control_offer_v1_receive(offer, type.c_str(), fds[1]);
    // The request carries a copy of the write end: ours must go for the end of the data to show.
    close(fds[1]);
    Got got = Got::TimedOut;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
            if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
                got = Got::TooLarge;
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
            if (Clock::now() >= deadline) {
                break;
            }
            continue;
        }
        if (n == 0) {
            got = Got::Done;
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            got = Got::Failed;
            break;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        // The compositor's events are taken in meanwhile; a program that pastes from us, or
        // reads what it offers itself, is not kept waiting.
        if (!connection_.Pump(deadline, fds[0])) {
            got = Got::Failed;
            break;
        }
    }
    close(fds[0]);
    return got;
}

ClipboardText WaylandClipboard::ReadText(const ClipboardOwner& expected, Clock::time_point deadline,
                                         std::size_t maxBytes) {
    if (!Connected()) {
        return {ClipboardText::Status::Failed, {}};
    }
    if (expected.kind != ClipboardOwner::Kind::Other) {
        return {ClipboardText::Status::NoText, {}};
    }
    connection_.Serve();
    if (foreignChanges_ != expected.changes) {
        return {ClipboardText::Status::OtherOwner, {}};
    }
    const Offer* foreign = Foreign();
    if (foreign == nullptr) {
        return {ClipboardText::Status::NoText, {}};
    }
    ClipboardText result;
    if (cacheOffer_ != nullptr && cacheOffer_ == current_) {
        result = cache_;
    } else {
        const auto offers = [foreign](const char* type) {
            return std::find(foreign->types.begin(), foreign->types.end(), type) !=
                   foreign->types.end();
        };
        const char* type = nullptr;
        for (const char* candidate : {TextUtf8, Utf8String, PlainText, Text, String}) {
            if (type == nullptr && offers(candidate)) {
                type = candidate;
            }
        }
        if (type == nullptr) {
            result = {ClipboardText::Status::NoText, {}};
        } else {
            zwlr_data_control_offer_v1* offer = current_;
            std::string bytes;
            const Got got = Receive(offer, type, deadline, maxBytes, bytes);
            switch (got) {
            case Got::Done:
                bytes = UpToNul(std::move(bytes));
                result = {ClipboardText::Status::Text, type == std::string_view(String)
                                                           ? Latin1ToUtf8(bytes)
                                                           : std::move(bytes)};
                break;
            case Got::TooLarge:
            case Got::TimedOut:
                result = {ClipboardText::Status::NoText, {}, true};
                break;
            case Got::Failed:
                result = {ClipboardText::Status::Failed, {}};
                break;
            }
            // An empty answer is not kept: a program may answer before its copy is ready.
            if (current_ == offer && got != Got::Failed &&
                !(got == Got::Done && result.text.empty())) {
                cacheOffer_ = offer;
                cache_ = result;
            }
            qCDebug(clipboardLog) << "read" << type << ":" << result.text.size() << "bytes"
                                  << (result.cutOff ? "(cut off)" : "");
        }
    }
    if (result.status == ClipboardText::Status::Failed) {
        return result;
    }
    connection_.Serve();
    if (foreignChanges_ != expected.changes) {
        qCDebug(clipboardLog) << "the clipboard changed hands while it was read";
        return {ClipboardText::Status::OtherOwner, {}};
    }
    return result;
}

std::vector<ClipboardFormat> WaylandClipboard::ReadFormats(Clock::time_point deadline,
                                                           std::size_t maxBytes) {
    std::vector<ClipboardFormat> kept;
    if (!Connected()) {
        return kept;
    }
    connection_.Serve();
    const Offer* foreign = Foreign();
    if (foreign == nullptr) {
        return kept;
    }
    // Copied: reading lets events in, and a new selection replaces the offer.
    const std::vector<std::string> types = foreign->types;
    zwlr_data_control_offer_v1* offer = current_;
    std::size_t left = maxBytes;
    for (auto it = types.begin(); it != types.end(); ++it) {
        if (IsTextType(*it) || IsMetaType(*it) || std::find(types.begin(), it, *it) != it) {
            continue;
        }
        if (Clock::now() >= deadline || current_ != offer || !Connected()) {
            break;
        }
        std::string bytes;
        if (Receive(offer, *it, deadline, left, bytes) == Got::Done) {
            left -= bytes.size();
            kept.push_back({*it, {}, 8, std::make_shared<const std::string>(std::move(bytes))});
        }
    }
    qCDebug(clipboardLog) << "kept" << kept.size() << "of the" << types.size() << "types offered,"
                          << maxBytes - left << "bytes";
    return kept;
}

} // namespace skrivo::platform::wayland
