#pragma once

// What the program says at start-up and when it must end: the message boxes of the single
// instance and the data folder, the last words on a failure, and the lines written to the
// terminal before any window can be shown. Tests compare these byte for byte.

#include <QString>

#include <string>

namespace skrivo::texts {

// Every message box of the program's own ends with it.
inline QString WillNowClose() {
    return QStringLiteral("\n\nSkrivo will now close.");
}

inline QString DataFileUnusable(const QString& fileError) {
    return QStringLiteral("A data file could not be used.\n\n") + fileError;
}
inline QString UnexpectedError(const QString& what) {
    return QStringLiteral("An unexpected error occurred:\n%1").arg(what);
}

// What a failure that carries no text of its own reports.
inline constexpr const char* UnknownFailure = "unknown failure";

inline QString OtherCopyDidNotAnswer(const QString& dataFolder) {
    return QStringLiteral("Another copy of Skrivo is using the records in\n%1\n"
                          "and did not answer. Only one copy can use them at a time.")
        .arg(dataFolder);
}

// The lock beside the store that keeps a second copy off it cannot be used. `reason` is one of the
// Lock... texts below or the system's text.
inline QString LockUnusable(const QString& lockPath, const QString& reason) {
    return QStringLiteral("Skrivo cannot use its lock file\n%1\n\nError: %2\n\nThe lock keeps a "
                          "second copy of Skrivo from using the same records; without it records "
                          "could be lost. Remove the file (as the administrator if it belongs to "
                          "another user) and start Skrivo again.")
        .arg(lockPath, reason);
}
inline QString LockIsLink() {
    return QStringLiteral("it is a symbolic link");
}
inline QString LockIsFolder() {
    return QStringLiteral("it is a folder");
}
inline QString LockBelongsTo(const QString& reason, const QString& owner) {
    return QStringLiteral("%1: it belongs to %2").arg(reason, owner);
}

// The copy holding the store runs on another display, where its window was brought up.
inline QString OtherCopyOnOtherDisplay(const QString& display, const QString& dataFolder) {
    return QStringLiteral("Skrivo is already running on display %1, using the records in\n%2\n\n"
                          "Its window was brought up there. Only one copy can use them at a time.")
        .arg(display, dataFolder);
}

inline QString DataFolderUnusable(const QString& folder, const QString& reason) {
    return QStringLiteral("Skrivo cannot keep its files in the folder\n%1\n\nError: %2")
        .arg(folder, reason);
}
inline QString NoHomeFolder() {
    return QStringLiteral("\n\nNo home folder was found for this user, so Skrivo tried the "
                          "folder above in its place.");
}

// HOME names a file, or nothing: Skrivo ends rather than keep its files elsewhere unasked.
inline QString HomeNotAFolder() {
    return QStringLiteral("\n\nThe environment variable HOME names this folder as the home "
                          "folder. Set HOME to the home folder and start Skrivo again.");
}
// XDG_DATA_HOME names a folder that cannot be made; Skrivo goes on in the usual one.
inline QString DataFolderInstead(const QString& named, const QString& reason, const QString& used) {
    return QStringLiteral("The folder\n%1\nthat the environment variable XDG_DATA_HOME names "
                          "cannot be used.\n\nError: %2\n\nSkrivo keeps its files in\n%3\n"
                          "instead.")
        .arg(named, reason, used);
}

// At start in a Wayland session that Skrivo drives through Xwayland: what works, what does not,
// and what to do. `why` says why the session's own programs cannot be reached.
inline QString X11ProgramsOnly(const std::string& why) {
    return QStringLiteral(
               "This is a Wayland session, and Skrivo drives it through Xwayland (%1).\n\n"
               "It copies from and pastes into programs that run as X11 programs. It cannot "
               "reach programs that run as Wayland programs: the keys and the clipboard of the "
               "runs would not get to them.\n\n"
               "To move rows between such programs, start them as X11 programs (for example "
               "GDK_BACKEND=x11 gnumeric, SAL_USE_VCLPLUGIN=gen libreoffice, or "
               "QT_QPA_PLATFORM=xcb for Qt programs), or log in to an X11 session.")
        .arg(QString::fromStdString(why));
}

// At start in a Wayland session whose own programs Skrivo drives, chosen for the user: what it
// cannot do there, and what to do about it. `noKeepAbove`: nothing keeps the run windows above
// others; `clipboardUnnamed`: the desktop names neither the owner nor the readers of the
// clipboard.
inline QString WaylandLimits(bool noKeepAbove, bool clipboardUnnamed) {
    QString text = QStringLiteral(
        "This is a Wayland session, and Skrivo copies from and pastes into its Wayland programs "
        "directly. The desktop leaves out a few things that an X11 session has:");
    if (noKeepAbove) {
        text += QStringLiteral(
            "\n\n- Nothing keeps Skrivo's run windows above the others. They open as dialogs, "
            "which stay above side-by-side windows, but a program in full screen covers them.");
    }
    if (clipboardUnnamed) {
        text += QStringLiteral(
            "\n\n- The desktop does not say which program takes or reads the clipboard. Close "
            "or pause any clipboard manager while a run copies or pastes, so that it cannot "
            "be taken for the program you copy from or paste into.");
    }
    text += QStringLiteral("\n\nTo drive programs that run as X11 programs through Xwayland "
                           "instead, start Skrivo with --backend x11.");
    return text;
}

// The same at start in a GNOME session on Wayland, where no way reaches its own programs: GNOME
// lets a program type into another only through a consent dialog and shows no program the others'
// windows.
inline QString GnomeX11ProgramsOnly() {
    return QStringLiteral(
        "This is a GNOME session on Wayland, and Skrivo drives it through Xwayland.\n\n"
        "It copies from and pastes into programs that run as X11 programs.\n\n"
        "It cannot copy from or paste into programs that run as Wayland programs, as most GNOME "
        "programs do: GNOME lets one program type into another only after a consent dialog "
        "(remote desktop) in every session, and it shows no program the windows of the others, "
        "so Skrivo could neither find the window to copy from or paste into nor bring it to the "
        "front.\n\n"
        "To move rows, start the programs you copy from and paste into as X11 programs (for "
        "example GDK_BACKEND=x11 gnumeric, SAL_USE_VCLPLUGIN=gen libreoffice, or "
        "QT_QPA_PLATFORM=xcb for Qt programs), or log in to a \"GNOME on Xorg\" session.");
}

// A document (a help page) that could not be handed to the desktop's opener; `why` is a sentence.
inline QString CannotOpen(const std::string& document, const std::string& why) {
    return QString::fromStdString("\"" + document + "\" cannot be opened: " + why);
}

inline QString ActiveTaskUnusable(const QString& path) {
    return QStringLiteral("The active task\n%1\ncannot be used as it stands: a task needs a name "
                          "line, a maximum field length of at least 1 and task lines, and its "
                          "records may be at most 1 MiB long.\n\nThe task editor shows it; "
                          "correct it and close the editor to make it active.")
        .arg(path);
}

inline QString LogNeedsFileName() {
    return QStringLiteral("--log needs a file name");
}

// skrivo --help and skrivo --version, on standard output.
inline constexpr const char* UsageText =
    "Usage: skrivo [--log FILE] [--backend x11|wayland]\n"
    "Moves rows of a table from one desktop application to another through\n"
    "keystrokes and the clipboard: it copies the cells of each row into a record\n"
    "store, and pastes them into another application in the columns a task maps.\n"
    "\n"
    "Options:\n"
    "  --log FILE   append to FILE, with the time, the start and end of each run and\n"
    "               every key sent, window activation and clipboard exchange\n"
    "  --backend x11|wayland\n"
    "               drive the desktop through X11 (Xwayland, in a Wayland session)\n"
    "               or as a Wayland program; by default, as the session is\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Skrivo needs a desktop session: X11, or Wayland (natively where the compositor\n"
    "lets it type and read the clipboard, else through Xwayland). It keeps its\n"
    "tasks and records in $XDG_DATA_HOME/Nuvik Software/Skrivo_Data/, by default\n"
    "under ~/.local/share. More in the manual page skrivo(1) and on the help page\n"
    "that the Help link of the main window opens.\n";
inline constexpr const char* VersionLine = "Skrivo " SKRIVO_VERSION "\n";

// Lines for the terminal, printf formats.
inline constexpr const char* TerminalMessageFormat = "Skrivo: %s\n";
inline constexpr const char* LogNotWritableFormat = "Skrivo cannot write its log: %s\n";
inline constexpr const char* NoDisplayLine =
    "Skrivo needs a desktop session: neither WAYLAND_DISPLAY nor DISPLAY is set.\n";
inline constexpr const char* UnknownBackendFormat =
    "Skrivo: --backend takes x11 or wayland, not \"%s\"\n";
inline constexpr const char* CannotStartFormat = "Skrivo cannot start: %s\n";

} // namespace skrivo::texts
