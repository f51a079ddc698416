#include "runs/RunsLog.h"

namespace skrivo {

Q_LOGGING_CATEGORY(runsLog, "skrivo.runs", QtInfoMsg)

} // namespace skrivo
