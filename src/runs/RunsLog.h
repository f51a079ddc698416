#pragma once

// The runs' log: what each run was asked to do and where it stopped. Off by default; see the
// README for switching it on.

#include <QLoggingCategory>

namespace skrivo {

Q_DECLARE_LOGGING_CATEGORY(runsLog)

} // namespace skrivo
