#pragma once

// A simulated desktop for tests: windows with ids and titles, the focus, a clipboard with an owner,
// an offer and the requests made of it, and spreadsheet-like tables that obey the keys the runs
// send. It simulates the desktop's mechanisms only: the program's rules over them run as they do
// on a real display. Time is the simulator's own: it moves on 1 ms at every yield and in every
// pass of a wait, so that a wait of seconds costs no real time. A test drives the timing through
// knobs (a copy that arrives late or never, a target that reads twice) and hooks (act at a yield or
// after a key string).
//
// It is a test backend: nothing in the program selects it.

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo::platform::sim {

class SimDesktop;

// A top-level window of the simulated desktop. Closed windows stay readable.
class SimWindow {
public:
    SimWindow(SimDesktop& desktop, WindowId id, std::string title);
    virtual ~SimWindow() = default;
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    WindowId Id() const { return id_; }
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    bool IsOpen() const { return open_; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsTopmost() const { return topmost_; }
    // The window this one is a modal dialog of; 0 when it is not a dialog.
    WindowId ModalFor() const { return modalFor_; }

    // The strokes of every Send delivered while this window had the focus, in order, each written
    // as a key string (platform::ToKeyString).
    const std::vector<std::string>& ReceivedKeys() const { return receivedKeys_; }

protected:
    // One key press delivered to this window.
    virtual void OnKey(const KeyStroke&) {}
    SimDesktop& Desktop() { return desktop_; }

private:
    friend class SimDesktop;

    SimDesktop& desktop_;
    WindowId id_;
    std::string title_;
    bool open_ = true;
    bool visible_ = true;
    bool topmost_ = false;
    WindowId modalFor_ = 0;
    std::vector<std::string> receivedKeys_;
};

// A spreadsheet-like grid: the cursor starts on the first cell; Tab moves right, Shift+Tab left
// (never before the first column), Down and Enter down, Up up, Ctrl+Home to the first cell;
// there is no last row or column. Ctrl+C takes the clipboard with the current cell's text
// (removing the marker); Ctrl+V puts the clipboard's text into the current cell. Typed characters
// replace the cell's text (the first one after a move) or add to it. Cells hold text as a
// spreadsheet shows it, with LF line breaks.
class SimTable : public SimWindow {
public:
    using Cells = std::vector<std::vector<std::string>>;
    // How many clipboard waits and yields a copy takes to arrive; `NeverCopies` for never.
    static constexpr int NeverCopies = -1;

    SimTable(SimDesktop& desktop, WindowId id, std::string title, Cells cells);

    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, std::string text);
    // The cells as given and as written since; rows may differ in length.
    const Cells& AllCells() const { return cells_; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    void SetCursor(int row, int column);

    // A copy (Ctrl+C) reaches the clipboard only after this many ticks (1 ms each).
    void SetCopyDelay(int ticks) { copyDelay_ = ticks; }
    int CopyDelay() const { return copyDelay_; }
    // Ctrl+V fetches nothing: the paste never takes the clipboard's text.
    void SetIgnoresPaste(bool ignores) { ignoresPaste_ = ignores; }
    // The next `count` Ctrl+C take the clipboard without offering any text, as LibreOffice now
    // and then does.
    void SetTextlessCopies(int count) { textlessCopies_ = count; }
    // Ctrl+V reads the text this many times before the paste counts as handled (LibreOffice: 2).
    void SetReadsPerPaste(int reads) { readsPerPaste_ = reads; }
    // After it has said it handled a paste, the table reads the text once more `ticks` later and
    // only then puts it into the cell, as Chromium does for a page's field.
    void SetLateRead(int ticks) { lateRead_ = ticks; }
    // As LibreOffice: fetches the list of formats from every new owner of the clipboard and keeps
    // it for 2 s; a Ctrl+V within them asks the owner for a format of that list, and when the
    // owner is no longer the one it came from, the paste takes nothing.
    void SetKeepsFormatLists(bool keeps) { keepsFormatLists_ = keeps; }
    // The table cannot say whether it has handled input (a window without the ping protocol).
    void SetCannotTellHandled(bool cannot) { cannotTellHandled_ = cannot; }
    // The table's first answer that it has handled input comes `ticks` late, after its late read
    // (as Chromium's under load: its page reads before the browser answers).
    void SetSlowFirstAnswer(int ticks) { slowFirstAnswer_ = ticks; }
    // The table's reads name its process `pid`, which the program may watch (LookAtReader); 0:
    // the desktop does not name it.
    void SetProcess(ProcessId pid) { process_ = pid; }
    // After its read of a paste the table holds the text's pipe open `reading` ticks, then works
    // `working` ticks more, and only then puts the text into the cell the cursor is on by then,
    // as a spreadsheet finishes a paste a moment after its read. `starved`: it waits for a
    // processor meanwhile, runnable but without running.
    void SetPasteWork(int reading, int working, bool starved = false) {
        pasteReading_ = reading;
        pasteWorking_ = working;
        pasteStarved_ = starved;
    }

protected:
    void OnKey(const KeyStroke& stroke) override;

private:
    friend class SimDesktop;
    void MoveTo(int row, int column);

    Cells cells_;
    int row_ = 0;
    int column_ = 0;
    bool typing_ = false;
    int copyDelay_ = 0;
    bool ignoresPaste_ = false;
    int textlessCopies_ = 0;
    int readsPerPaste_ = 1;
    int lateRead_ = 0;
    bool keepsFormatLists_ = false;
    bool cannotTellHandled_ = false;
    int slowFirstAnswer_ = 0;
    // The owner whose list of formats the table holds, and until when (simulated time).
    WindowId listFrom_ = 0;
    platform::Clipboard::Clock::time_point listUntil_{};
    // A paste whose text is still to be put into the cell after a late read.
    std::optional<std::string> latePaste_;
    ProcessId process_ = 0;
    int pasteReading_ = 0;
    int pasteWorking_ = 0;
    bool pasteStarved_ = false;
    // A paste being finished: its text, and the ticks left holding the pipe and working.
    std::optional<std::string> pasteText_;
    int readingLeft_ = 0;
    int workingLeft_ = 0;
    // Grows at every tick the table's process runs.
    std::uint64_t activity_ = 0;
};

// One call the program made on the desktop, in the order made.
struct SimCall {
    enum class Kind {
        Send,
        BringToFront,
        ShowAndActivate,
        SetTopmost,
        ClearTopmost,
        // The program took the clipboard (`text`: the text offered, LF line ends; `formats`: the
        // other formats offered, by name), or changed what it offers.
        Own,
        Reoffer,
        // The program read the other formats of another owner.
        ReadFormats,
        AwaitInputHandled,
        StartDetached,
        OpenDocument,
        PlayAlertSound,
    };
    Kind kind;
    // The window concerned: the receiver of keys (0 when nothing had the focus), the target.
    WindowId window = 0;
    // The keys sent as a key string, the clipboard text set, the program or document.
    std::string text;
    bool ok = true;
    // Send: the wait flag.
    bool wait = false;
    // Own, Reoffer: the formats offered beside the text, by name; whether text was offered.
    std::vector<std::string> formats = {};
    bool hasText = false;

    bool operator==(const SimCall&) const = default;
};

class SimDesktop final : public Keyboard, public Windows, public Clipboard, public System {
public:
    // The clipboard's owner while the program itself owns it.
    static constexpr WindowId ProgramOwner = 1;
    // Where the simulator's clock starts.
    static constexpr Clock::duration Epoch = std::chrono::hours(1);

    SimDesktop();
    ~SimDesktop() override;

    // As an X11 desktop: every capability. `capabilities` takes some away.
    Platform AsPlatform(Capabilities capabilities = AllCapabilities()) {
        return Platform{*this, *this, *this, *this, capabilities, "sim"};
    }
    static Capabilities AllCapabilities() { return {true, true, true, true}; }

    // Windows. A new window is shown and takes the focus unless `activate` is false. `id` 0
    // picks a fresh id; a test may give the id of one of its own windows.
    SimWindow& AddWindow(std::string title, WindowId id = 0, bool activate = true);
    SimTable& AddTable(std::string title, SimTable::Cells cells = {}, WindowId id = 0,
                       bool activate = true);
    // A modal dialog of `owner`: it takes the focus, and `owner` cannot be activated until the
    // dialog closes (BringToFront of it then fails).
    SimWindow& OpenDialog(std::string title, WindowId owner);
    // Closes a window; the focus goes to the window active before it.
    void Close(WindowId window);
    // Gives the focus to `window` as a user's click would, dialogs notwithstanding.
    void Focus(WindowId window);
    SimWindow* Find(WindowId window);
    SimTable* FindTable(WindowId window);

    // The clipboard as other programs see it. Another program copying `text`, or something
    // without text (an image) when nullopt, beside `formats` (an image, HTML).
    void CopyFromOtherProgram(std::optional<std::string> text,
                              std::vector<ClipboardFormat> formats = {});
    WindowId ClipboardOwner() const { return owner_; }
    // The clipboard's text as the selection carries it (LF line ends); nullopt when none.
    const std::optional<std::string>& ClipboardTextRaw() const { return text_; }
    // The other formats on the clipboard, by name.
    std::vector<std::string> ClipboardFormats() const;
    // A program that takes the clipboard whenever another program (this one included) takes it,
    // offering `text`, as some clipboard managers and synchronisers do: at the next tick with
    // `ticks` 0, else that many ticks later. nullopt: no such program.
    void SetClipboardTaker(std::optional<std::string> text, int ticks = 0);
    // A program that reads the text whenever this program puts some on the clipboard, as
    // clipboard managers do; its reads are no paste. With `rereadTicks`, it reads the text once
    // more that many ticks later.
    void SetClipboardReader(bool reads, int rereadTicks = 0) {
        readerRunning_ = reads;
        rereadTicks_ = rereadTicks;
    }
    static constexpr WindowId TakerOwner = 2;
    static constexpr WindowId ReaderWindow = 3;
    // The reader's process: it never rests.
    static constexpr ProcessId ReaderProcess = 3003;
    // The next `count` reads of another owner's text fail (the clipboard cannot be read).
    void FailReads(int count) { failReads_ = count; }
    // The next `count` takings of the clipboard fail.
    void FailOwns(int count) { failOwns_ = count; }
    // Another owner's text is larger than any read may take.
    void SetTextTooLarge(bool tooLarge) { textTooLarge_ = tooLarge; }
    // The clipboard cannot be reached any more.
    void Disconnect() { connected_ = false; }

    // Hooks: `yield` runs at every Yield() (a windows test passes Qt's event processing here,
    // or presses Cancel); `afterKeys` runs after every Send is delivered, with its strokes written
    // as a key string.
    void SetYieldHook(std::function<void()> yield) { yieldHook_ = std::move(yield); }
    void SetKeyHook(std::function<void(SimWindow* receiver, std::string_view keys)> afterKeys) {
        keyHook_ = std::move(afterKeys);
    }

    // What the program did, in order.
    const std::vector<SimCall>& Calls() const { return calls_; }
    std::vector<SimCall> CallsOf(SimCall::Kind kind) const;
    void ClearCalls() { calls_.clear(); }
    int Yields() const { return yields_; }
    // The clipboard waits made, each of at least one tick.
    int ClipboardWaits() const { return clipboardWaits_; }

    // System settings the program reads.
    void SetAppDataFolder(std::string folder) { appDataFolder_ = std::move(folder); }
    void SetAppDataFolderProblem(std::optional<AppDataProblem> problem) {
        appDataProblem_ = std::move(problem);
    }
    void SetUserName(std::optional<std::string> name) { userName_ = std::move(name); }
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    void SetStartFails(bool fails) { startFails_ = fails; }

    // Keyboard
    Result Send(const std::vector<KeyStroke>& strokes, bool wait) override;
    Result CheckTypable(const std::vector<KeyStroke>& strokes) override;
    // The layout lacks `character` and no key can be added for it (KWin's fake input): a call
    // with it is refused whole, as NotOnLayout naming the stroke, and recorded as not sent.
    void SetOffLayout(char32_t character) { offLayout_ = character; }

    // Windows
    WindowId Foreground() override { return focus_; }
    // The focused window is `window` or a dialog of it.
    bool HasKeyboard(WindowId window) override;
    Result BringToFront(WindowId window) override;
    Result SetTopmost(WindowId window) override;
    Result ClearTopmost(WindowId window) override;
    // Not recorded: it changes nothing. A window the desktop does not know, or that has closed,
    // has nothing to keep above.
    bool IsTopmost(WindowId window) override;
    WindowId FindByTitle(std::string_view title) override;
    Result ShowAndActivate(WindowId window) override;
    bool IsOpen(WindowId window) override;
    // Each window is a program of its own, unless a test joined them (SetProgramOf).
    bool SameProgram(WindowId a, WindowId b) override;
    // Answers at once for an open window: handled, or cannot tell; a late read is set going.
    Handled AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) override;
    WindowId OwnWindow(std::uint64_t nativeId, std::string_view) override { return nativeId; }
    // `window` belongs to the program of `program` (a clipboard window of a spreadsheet).
    void SetProgramOf(WindowId window, WindowId program) { programOf_[window] = program; }

    // Clipboard
    bool Connected() const override { return connected_; }
    Clock::time_point Now() override { return now_; }
    // Ticks until `done()` holds or the simulated time reaches `deadline`.
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) override;
    Result Own(ClipboardOffer offer) override;
    bool Reoffer(ClipboardOffer offer) override;
    bool Owned() override { return connected_ && owner_ == ProgramOwner; }
    const std::vector<ClipboardFetch>& Fetches() override { return fetches_; }
    std::uint64_t OwnerChanges() override { return foreignChanges_; }
    platform::ClipboardOwner Owner() override;
    ClipboardText ReadText(const platform::ClipboardOwner& owner, Clock::time_point deadline,
                           std::size_t maxBytes) override;
    std::vector<ClipboardFormat> ReadFormats(Clock::time_point deadline,
                                             std::size_t maxBytes) override;
    ReaderLook LookAtReader(ProcessId reader) override;

    // System
    std::string AppDataFolder() override { return appDataFolder_; }
    std::optional<AppDataProblem> AppDataFolderProblem() override { return appDataProblem_; }
    std::optional<std::string> UserName() override { return userName_; }
    std::string ProgramFolder() override { return programFolder_; }
    Result StartDetached(const std::string& path) override;
    Result OpenDocument(const std::string& document) override;
    void PlayAlertSound() override;
    // Counts as one tick for late copies, then runs the yield hook.
    void Yield() override;

private:
    friend class SimTable;

    template <class W, class... Args> W& Add(WindowId id, bool activate, Args&&... args);
    Result Activate(WindowId window, SimCall::Kind kind);
    Result MarkTopmost(WindowId window, bool topmost);
    void Record(SimCall::Kind kind, WindowId window, std::string text = {}, bool ok = true,
                bool wait = false);
    void RecordOffer(SimCall::Kind kind, const ClipboardOffer& offer, bool ok);
    void Fetched(ClipboardFetch::What what, WindowId requestor, ProcessId reader = 0);
    WindowId ProgramOf(WindowId window) const;
    // Ctrl+C in `table` copying `text`: now, later or never, as the table is set.
    void Copy(SimTable& table, std::string text);
    // Ctrl+V in `table`: the clipboard's text, counted as fetched when the program owns it.
    std::optional<std::string> Paste(SimTable& table);
    // 1 ms of simulated time: late copies arrive, late reads are made, a taker takes.
    void Tick();
    void TakeClipboard(WindowId owner, std::optional<std::string> text,
                       std::vector<ClipboardFormat> formats = {});
    // Whoever watches the clipboard hears of a new owner.
    void OwnerChanged();

    struct PendingCopy {
        WindowId table;
        std::string text;
        int ticksLeft;
    };

    std::vector<std::unique_ptr<SimWindow>> windows_;
    // Activation order, most recent last; the focus falls back along it.
    std::vector<WindowId> stack_;
    WindowId focus_ = 0;
    WindowId nextId_ = 0x2000001;

    Clock::time_point now_ = Clock::time_point(Epoch);
    bool connected_ = true;
    WindowId owner_ = 0;
    std::optional<std::string> text_;
    std::vector<ClipboardFormat> formats_;
    std::uint64_t foreignChanges_ = 0;
    std::vector<ClipboardFetch> fetches_;
    std::map<WindowId, WindowId> programOf_;
    std::optional<std::string> takerText_;
    int takerTicks_ = 0;
    // Ticks until the taker takes the clipboard; 0: nothing pending.
    int takerPending_ = 0;
    bool readerRunning_ = false;
    int rereadTicks_ = 0;
    // Ticks until the reader reads again; 0: nothing pending.
    int rereadPending_ = 0;
    std::vector<PendingCopy> pendingCopies_;
    int failReads_ = 0;
    char32_t offLayout_ = 0;
    int failOwns_ = 0;
    bool textTooLarge_ = false;
    // Tables with a late read pending: the window and the tick it comes at.
    std::vector<std::pair<WindowId, int>> lateReads_;

    std::function<void()> yieldHook_;
    std::function<void(SimWindow*, std::string_view)> keyHook_;
    std::vector<SimCall> calls_;
    int yields_ = 0;
    int clipboardWaits_ = 0;

    std::string appDataFolder_ = "/nonexistent/.local/share";
    std::optional<AppDataProblem> appDataProblem_;
    std::optional<std::string> userName_ = std::string("tester");
    std::string programFolder_ = "/nonexistent/skrivo";
    bool startFails_ = false;
};

} // namespace skrivo::platform::sim
