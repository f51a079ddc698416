#pragma once

// What the capture and paste runs tell the user: why a run did not start, why it stopped, and what
// was kept. The windows show these as they are; tests compare them byte for byte. The summary, the
// progress line and the missing-task message, which both runs share, are in RunCommon.

#include "platform/Platform.h"

#include <cstdint>
#include <string>

namespace skrivo::runtexts {

// What a failure of the desktop means for the user, in one sentence.
inline std::string DesktopFailure(const platform::Result& failure) {
    using platform::FailureKind;
    switch (failure.kind) {
    case FailureKind::NoConnection:
        return "The connection to the display is broken.";
    case FailureKind::NoWindow:
        return "There is no window to bring to the front.";
    case FailureKind::WindowGone:
        return "The window has closed.";
    case FailureKind::NotActivated:
        return "The window did not come to the front in time.";
    case FailureKind::NotStacked:
        return "The window manager would not raise the window or keep it above the others.";
    case FailureKind::KeyNotTypable:
        return "The keys \"" + failure.detail +
               "\" cannot be typed: the keyboard layout has no key for them and no spare key is "
               "free.";
    case FailureKind::NotOnLayout:
        return "The keys \"" + failure.detail +
               "\" are not on the keyboard layout, and this desktop lets Skrivo type only what the "
               "layout has. Add a keyboard layout that has them.";
    case FailureKind::ModifierHeld:
        return "Keys cannot be sent while Shift, Ctrl or Alt is held down.";
    case FailureKind::KeysRefused:
        return "The display refused the simulated keys (" + failure.detail + ").";
    case FailureKind::KeysNotHandled:
        return "The program in the foreground did not finish handling the keys in time.";
    case FailureKind::KeysReceiverGone:
        return "The window that received the keys has closed.";
    case FailureKind::ClipboardTaken:
        return "Another program took the clipboard meanwhile.";
    case FailureKind::TextNotTaken:
        return "The target program did not take the text to paste.";
    case FailureKind::PasteNotFinished:
        return "The target program did not finish the paste in time.";
    case FailureKind::ClipboardNotKeepable:
        return "The clipboard holds more text than can be kept, or its owner did not hand it over "
               "in time; it was left as it is.";
    case FailureKind::StartFailed:
        return failure.detail;
    }
    return failure.detail;
}

// Message box titles.
inline constexpr const char* ProgramTitle = "Skrivo";
inline constexpr const char* WarningTitle = "Warning";

// The verbs of the runs' summaries: "12 records captured".
inline constexpr const char* CapturedVerb = "captured";
inline constexpr const char* PastedVerb = "pasted";

// The capture run.

inline std::string CopyTimedOut(std::int64_t seconds) {
    return "The window copied from gave no copy of the cell within " + std::to_string(seconds) +
           " s. A menu or a dialog may be open in it; close it and capture the rest.";
}
inline constexpr const char* CopyNumbersMustRise =
    "The copy field numbers of the active task must rise from one task line to the next, "
    "starting at 1 or more (as in 1:4, 2:3, 3:2, 4:1).\n\nOpen Setup and correct the task.";
inline std::string CopyNumbersTooFarApart(std::int64_t columns) {
    return "The copy field numbers of the active task are too far apart: the first and the last "
           "may be at most " +
           std::to_string(columns) + " columns apart.\n\nOpen Setup and correct the task.";
}
inline std::string TaskWithoutLines(const std::string& path) {
    return "The active task " + path +
           " cannot be used: it has no task lines, or a task line without a colon.\n\nOpen "
           "Setup and save the task again.";
}
inline std::string TaskLinesChanged(const std::string& path, std::size_t lines,
                                    std::int64_t fields) {
    return "The active task " + path + " has " + std::to_string(lines) +
           " task lines, but the records were set up for " + std::to_string(fields) +
           " fields: it has changed since.\n\nOpen Setup and close it to load the task again.";
}
inline std::string CopySourceNotInFront(const std::string& reason) {
    return "The window to copy from could not be brought to the front, so no more keys were sent "
           "to it: " +
           reason;
}
inline constexpr const char* SourceLostKeyboard =
    "Another window took the keyboard from the window copied from, so no more keys were sent to "
    "it. Do not click into other windows while a capture runs; capture the rest from the next "
    "cell.";
inline constexpr const char* SourceLostKeyboardDuringKeys =
    "Another window took the keyboard while keys went to the window copied from, so some of them "
    "may have gone there; the row was not stored. Check that window, then capture the rest.";
inline constexpr const char* ClipboardKeptTaken =
    "Another program kept taking the clipboard before the copy of the cell could be read (a "
    "clipboard manager or a program that copies). Close it, or set it to leave the clipboard "
    "alone, and capture the rest.";
inline constexpr const char* NothingSent = " Nothing was sent.";
inline std::string KeysNotSent(const std::string& reason) {
    return "The keys could not be sent: " + reason;
}
inline std::string ClipboardNotPrepared(const std::string& reason) {
    return "The clipboard could not be prepared for the copy: " + reason;
}
inline constexpr const char* CopiedTextUnreadable =
    "The copied text could not be read from the clipboard.";
inline std::string StoreNotWritten(const std::string& path, const std::string& reason) {
    return "The record store " + path + " could not be written: " + reason + ".";
}

// What a stopped capture kept.
inline constexpr const char* CapturedKept = "Everything copied before that point is kept.";
inline std::string RecordName(std::int64_t number) {
    return "Record " + std::to_string(number);
}
inline std::string PartRowLeftOut(const std::string& record) {
    return record + ", copied only in part, was left out.";
}
inline constexpr const char* BlankRecordTakenAway =
    "The blank record added for the capture was taken away.";
inline std::string PartRowLeftBlank(const std::string& record) {
    return record + ", copied only in part, was left blank.";
}
inline std::string RecordKeepsItsRow(const std::string& record) {
    return record + " keeps what it held before: only whole rows are stored.";
}
inline std::string WholeRowsKept(const std::string& unfinished) {
    return "Every whole row copied before is kept. " + unfinished;
}
inline std::string StoreHoldsWholeRecords(std::int32_t whole) {
    return "Everything copied before that point is kept: the store holds " + std::to_string(whole) +
           (whole == 1 ? " whole record." : " whole records.");
}
inline std::string StoreNotCutBack(const std::string& reason) {
    return "Everything copied before that point is kept, but the end of the store could not be "
           "cut back to whole records: " +
           reason + ".";
}
inline constexpr const char* FreeDiskSpace =
    "\n\nFree some space on the disk before capturing more.";

// The paste run. Every refusal ends with NothingPasted.

inline constexpr const char* NothingPasted = " Nothing was pasted.";
inline std::string FileUnreadable(const std::string& path, const std::string& reason) {
    return "The file " + path + " cannot be read (" + reason + ").";
}
inline constexpr const char* TaskLinesUnusable =
    "The active task cannot be used: each task line needs a copy field number, a colon and a "
    "paste field number.";
inline constexpr const char* TaskChangedSinceLoaded =
    "The active task has changed since it was loaded, so its fields no longer match the records.";
inline constexpr const char* PasteNumbersMustDiffer =
    "The paste field numbers of the active task must all be different and at least 1.";
inline std::string PasteNumbersTooFarApart(std::int64_t columns) {
    return "The paste field numbers of the active task are too far apart: the first and the last "
           "may be at most " +
           std::to_string(columns) + " columns apart.";
}
inline constexpr const char* StoreTooLargeToPaste =
    "The record store holds more than 2147483647 records.";
inline std::string TargetNotInFront(const std::string& reason) {
    return "The target window could not be brought to the front. " + reason;
}
inline constexpr const char* TargetLostKeyboard =
    "Another window took the keyboard from the target window, so nothing more was sent to it. Do "
    "not click into other windows while a paste runs.";
inline constexpr const char* TargetLostKeyboardDuringKeys =
    "Another window took the keyboard while keys went to the target window, so some of them may "
    "have gone there. Check that window and the target's cells.";
inline constexpr const char* ClipboardTakenBeforePaste =
    "Another program changed the clipboard before the paste.";
inline constexpr const char* ClipboardTakenBeforeRead =
    " The target may have pasted that program's text into this cell: check it. A clipboard "
    "manager that takes the clipboard must be closed, or set to leave it alone, during a paste.";
inline constexpr const char* LastPasteOpensDialog =
    " The text pasted last holds a line break or a tab, for which many programs open a dialog "
    "that takes the keyboard.";
inline std::string TextNotOnClipboard(const std::string& reason) {
    return "The text could not be put on the clipboard. " + reason;
}
inline constexpr const char* PastedKept =
    "The fields before it have been pasted. The records are unchanged.";

} // namespace skrivo::runtexts
