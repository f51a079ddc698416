#pragma once

// The program's own timings for moving cells through the clipboard and the keyboard, each with
// the measurement that justifies it: the copy wait and its retries, the paste hand-over, the
// marker's bounds, the end of a run. The desktop's own bounds are in platform/Timeouts.h. No bare
// sleeps elsewhere.

#include <chrono>
#include <cstddef>

namespace skrivo::timeouts {

using namespace std::chrono_literals;

// The copy wait: this many passes, each one yield plus a wait of at most CopyWaitPassWait for a
// clipboard event, so about 10 s before a capture run gives up on a copy.
inline constexpr int CopyWaitPasses = 10000;
inline constexpr std::chrono::milliseconds CopyWaitPassWait = 1ms;
// At the end of a run the main window is shown again and raised. On a loaded machine openbox took
// more than ActivationWait to take on the window just shown, and a request made before then is
// lost, leaving the window under the programs the run worked on; the raise is asked again up to
// this many times.
inline constexpr int MainWindowReturnAttempts = 5;
// Clipboard: the longest one read of another owner's text may take in all, however it is handed
// out (an owner that sends without end, or drips small chunks, is cut off here). 15 MiB come from
// a program in about 0.15 s.
inline constexpr std::chrono::milliseconds ClipboardTextReadWait = 3000ms;
// Clipboard: how long placing the marker may spend keeping the other formats of another program's
// clipboard (images, HTML, its own formats) beside the text. What has not come by then is left
// out, so that a slow owner cannot hold the program up. LibreOffice hands over the 19 formats of
// a freshly copied cell in about 0.2 s, Gnumeric its 6 in 15 ms; 15 MiB come in 0.15 s.
inline constexpr std::chrono::milliseconds ClipboardKeepFormatsWait = 1000ms;
// Paste hand-over: after Ctrl+V, how long the target may take to ask for our text (Gnumeric asks
// within 2 ms, LibreOffice within about 100 ms).
inline constexpr std::chrono::milliseconds PasteRequestWait = 5000ms;
// Paste hand-over: after the target asked for the text, how long it may take to finish the paste
// and answer a ping (LibreOffice asks twice and answers after about 300 ms).
inline constexpr std::chrono::milliseconds PasteFinishWait = 5000ms;
// Paste hand-over: how long the first paste into a window waits after the last read of the text
// for another one, to learn whether the target reads it again after answering the ping. Chromium
// reads it a second time 13 ms after the first and pastes that read; LibreOffice reads it twice,
// 100 ms apart, before it answers. Waited once per target window.
inline constexpr std::chrono::milliseconds PasteQuietGap = 150ms;
// Paste hand-over without an input-handled signal (Wayland) where the reading process cannot be
// watched (it runs in another process namespace, or Xwayland reads for an X11 program), or does
// not rest: how long after the target's last read of the text, with no read since, the next key
// may go. A measured bound, not a barrier: under heavier load (see ReaderIdleWindow) it handed on
// early in 1 of 300 cells in Gnumeric and 2 of 300 in LibreOffice. Gnumeric and LibreOffice put the
// text into the cell a moment after the read, and a key sent before then lands first: the text goes
// into the next cell or is lost. Measured under headless sway with two to six busy loops on the two
// cores (two for the rows of 20 to 50 ms and the first 100 cells at 150 ms, three to six for the
// rest), by wayland_runs_e2e_test (SKRIVO_MEASURE_HANDOVER=1); cells right, cells per second:
//   after the read   Gnumeric            LibreOffice (gtk3)   GTK form (zenity)
//   20 ms            57/100    26.4/s    87/100   14.7/s      100/100  35.9/s
//   30 ms            99/100    21.1/s    90/100   12.7/s      100/100  27.8/s
//   50 ms           198/200    14.4/s   200/200   11.4/s      200/200  17.8/s
//   75 ms           278/300    10.4/s   300/300    8.1/s      100/100  12.1/s
//   100 ms          600/600     8.3/s   400/400    6.9/s      400/400   9.3/s
//   150 ms          300/300     6.0/s   100/100    4.9/s      100/100   6.4/s
// Gnumeric is latest when the Tab before the paste scrolls the sheet (a redraw comes first): most
// misses were there. The time to the read as a guide (twice it, at least 20 ms) missed too (98/100
// in both spreadsheets). Copying the cell back as a barrier cannot serve: the copy takes the
// clipboard, so each paste would wait out TargetFormatListAge, and "0012" comes back as 12.
inline constexpr std::chrono::milliseconds PasteReadSettle = 100ms;
// Paste hand-over without an input-handled signal, where the process that read the text can be
// watched (Wayland, through /proc): the next key goes once every process that read the text after
// the Ctrl+V has closed its end of it and none of its threads is runnable or has run for
// ReaderIdleWindow. A program that has yet to put the text into its cell stays runnable however
// long the machine makes it wait for a processor, which is when PasteReadSettle hands on early.
// Measured under headless sway with two busy loops on the two cores beside three other
// engineers' builds and end-to-end tests (load average 5 to 10), by wayland_runs_e2e_test
// (SKRIVO_MEASURE_HANDOVER=1); cells right, cells per second:
//                        Gnumeric            LibreOffice (gtk3)   GTK form (zenity)
//   quiet gap 100 ms     299/300   8.0/s     298/300   5.6/s      300/300   8.5/s
//   reader idle 10 ms    300/300   9.5/s     300/300   4.1/s      300/300   4.1/s
//   reader idle 3 ms     200/200   9.0/s     200/200   4.8/s      200/200  10.2/s
//   reader idle 1 ms     200/200   9.2/s     200/200   3.4/s      200/200  11.7/s
// No window was early, so 10 ms leaves a margin for a program that sleeps a moment between its
// read and its paste (a timer, an answer of the compositor); the shorter ones were faster with the
// form, whose redraws left few 10 ms rests. It waits for all the work a paste sets off, the
// redraw included: under that load LibreOffice rested a median 141 ms after the read (90th
// percentile 271 ms, longest 767 ms), the form 225 ms (258 ms); without the busy loops the three
// ran at 18.4, 14.5 and 23.1 cells/s. Looked at every ReaderLookInterval while busy. After
// ReaderIdleWait without rest (a program that never rests, an animation), PasteReadSettle
// decides.
inline constexpr std::chrono::milliseconds ReaderIdleWindow = 10ms;
inline constexpr std::chrono::milliseconds ReaderLookInterval = 1ms;
inline constexpr std::chrono::milliseconds ReaderIdleWait = 2000ms;
// Paste hand-over: after the last read of a target seen to read the text again after the ping
// (Chromium), how long before the next key. The browser's answer does not cover its page, which
// puts the text into the field about 15 ms after that read on an idle machine; a Tab sent 3 ms
// after it lost the field in 1 paste of 4. Under load (load average 5 to 10, four-field forms
// under the ru,us layout) 50 ms lost a field in 1 of 30 forms, 200 ms lost none in 60. A measured
// bound, not a barrier: the page cannot be asked.
inline constexpr std::chrono::milliseconds LateReadSettle = 200ms;
// Capturing: when the program copied from took the clipboard at Ctrl+C but still offers no text
// after this many passes of the copy wait, the run sends Ctrl+C again, at most CopyRetries times
// for one cell. LibreOffice under load now and then drops a copy and offers no text until the
// next one; the retries do not lengthen the copy wait.
inline constexpr int CopyRetryPasses = 200;
inline constexpr int CopyRetries = 2;
// Capturing: when another program (a clipboard manager, a copy made elsewhere) holds the clipboard
// after CopyRetryPasses passes instead of the program copied from, the cell is copied again, at
// most this many times, before the run stops. A manager that takes the clipboard 30 ms after each
// copy loses the race to the read every time; one that takes it at once may win every time.
inline constexpr int ForeignOwnerCopies = 5;
// Capturing: after the marker took the clipboard from the program copied from, how long that
// program is given to take in the loss before the next Ctrl+C. Without it LibreOffice dropped a
// copy in 3 of 5 captures of 200 cells; with it, in none of 6.
inline constexpr std::chrono::milliseconds OwnerLossSettle = 2ms;
// Pasting: LibreOffice reuses the list of formats it last fetched from the clipboard for up to 2 s,
// whoever owns the clipboard by then, and asks the new owner for the best format on that list.
// After we take the clipboard from another owner, or last hand out a list of formats beyond our
// text (kept formats, or no text), SetText waits this long before the Ctrl+V.
inline constexpr std::chrono::milliseconds TargetFormatListAge = 2100ms;
// Reading the copied text: a read that fails outright (the connection to the display is in
// trouble) is retried this many times, one yield apart, before the copy counts as not made.
inline constexpr int ClipboardReadRetries = 50;
// Pasting: putting a field's text on the clipboard fails only while our clipboard connection is
// in trouble; it is retried this many times, one yield apart, before the paste run stops.
inline constexpr int ClipboardSetRetries = 50;

// The most that the formats kept from another program's clipboard may take together, and the most
// text read from another owner: a screenshot as PNG fits. A format that would go past it is left
// out; the others are kept.
inline constexpr std::size_t KeptFormatsLimit = 16 * 1024 * 1024;

} // namespace skrivo::timeouts
