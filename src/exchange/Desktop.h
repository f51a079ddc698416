#pragma once

// The desktop as the runs and windows drive it: the keyboard, windows and system of the backend as
// they are, and its clipboard behind the program's rules (CellClipboard). One per desktop: what we
// offer on the clipboard and what paste targets read is state that every caller shares.

#include "exchange/CellClipboard.h"
#include "exchange/Timeouts.h"
#include "platform/Platform.h"

#include <cstddef>

namespace skrivo::exchange {

class Desktop {
public:
    explicit Desktop(platform::Platform mechanisms,
                     std::size_t keptLimit = timeouts::KeptFormatsLimit)
        : mechanisms_(mechanisms), keyboard(mechanisms_.keyboard), windows(mechanisms_.windows),
          system(mechanisms_.system), capabilities(mechanisms_.capabilities),
          clipboard(mechanisms_, keptLimit) {}
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The backend's own interfaces, for what has no rule of the program's over it.
    platform::Platform& Mechanisms() { return mechanisms_; }

private:
    platform::Platform mechanisms_;

public:
    platform::Keyboard& keyboard;
    platform::Windows& windows;
    platform::System& system;
    const platform::Capabilities capabilities;
    CellClipboard clipboard;
};

} // namespace skrivo::exchange
