#pragma once

// What the program asks of the desktop it runs on. Two backends implement it: x11/ for real use,
// sim/ for tests. Every call reports failure in its return value; none ends the process.

#include "platform/KeyStroke.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// A window handle of the platform: the X window id; 0 is none.
using WindowId = std::uint64_t;
// A process of the machine the program runs on; 0 is none, or not known.
using ProcessId = std::int64_t;

} // namespace skrivo

namespace skrivo::platform {

using skrivo::ProcessId;
using skrivo::WindowId;

// What kind of failure a call met. Callers act on the kind; the sentence a user reads is made from
// it above this layer, where the caller knows what the user was doing.
enum class FailureKind {
    // The display (or the desktop's server) cannot be reached, or the connection broke.
    NoConnection,
    // No window was named (id 0).
    NoWindow,
    // The window has closed.
    WindowGone,
    // The window did not become the active window in time.
    NotActivated,
    // The window manager or server would not show, raise or keep the window above.
    NotStacked,
    // A key cannot be typed: not known, not on the layout, or a modifier is held down; `detail`
    // names the key or the modifier.
    KeyNotTypable,
    // A key or character is not on the user's keyboard layout, and the desktop lets no other key
    // be added for it; `detail` names it. Nothing of that call was sent.
    NotOnLayout,
    // Shift, Ctrl or Alt is held down by the user.
    ModifierHeld,
    // The server refused the simulated keys.
    KeysRefused,
    // The program in front did not handle the keys sent in time.
    KeysNotHandled,
    // The window that received the keys closed before it handled them.
    KeysReceiverGone,
    // Another program took the clipboard from us before the paste target read it.
    ClipboardTaken,
    // The paste target did not ask for the text.
    TextNotTaken,
    // The paste target did not finish its paste in time.
    PasteNotFinished,
    // What the clipboard holds is too large or too slow to keep; it was left as it is.
    ClipboardNotKeepable,
    // A program or document could not be started or opened; `detail` says why, as the system
    // says it.
    StartFailed,
};

// The outcome of a call that can fail: its kind, what the log (and a sentence) may quote in
// `detail`, and whether the same call may succeed if made again soon.
struct [[nodiscard]] Result {
    bool ok = true;
    FailureKind kind = FailureKind::NoConnection;
    std::string detail;
    bool retryMayHelp = false;

    static Result Ok() { return {}; }
    static Result Fail(FailureKind kind, std::string detail = {}, bool retryMayHelp = false) {
        return {false, kind, std::move(detail), retryMayHelp};
    }
    explicit operator bool() const { return ok; }
};

// A short name of a failure kind, for the log.
std::string_view KindName(FailureKind kind);

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Presses `strokes` in order on the window that has the keyboard focus; none is pressed when
    // one of them cannot be typed on the current layout. With `wait`, returns only after the
    // focused program has handled them (bounded). Every key pressed is released on every path out
    // of the call.
    virtual Result Send(const std::vector<KeyStroke>& strokes, bool wait) = 0;
    // Whether Send could type `strokes` on the current layout, without sending anything: the
    // failure Send would give for a key it cannot type. Where keys can be added to the layout for
    // what it lacks, only Send knows.
    virtual Result CheckTypable(const std::vector<KeyStroke>& strokes) = 0;
};

class Windows {
public:
    virtual ~Windows() = default;
    // The active top-level window, 0 when there is none.
    virtual WindowId Foreground() = 0;
    // Activates `window` and waits, bounded, until it really is the active window.
    virtual Result BringToFront(WindowId window) = 0;
    // Moves `window` into or out of the always-on-top band without activating it.
    virtual Result SetTopmost(WindowId window) = 0;
    virtual Result ClearTopmost(WindowId window) = 0;
    // True when `window` is in the always-on-top band, or when there is no such band to be in.
    virtual bool IsTopmost(WindowId window) = 0;
    // True when keys sent now reach the program that `window` belongs to: the keyboard focus is in
    // one of its windows (a menu or dialog of it included). False when another program has it.
    virtual bool HasKeyboard(WindowId window) = 0;
    // A top-level window whose title is exactly `title`, hidden ones included; 0 when none.
    virtual WindowId FindByTitle(std::string_view title) = 0;
    // The desktop's id of one of this program's own shown top-level windows, given the toolkit's
    // id of it (`nativeId`, 0 for a window not yet made) and its title; 0 when the desktop does
    // not show it (yet). Where the toolkit's id is the desktop's own, it is that id.
    virtual WindowId OwnWindow(std::uint64_t nativeId, std::string_view title) = 0;
    // Shows (maps, restores) and activates `window`.
    virtual Result ShowAndActivate(WindowId window) = 0;
    // Whether `window` is still open.
    virtual bool IsOpen(WindowId window) = 0;
    // Whether windows `a` and `b` belong to one program (a clipboard's owner or requestor window
    // included); false when either is 0 or the desktop cannot tell.
    virtual bool SameProgram(WindowId a, WindowId b) = 0;
    // How the program that `window` belongs to answered the question whether it has handled
    // everything sent to it before (input, a paste), within `timeout`.
    enum class Handled { Yes, CannotTell, TimedOut, Gone };
    virtual Handled AwaitInputHandled(WindowId window, std::chrono::milliseconds timeout) = 0;
};

// A text read from the clipboard.
struct ClipboardText {
    enum class Status {
        Text,   // `text` holds the clipboard's text (possibly empty)
        NoText, // the clipboard offers no text, or its owner did not answer in time
        Failed, // the read itself failed (no connection); worth retrying a bounded number of times
        // The clipboard is held by another program than the one asked about (a clipboard manager,
        // a copy made elsewhere), or changed hands during the read: no text of that program's.
        OtherOwner,
    };
    Status status = Status::NoText;
    std::string text;
    // The owner offered text, but more than the read's bound, or slower than its deadline.
    bool cutOff = false;
};

// One format on the clipboard, as another program offered it and we may offer it again: its name
// as the desktop names it ("image/png"), the type and item size of its value, and the value.
struct ClipboardFormat {
    std::string name;
    std::string type; // empty: the same as the name
    int itemBits = 8; // 8, 16 or 32
    std::shared_ptr<const std::string> bytes;
};

// What the program offers while it owns the clipboard.
struct ClipboardOffer {
    // Offered in every text format the desktop knows, LF line ends; null: no text.
    std::shared_ptr<const std::string> text;
    std::vector<ClipboardFormat> formats;
};

// Who owns the clipboard, as of one answer of the desktop.
struct ClipboardOwner {
    // Empty: the clipboard has no owner.
    enum class Kind { Unreachable, Empty, Us, Other };
    Kind kind = Kind::Unreachable;
    // Other: the owner's window where the desktop tells (0 where it does not).
    WindowId window = 0;
    // Clipboard::OwnerChanges as of that answer.
    std::uint64_t changes = 0;
};

// A request another program made of what we offer on the clipboard.
struct ClipboardFetch {
    enum class What { Text, FormatList, Format };
    What what = What::Text;
    // The window the answer went to; 0 where the desktop does not tell.
    WindowId requestor = 0;
    std::chrono::steady_clock::time_point when;
    // The process that read the answer, where the desktop can find it; 0 where it cannot.
    ProcessId reader = 0;
};

// One look at a process that read text of ours (Clipboard::LookAtReader).
struct ReaderLook {
    // The process could be looked at: false once it has ended, or where the desktop cannot look.
    bool seen = false;
    // It still holds one of our answers open: it has not finished reading it.
    bool reading = false;
    // One of its threads is running or waiting for a processor: it has work to do.
    bool runnable = false;
    // Changes whenever one of its threads has run since an earlier look.
    std::uint64_t activity = 0;
};

// The clipboard as the desktop has it: owning it with an offer, reading what another program
// offers, and what happens meanwhile (owner changes, requests of ours). The program's own rules
// (the marker, the copy wait, the paste hand-over) are built over it elsewhere.
class Clipboard {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Clipboard() = default;

    // False once the clipboard cannot be reached any more.
    virtual bool Connected() const = 0;
    // The time waits are measured in: the steady clock, or the simulator's.
    virtual Clock::time_point Now() = 0;
    // Takes in what happens (and serves what we offer) until `done()` holds or `deadline` passes;
    // false on time-out or a broken connection.
    virtual bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) = 0;

    // Takes the clipboard with `offer`: every program sees a new owner. Forgets the fetches.
    virtual Result Own(ClipboardOffer offer) = 0;
    // Changes what is offered while we own the clipboard, without taking it again; false when we
    // do not own it.
    virtual bool Reoffer(ClipboardOffer offer) = 0;
    // Whether we own the clipboard now (asked of the desktop).
    virtual bool Owned() = 0;
    // The requests of what we offer since we last took the clipboard, oldest first (the most
    // recent thousand).
    virtual const std::vector<ClipboardFetch>& Fetches() = 0;

    // How many times another program took the clipboard, as seen so far.
    virtual std::uint64_t OwnerChanges() = 0;
    virtual ClipboardOwner Owner() = 0;
    // The text `owner` (as Owner gave it) offers, LF line ends, read within `deadline` and
    // `maxBytes`. Status::OtherOwner when the clipboard changed hands before the answer came.
    virtual ClipboardText ReadText(const ClipboardOwner& owner, Clock::time_point deadline,
                                   std::size_t maxBytes) = 0;
    // Every format the owner offers beside its text and the desktop's own, as far as they come
    // within `deadline` and `maxBytes` together.
    virtual std::vector<ClipboardFormat> ReadFormats(Clock::time_point deadline,
                                                     std::size_t maxBytes) = 0;
    // How `reader`, a process named by a fetch, stands now. Not seen where the desktop cannot
    // look at processes.
    virtual ReaderLook LookAtReader(ProcessId reader) = 0;
};

// A folder the environment names for the application data that AppDataFolder could not use.
struct AppDataProblem {
    // The variable that names it: "XDG_DATA_HOME" or "HOME".
    std::string variable;
    std::string folder;
    // Why it cannot be used, as the system says it.
    std::string reason;
};

class System {
public:
    virtual ~System() = default;
    // The per-user application-data folder without a trailing "/", or "<bad>".
    virtual std::string AppDataFolder() = 0;
    // Why the last AppDataFolder did not give the folder the environment named: XDG_DATA_HOME
    // names one that cannot be made (the answer is another), or HOME names no folder (the answer
    // is "<bad>"). nullopt when the environment was followed.
    virtual std::optional<AppDataProblem> AppDataFolderProblem() = 0;
    // The login name of the user; nullopt when it cannot be found.
    virtual std::optional<std::string> UserName() = 0;
    // The folder holding the running program, without a trailing "/".
    virtual std::string ProgramFolder() = 0;
    // Starts the program at `path` with no arguments, without waiting for it.
    virtual Result StartDetached(const std::string& path) = 0;
    // Hands `document` to the desktop's opener as one argument, and waits, bounded, for its
    // verdict: fails when the opener cannot be started or says it could not open the document.
    virtual Result OpenDocument(const std::string& document) = 0;
    // The desktop's information sound; silent where there is none.
    virtual void PlayAlertSound() = 0;
    // Handles pending window events (and serves the clipboard) once.
    virtual void Yield() = 0;
};

// What a backend can do. Where it cannot, the rules above fall back explicitly.
struct Capabilities {
    // Windows::AwaitInputHandled can answer (X11: _NET_WM_PING); Keyboard::Send's wait too.
    bool inputHandled = false;
    // The active window is known and windows can be activated and found by title.
    bool windowList = false;
    // The clipboard tells whose window owns it and which window fetched from us (SameProgram).
    bool clipboardWindows = false;
    // Windows can be kept above all others.
    bool keepAbove = false;
};

// A line for the log: the capabilities that are there and those that are not.
std::string Describe(const Capabilities& capabilities);

// The desktop a run or window talks to.
struct Platform {
    Keyboard& keyboard;
    Windows& windows;
    Clipboard& clipboard;
    System& system;
    Capabilities capabilities = {};
    // The backend's name, for the log: "x11", "sim".
    std::string_view backend = {};
};

// A backend the program runs on: the desktop it gives, alive as long as this is.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Platform& Get() = 0;
    // Call once the QApplication exists: from then on the Qt event loop serves the clipboard at
    // all times (idle, in a modal box), not only while a run waits. Without it, a program that
    // pastes what we own hangs until its own time-out and gets nothing.
    virtual void AttachToEventLoop() = 0;
};

} // namespace skrivo::platform
