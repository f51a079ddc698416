#pragma once

// The copy wait of a capture: after Ctrl+C to the program copied from, waits for that program's
// copy to reach the clipboard and reads it; a copy that offers no text, or that another program
// (a clipboard manager) covers, is asked for again a bounded number of times.

#include "exchange/CellClipboard.h"
#include "platform/Platform.h"

#include <functional>
#include <string>

namespace skrivo::exchange {

struct CopyWaited {
    enum class End {
        Copied,
        // No copy came within the passes.
        TimedOut,
        // The clipboard could not be read (the connection is in trouble).
        Unreadable,
        // Another program took the clipboard before every copy of the cell could be read.
        KeptTaken,
        // Asking for the copy again failed; the caller knows why.
        CopyAgainFailed,
    };
    End end = End::TimedOut;
    std::string text; // Copied: the copy's text, CR LF line ends
};

// Waits at most `passes` passes (one yield of `system` and a wait for a change of the clipboard
// each) for the copy of `source`. `copyAgain` sends Ctrl+C once more, with a fresh marker; false
// when it could not.
CopyWaited AwaitCopy(CellClipboard& clipboard, platform::System& system, WindowId source,
                     int passes, const std::function<bool()>& copyAgain);

} // namespace skrivo::exchange
