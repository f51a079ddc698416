#include "sim/SimDesktop.h"

#include "platform/ClipboardText.h"

#include <algorithm>

namespace skrivo::platform::sim {

SimDesktop::SimDesktop() = default;
SimDesktop::~SimDesktop() = default;

template <class W, class... Args> W& SimDesktop::Add(WindowId id, bool activate, Args&&... args) {
    if (id == 0 || Find(id) != nullptr)
        id = nextId_++;
    auto window = std::make_unique<W>(*this, id, std::forward<Args>(args)...);
    W& result = *window;
    windows_.push_back(std::move(window));
    if (activate)
        Focus(id);
    else
        stack_.insert(stack_.begin(), id);
    return result;
}

SimWindow& SimDesktop::AddWindow(std::string title, WindowId id, bool activate) {
    return Add<SimWindow>(id, activate, std::move(title));
}

SimTable& SimDesktop::AddTable(std::string title, SimTable::Cells cells, WindowId id,
                               bool activate) {
    return Add<SimTable>(id, activate, std::move(title), std::move(cells));
}

SimWindow& SimDesktop::OpenDialog(std::string title, WindowId owner) {
    SimWindow& dialog = AddWindow(std::move(title));
    dialog.modalFor_ = owner;
    return dialog;
}

void SimDesktop::Close(WindowId window) {
    SimWindow* w = Find(window);
    if (w == nullptr || !w->open_)
        return;
    w->open_ = false;
    w->visible_ = false;
    for (auto& other : windows_)
        if (other->open_ && other->modalFor_ == window)
            Close(other->id_);
    stack_.erase(std::remove(stack_.begin(), stack_.end(), window), stack_.end());
    std::erase_if(pendingCopies_, [window](const PendingCopy& p) { return p.table == window; });
    // The selection of a window that is destroyed has no owner any more.
    if (owner_ == window)
        TakeClipboard(0, std::nullopt);
    if (focus_ == window)
        focus_ = stack_.empty() ? 0 : stack_.back();
}

void SimDesktop::Focus(WindowId window) {
    SimWindow* w = Find(window);
    if (w == nullptr || !w->open_)
        return;
    stack_.erase(std::remove(stack_.begin(), stack_.end(), window), stack_.end());
    stack_.push_back(window);
    focus_ = window;
}

SimWindow* SimDesktop::Find(WindowId window) {
    for (auto& w : windows_)
        if (w->id_ == window)
            return w.get();
    return nullptr;
}

SimTable* SimDesktop::FindTable(WindowId window) {
    return dynamic_cast<SimTable*>(Find(window));
}

void SimDesktop::CopyFromOtherProgram(std::optional<std::string> text,
                                      std::vector<ClipboardFormat> formats) {
    // Another program's copy: a new owner that is none of the simulated windows.
    TakeClipboard(nextId_++, std::move(text), std::move(formats));
}

std::vector<SimCall> SimDesktop::CallsOf(SimCall::Kind kind) const {
    std::vector<SimCall> result;
    for (const SimCall& call : calls_)
        if (call.kind == kind)
            result.push_back(call);
    return result;
}

void SimDesktop::Record(SimCall::Kind kind, WindowId window, std::string text, bool ok, bool wait) {
    calls_.push_back(SimCall{kind, window, std::move(text), ok, wait});
}

Result SimDesktop::CheckTypable(const std::vector<KeyStroke>& strokes) {
    for (const KeyStroke& stroke : strokes) {
        if (offLayout_ != 0 && stroke.key == Key::Character && stroke.character == offLayout_) {
            return Result::Fail(platform::FailureKind::NotOnLayout, ToKeyString({stroke}));
        }
    }
    return Result::Ok();
}

Result SimDesktop::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    const std::string keys = ToKeyString(strokes);
    if (Result typable = CheckTypable(strokes); !typable) {
        Record(SimCall::Kind::Send, focus_, keys, false, wait);
        return typable;
    }
    SimWindow* receiver = Find(focus_);
    if (receiver != nullptr && !receiver->open_)
        receiver = nullptr;
    Record(SimCall::Kind::Send, receiver ? receiver->id_ : 0, keys, true, wait);
    // Keys with nothing focused go nowhere, as on a real desktop.
    if (receiver != nullptr) {
        receiver->receivedKeys_.push_back(keys);
        for (const KeyStroke& stroke : strokes)
            receiver->OnKey(stroke);
    }
    if (keyHook_)
        keyHook_(receiver, keys);
    return Result::Ok();
}

Result SimDesktop::Activate(WindowId window, SimCall::Kind kind) {
    if (window == 0) {
        Record(kind, 0, {}, false);
        return Result::Fail(platform::FailureKind::NoWindow);
    }
    SimWindow* w = Find(window);
    if (w == nullptr || !w->open_) {
        Record(kind, window, {}, false);
        return Result::Fail(platform::FailureKind::WindowGone);
    }
    // A window manager raises a modal dialog in place of the window it belongs to.
    for (auto& other : windows_) {
        if (other->open_ && other->modalFor_ == window) {
            Focus(other->id_);
            Record(kind, window, {}, false);
            return Result::Fail(platform::FailureKind::NotActivated, {}, true);
        }
    }
    w->visible_ = true;
    Focus(window);
    Record(kind, window);
    return Result::Ok();
}

Result SimDesktop::BringToFront(WindowId window) {
    return Activate(window, SimCall::Kind::BringToFront);
}

Result SimDesktop::ShowAndActivate(WindowId window) {
    return Activate(window, SimCall::Kind::ShowAndActivate);
}

Result SimDesktop::SetTopmost(WindowId window) {
    return MarkTopmost(window, true);
}

Result SimDesktop::ClearTopmost(WindowId window) {
    return MarkTopmost(window, false);
}

bool SimDesktop::IsTopmost(WindowId window) {
    const SimWindow* w = Find(window);
    return w == nullptr || !w->open_ || w->topmost_;
}

Result SimDesktop::MarkTopmost(WindowId window, bool topmost) {
    SimWindow* w = Find(window);
    const bool ok = w != nullptr && w->open_;
    Record(topmost ? SimCall::Kind::SetTopmost : SimCall::Kind::ClearTopmost, window, {}, ok);
    if (!ok)
        return Result::Fail(window == 0 ? platform::FailureKind::NoWindow
                                        : platform::FailureKind::WindowGone);
    w->topmost_ = topmost;
    return Result::Ok();
}

WindowId SimDesktop::FindByTitle(std::string_view title) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->open_ && (*it)->title_ == title)
            return (*it)->id_;
    return 0;
}

void SimDesktop::TakeClipboard(WindowId owner, std::optional<std::string> text,
                               std::vector<ClipboardFormat> formats) {
    owner_ = owner;
    text_ = std::move(text);
    formats_ = std::move(formats);
    if (owner != ProgramOwner)
        ++foreignChanges_;
    OwnerChanged();
}

void SimDesktop::OwnerChanged() {
    if (readerRunning_ && owner_ == ProgramOwner && text_) {
        Fetched(ClipboardFetch::What::Text, ReaderWindow, ReaderProcess);
        rereadPending_ = rereadTicks_;
    }
    if (!takerText_ || owner_ == TakerOwner)
        return;
    // Even "at once" is after the owner's own request has gone through, as on a real desktop.
    takerPending_ = std::max(1, takerTicks_);
}

void SimDesktop::SetClipboardTaker(std::optional<std::string> text, int ticks) {
    takerText_ = std::move(text);
    takerTicks_ = ticks;
    takerPending_ = 0;
}

std::vector<std::string> SimDesktop::ClipboardFormats() const {
    std::vector<std::string> names;
    for (const ClipboardFormat& format : formats_)
        names.push_back(format.name);
    return names;
}

void SimDesktop::Fetched(ClipboardFetch::What what, WindowId requestor, ProcessId reader) {
    fetches_.push_back({what, requestor, now_, reader});
}

ReaderLook SimDesktop::LookAtReader(ProcessId reader) {
    if (reader == ReaderProcess && readerRunning_)
        return {true, false, true, static_cast<std::uint64_t>(now_.time_since_epoch().count())};
    for (const auto& window : windows_) {
        const auto* table = dynamic_cast<const SimTable*>(window.get());
        if (table != nullptr && reader != 0 && table->process_ == reader && table->open_)
            return {true, table->readingLeft_ > 0, table->pasteText_.has_value(), table->activity_};
    }
    return {};
}

void SimDesktop::RecordOffer(SimCall::Kind kind, const ClipboardOffer& offer, bool ok) {
    Record(kind, 0, offer.text ? *offer.text : std::string(), ok);
    calls_.back().hasText = offer.text != nullptr;
    for (const ClipboardFormat& format : offer.formats)
        calls_.back().formats.push_back(format.name);
}

Result SimDesktop::Own(ClipboardOffer offer) {
    if (!connected_ || failOwns_ > 0) {
        failOwns_ = std::max(0, failOwns_ - 1);
        RecordOffer(SimCall::Kind::Own, offer, false);
        return Result::Fail(platform::FailureKind::NoConnection, {}, true);
    }
    RecordOffer(SimCall::Kind::Own, offer, true);
    fetches_.clear();
    TakeClipboard(ProgramOwner, offer.text ? std::optional<std::string>(*offer.text) : std::nullopt,
                  std::move(offer.formats));
    if (owner_ != ProgramOwner)
        return Result::Fail(platform::FailureKind::ClipboardTaken, "at the same moment", true);
    return Result::Ok();
}

bool SimDesktop::Reoffer(ClipboardOffer offer) {
    if (!Owned())
        return false;
    RecordOffer(SimCall::Kind::Reoffer, offer, true);
    text_ = offer.text ? std::optional<std::string>(*offer.text) : std::nullopt;
    formats_ = std::move(offer.formats);
    return true;
}

platform::ClipboardOwner SimDesktop::Owner() {
    using Kind = platform::ClipboardOwner::Kind;
    if (!connected_)
        return {};
    if (owner_ == 0)
        return {Kind::Empty, 0, foreignChanges_};
    if (owner_ == ProgramOwner)
        return {Kind::Us, 0, foreignChanges_};
    return {Kind::Other, owner_, foreignChanges_};
}

ClipboardText SimDesktop::ReadText(const platform::ClipboardOwner& owner, Clock::time_point,
                                   std::size_t) {
    using Status = ClipboardText::Status;
    if (!connected_ || failReads_ > 0) {
        failReads_ = std::max(0, failReads_ - 1);
        return {Status::Failed, {}};
    }
    if (owner.kind != platform::ClipboardOwner::Kind::Other)
        return {Status::NoText, {}};
    if (owner_ != owner.window || foreignChanges_ != owner.changes)
        return {Status::OtherOwner, {}};
    if (textTooLarge_ && text_)
        return {Status::NoText, {}, true};
    if (!text_)
        return {Status::NoText, {}};
    return {Status::Text, *text_};
}

std::vector<ClipboardFormat> SimDesktop::ReadFormats(Clock::time_point, std::size_t) {
    Record(SimCall::Kind::ReadFormats, owner_);
    if (owner_ == ProgramOwner || owner_ == 0)
        return {};
    return formats_;
}

bool SimDesktop::WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    ++clipboardWaits_;
    for (;;) {
        if (done())
            return true;
        if (!connected_ || now_ >= deadline)
            return false;
        Tick();
    }
}

bool SimDesktop::HasKeyboard(WindowId window) {
    const SimWindow* focused = Find(focus_);
    return window != 0 && focused != nullptr && focused->open_ &&
           (focus_ == window || focused->modalFor_ == window);
}

bool SimDesktop::IsOpen(WindowId window) {
    const SimWindow* w = Find(window);
    return w != nullptr && w->open_;
}

WindowId SimDesktop::ProgramOf(WindowId window) const {
    const auto joined = programOf_.find(window);
    return joined == programOf_.end() ? window : joined->second;
}

bool SimDesktop::SameProgram(WindowId a, WindowId b) {
    return a != 0 && b != 0 && ProgramOf(a) == ProgramOf(b);
}

Windows::Handled SimDesktop::AwaitInputHandled(WindowId window, std::chrono::milliseconds) {
    Record(SimCall::Kind::AwaitInputHandled, window);
    if (!IsOpen(window))
        return Handled::Gone;
    SimTable* table = FindTable(window);
    if (table != nullptr && table->cannotTellHandled_)
        return Handled::CannotTell;
    if (table != nullptr) {
        for (; table->slowFirstAnswer_ > 0; --table->slowFirstAnswer_)
            Tick();
    }
    return Handled::Yes;
}

void SimDesktop::Copy(SimTable& table, std::string text) {
    const int delay = table.CopyDelay();
    if (delay == SimTable::NeverCopies)
        return;
    if (table.textlessCopies_ > 0) {
        --table.textlessCopies_;
        TakeClipboard(table.Id(), std::nullopt);
        return;
    }
    if (delay <= 0)
        TakeClipboard(table.Id(), std::move(text));
    else
        pendingCopies_.push_back({table.Id(), std::move(text), delay});
    // A program that copies knows its own list of formats.
    if (table.keepsFormatLists_) {
        table.listFrom_ = table.Id();
        table.listUntil_ = now_ + std::chrono::seconds(2);
    }
}

std::optional<std::string> SimDesktop::Paste(SimTable& table) {
    if (table.ignoresPaste_ || !text_)
        return std::nullopt;
    if (table.keepsFormatLists_) {
        // A list fetched less than 2 s ago is used, whoever owns the clipboard now; the format
        // asked for by it is one the owner does not have, and nothing is pasted.
        if (now_ < table.listUntil_ && table.listFrom_ != owner_)
            return std::nullopt;
        if (now_ >= table.listUntil_) {
            if (owner_ == ProgramOwner)
                Fetched(ClipboardFetch::What::FormatList, table.Id());
            table.listFrom_ = owner_;
            table.listUntil_ = now_ + std::chrono::seconds(2);
        }
    }
    if (owner_ == ProgramOwner)
        for (int read = 0; read < table.readsPerPaste_; ++read)
            Fetched(ClipboardFetch::What::Text, table.Id(), table.process_);
    if (table.pasteReading_ + table.pasteWorking_ > 0) {
        table.pasteText_ = text_;
        table.readingLeft_ = table.pasteReading_;
        table.workingLeft_ = table.pasteWorking_;
        return std::nullopt;
    }
    if (table.lateRead_ > 0) {
        // What goes into the cell is what the clipboard holds at the late read.
        lateReads_.emplace_back(table.Id(), table.lateRead_);
        return std::nullopt;
    }
    return text_;
}

void SimDesktop::Tick() {
    now_ += std::chrono::milliseconds(1);
    // Copies arrive in the order they were made; one that arrives takes the clipboard.
    std::vector<PendingCopy> arrived;
    for (PendingCopy& copy : pendingCopies_)
        if (--copy.ticksLeft <= 0)
            arrived.push_back(copy);
    std::erase_if(pendingCopies_, [](const PendingCopy& p) { return p.ticksLeft <= 0; });
    for (PendingCopy& copy : arrived)
        TakeClipboard(copy.table, std::move(copy.text));
    if (rereadPending_ > 0 && --rereadPending_ == 0 && readerRunning_ && owner_ == ProgramOwner)
        Fetched(ClipboardFetch::What::Text, ReaderWindow, ReaderProcess);
    if (takerPending_ > 0 && --takerPending_ == 0 && takerText_ && owner_ != TakerOwner)
        TakeClipboard(TakerOwner, takerText_);
    std::vector<WindowId> reading;
    for (auto& [table, ticks] : lateReads_)
        if (--ticks <= 0)
            reading.push_back(table);
    std::erase_if(lateReads_, [](const auto& late) { return late.second <= 0; });
    for (WindowId id : reading) {
        SimTable* table = FindTable(id);
        if (table == nullptr || !table->open_ || !text_)
            continue;
        if (owner_ == ProgramOwner)
            Fetched(ClipboardFetch::What::Text, id, table->process_);
        table->SetCell(table->Row(), table->Column(), *text_);
    }
    for (const auto& window : windows_) {
        auto* table = dynamic_cast<SimTable*>(window.get());
        if (table == nullptr || !table->pasteText_)
            continue;
        if (!table->pasteStarved_)
            ++table->activity_;
        if (table->readingLeft_ > 0) {
            --table->readingLeft_;
        } else if (table->workingLeft_ > 0) {
            --table->workingLeft_;
        }
        if (table->readingLeft_ == 0 && table->workingLeft_ == 0) {
            table->SetCell(table->Row(), table->Column(), *table->pasteText_);
            table->pasteText_.reset();
            ++table->activity_;
        }
    }
}

Result SimDesktop::StartDetached(const std::string& path) {
    Record(SimCall::Kind::StartDetached, 0, path, !startFails_);
    return startFails_ ? Result::Fail(platform::FailureKind::StartFailed,
                                      "The program could not be started.")
                       : Result::Ok();
}

Result SimDesktop::OpenDocument(const std::string& document) {
    Record(SimCall::Kind::OpenDocument, 0, document, !startFails_);
    return startFails_ ? Result::Fail(platform::FailureKind::StartFailed,
                                      "The document could not be opened.")
                       : Result::Ok();
}

void SimDesktop::PlayAlertSound() {
    Record(SimCall::Kind::PlayAlertSound, 0);
}

void SimDesktop::Yield() {
    ++yields_;
    Tick();
    if (yieldHook_)
        yieldHook_();
}

} // namespace skrivo::platform::sim
