#include "exchange/CopyWait.h"

#include "exchange/Timeouts.h"

namespace skrivo::exchange {

CopyWaited AwaitCopy(CellClipboard& clipboard, platform::System& system, WindowId source,
                     int passes, const std::function<bool()>& copyAgain) {
    using End = CopyWaited::End;
    using Status = platform::ClipboardText::Status;
    int textlessPasses = 0;
    int foreignPasses = 0;
    int foreignCopies = 0;
    int retries = 0;
    for (int pass = 1;; ++pass) {
        system.Yield();
        if (pass >= passes) {
            return {End::TimedOut, {}};
        }
        // The marker gone means that another program took the clipboard since this Ctrl+C; only
        // the source itself taking it is the copy.
        if (!clipboard.MarkerPresent()) {
            platform::ClipboardText read = clipboard.ReadCopyOf(source);
            for (int retry = 0;
                 read.status == Status::Failed && retry < timeouts::ClipboardReadRetries; ++retry) {
                system.Yield();
                read = clipboard.ReadCopyOf(source);
            }
            switch (read.status) {
            case Status::Text:
                return {End::Copied, std::move(read.text)};
            case Status::Failed:
                return {End::Unreadable, {}};
            case Status::OtherOwner:
                // A clipboard manager, or a copy made elsewhere, took the clipboard before or
                // after the source's copy: wait on for the source's own, and when none comes, copy
                // the cell again. One that takes every copy at once ends the wait.
                if (++foreignPasses >= timeouts::CopyRetryPasses) {
                    if (++foreignCopies > timeouts::ForeignOwnerCopies) {
                        return {End::KeptTaken, {}};
                    }
                    foreignPasses = 0;
                    if (!copyAgain()) {
                        return {End::CopyAgainFailed, {}};
                    }
                }
                break;
            case Status::NoText:
                // Copied, but nothing that is text (yet): wait on, as for a copy not made, and
                // after a while copy the cell again, since the copy may have been dropped.
                if (++textlessPasses >= timeouts::CopyRetryPasses &&
                    retries < timeouts::CopyRetries) {
                    ++retries;
                    textlessPasses = 0;
                    if (!copyAgain()) {
                        return {End::CopyAgainFailed, {}};
                    }
                }
                break;
            }
        }
        (void)clipboard.WaitForChange(timeouts::CopyWaitPassWait);
    }
}

} // namespace skrivo::exchange
