#include "runs/RunTarget.h"

#include <algorithm>

namespace skrivo {

void RunTarget::Observe(WindowId foreground, std::span<const WindowId> own) {
    if (foreground == 0 || std::find(own.begin(), own.end(), foreground) != own.end()) {
        return;
    }
    window_ = foreground;
}

} // namespace skrivo
