#pragma once

// What the program asks of the desktop it runs on. Two backends implement it: x11/ for real use,
// sim/ for tests. Every call reports failure in its return value; none ends the process.

#include "platform/KeyStroke.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// A window handle of the platform: the X window id; 0 is none.
using WindowId = std::uint64_t;

} // namespace skrivo

namespace skrivo::platform {

using skrivo::WindowId;

// What kind of failure a call met, where a caller acts on it.
enum class FailureKind {
    Other,
    // Another program took the clipboard from us before the paste target read it.
    ClipboardTaken,
};

// The outcome of a call that can fail; `reason` says why, for a message to the user.
struct [[nodiscard]] Result {
    bool ok = true;
    std::string reason;
    FailureKind kind = FailureKind::Other;

    static Result Ok() { return {}; }
    static Result Fail(std::string why, FailureKind kind = FailureKind::Other) {
        return {false, std::move(why), kind};
    }
    explicit operator bool() const { return ok; }
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Presses `strokes` in order on the window that has the keyboard focus; none is pressed when
    // one of them cannot be typed on the current layout. With `wait`, returns only after the
    // focused program has handled them (bounded). Every key pressed is released on every path out
    // of the call.
    virtual Result Send(const std::vector<KeyStroke>& strokes, bool wait) = 0;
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
    // Shows (maps, restores) and activates `window`.
    virtual Result ShowAndActivate(WindowId window) = 0;
};

// What the clipboard holds, as the copy wait sees it.
struct ClipboardText {
    enum class Status {
        Text,   // `text` holds the clipboard's text (possibly empty); line ends are CR LF
        NoText, // the clipboard offers no text, or its owner did not answer in time
        Failed, // the read itself failed (no connection); worth retrying a bounded number of times
        // The clipboard is held by another program than the one asked about (a clipboard manager,
        // a copy made elsewhere), or changed hands during the read: no text of that program's.
        OtherOwner,
    };
    Status status = Status::NoText;
    std::string text;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // What placing the marker keeps of a clipboard that another program holds.
    enum class Keep {
        // Its text only: cheap enough for the marker before every copy of a capture run.
        TextOnly,
        // Its text and every other format it offers (an image, HTML, its own formats), as a
        // clipboard manager would, within a bound on size and time; so the user loses nothing.
        AllFormats,
    };
    // Puts the private marker on the clipboard beside what it holds now (see Keep). When the
    // clipboard is ours already, everything on it stays.
    virtual Result PlaceMarker(Keep keep) = 0;
    // True while the marker placed last is still on the clipboard (no other program copied since).
    virtual bool MarkerPresent() = 0;
    // Waits at most `timeout` for a change of the clipboard's owner; true when one came.
    virtual bool WaitForChange(std::chrono::milliseconds timeout) = 0;
    virtual ClipboardText ReadText() = 0;
    // The text of a copy made by the program that `source` belongs to. Status::Text only when that
    // program held the clipboard from before the read until its answer; Status::OtherOwner when
    // another program holds it. NoText while the marker is still on.
    virtual ClipboardText ReadCopyOf(WindowId source) = 0;
    // Owns the clipboard with `text` (CR LF line ends) as its only content.
    virtual Result SetText(std::string_view text) = 0;
    // After Ctrl+V to `target`: waits, bounded, until the target has fetched the text set last and
    // finished its paste, so that the clipboard can change again safely. Only reads by the program
    // that `target` belongs to count; other readers (a clipboard manager) are served and ignored.
    virtual Result WaitPasteTaken(WindowId target) = 0;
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

// The desktop a run or window talks to.
struct Platform {
    Keyboard& keyboard;
    Windows& windows;
    Clipboard& clipboard;
    System& system;
};

} // namespace skrivo::platform
