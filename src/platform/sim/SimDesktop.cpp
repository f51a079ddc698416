#include "platform/sim/SimDesktop.h"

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

void SimDesktop::CopyFromOtherProgram(std::optional<std::string> text) {
    // Another program's copy: a new owner that is none of the simulated windows.
    TakeClipboard(nextId_++, std::move(text));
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

Result SimDesktop::Send(const std::vector<KeyStroke>& strokes, bool wait) {
    const std::string keys = ToKeyString(strokes);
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
        return Result::Fail(kind == SimCall::Kind::ShowAndActivate
                                ? "There is no window to show."
                                : "There is no window to bring to the front.");
    }
    SimWindow* w = Find(window);
    if (w == nullptr || !w->open_) {
        Record(kind, window, {}, false);
        return Result::Fail("The window has closed.");
    }
    // A window manager raises a modal dialog in place of the window it belongs to.
    for (auto& other : windows_) {
        if (other->open_ && other->modalFor_ == window) {
            Focus(other->id_);
            Record(kind, window, {}, false);
            return Result::Fail("The window did not become active.");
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
        return Result::Fail(window == 0 ? "There is no window." : "The window has closed.");
    w->topmost_ = topmost;
    return Result::Ok();
}

WindowId SimDesktop::FindByTitle(std::string_view title) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->open_ && (*it)->title_ == title)
            return (*it)->id_;
    return 0;
}

void SimDesktop::TakeClipboard(WindowId owner, std::optional<std::string> text) {
    owner_ = owner;
    text_ = std::move(text);
    marker_ = false;
    if (owner != ProgramOwner)
        ++foreignChanges_;
    OwnerChanged();
}

void SimDesktop::OwnerChanged() {
    if (readerRunning_ && owner_ == ProgramOwner && text_)
        textReaders_.push_back(ReaderWindow);
    if (!takerText_ || owner_ == TakerOwner)
        return;
    if (takerTicks_ == 0)
        TakeClipboard(TakerOwner, takerText_);
    else
        takerPending_ = takerTicks_;
}

void SimDesktop::SetClipboardTaker(std::optional<std::string> text, int ticks) {
    takerText_ = std::move(text);
    takerTicks_ = ticks;
    takerPending_ = 0;
}

Result SimDesktop::PlaceMarker(Keep keep) {
    Record(SimCall::Kind::PlaceMarker, 0);
    calls_.back().keep = keep;
    // The text on the clipboard stays available beside the marker.
    owner_ = ProgramOwner;
    marker_ = true;
    reportedChanges_ = foreignChanges_;
    OwnerChanged();
    return Result::Ok();
}

bool SimDesktop::HasKeyboard(WindowId window) {
    const SimWindow* focused = Find(focus_);
    return window != 0 && focused != nullptr && focused->open_ &&
           (focus_ == window || focused->modalFor_ == window);
}

ClipboardText SimDesktop::ReadCopyOf(WindowId source) {
    if (owner_ == ProgramOwner || owner_ == 0)
        return {ClipboardText::Status::NoText, {}};
    if (owner_ != source)
        return {ClipboardText::Status::OtherOwner, {}};
    return ReadText();
}

bool SimDesktop::MarkerPresent() {
    return owner_ == ProgramOwner && marker_;
}

bool SimDesktop::WaitForChange(std::chrono::milliseconds) {
    ++changeWaits_;
    Tick();
    const bool changed = foreignChanges_ != reportedChanges_;
    reportedChanges_ = foreignChanges_;
    return changed;
}

ClipboardText SimDesktop::ReadText() {
    if (failReads_ > 0) {
        --failReads_;
        return {ClipboardText::Status::Failed, {}};
    }
    if (!text_)
        return {ClipboardText::Status::NoText, {}};
    return {ClipboardText::Status::Text, LfToCrLf(*text_)};
}

Result SimDesktop::SetText(std::string_view text) {
    if (failSetTexts_ > 0) {
        --failSetTexts_;
        Record(SimCall::Kind::SetText, 0, std::string(text), false);
        return Result::Fail("The clipboard cannot be reached.");
    }
    textReaders_.clear();
    changesAtSetText_ = foreignChanges_;
    TakeClipboard(ProgramOwner, CrLfToLf(text));
    if (foreignChanges_ != changesAtSetText_) {
        Record(SimCall::Kind::SetText, 0, std::string(text), false);
        return Result::Fail("Another program took the clipboard meanwhile.");
    }
    Record(SimCall::Kind::SetText, 0, std::string(text));
    return Result::Ok();
}

Result SimDesktop::WaitPasteTaken(WindowId target) {
    Result result = Result::Ok();
    const bool read = std::any_of(textReaders_.begin(), textReaders_.end(), [&](WindowId reader) {
        return target == 0 ? reader != ReaderWindow : reader == target;
    });
    if (!read) {
        result = foreignChanges_ != changesAtSetText_
                     ? Result::Fail("Another program changed the clipboard before the paste.",
                                    FailureKind::ClipboardTaken)
                     : Result::Fail("The target program did not take the text to paste.");
    } else if (target != 0 && (Find(target) == nullptr || !Find(target)->open_)) {
        result = Result::Fail("The target window has closed.");
    }
    Record(SimCall::Kind::WaitPasteTaken, target, {}, result.ok);
    return result;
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
}

std::optional<std::string> SimDesktop::Paste(SimTable& table) {
    if (table.ignoresPaste_ || !text_)
        return std::nullopt;
    if (owner_ == ProgramOwner)
        textReaders_.push_back(table.Id());
    return text_;
}

void SimDesktop::Tick() {
    // Copies arrive in the order they were made; one that arrives takes the clipboard.
    std::vector<PendingCopy> arrived;
    for (PendingCopy& copy : pendingCopies_)
        if (--copy.ticksLeft <= 0)
            arrived.push_back(copy);
    std::erase_if(pendingCopies_, [](const PendingCopy& p) { return p.ticksLeft <= 0; });
    for (PendingCopy& copy : arrived)
        TakeClipboard(copy.table, std::move(copy.text));
    if (takerPending_ > 0 && --takerPending_ == 0 && takerText_ && owner_ != TakerOwner)
        TakeClipboard(TakerOwner, takerText_);
}

Result SimDesktop::StartDetached(const std::string& path) {
    Record(SimCall::Kind::StartDetached, 0, path, !startFails_);
    return startFails_ ? Result::Fail("The program could not be started.") : Result::Ok();
}

Result SimDesktop::OpenDocument(const std::string& document) {
    Record(SimCall::Kind::OpenDocument, 0, document, !startFails_);
    return startFails_ ? Result::Fail("The document could not be opened.") : Result::Ok();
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
