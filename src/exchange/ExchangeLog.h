#pragma once

// The log of the clipboard rules (category skrivo.exchange): what a read, the marker or a paste
// hand-over decided and why, for a user who sends a log of a run that went wrong.

#include "platform/Platform.h"

#include <QLoggingCategory>
#include <cstdint>
#include <string_view>

namespace skrivo::exchange {

Q_DECLARE_LOGGING_CATEGORY(exchangeLog)

void ExchangeLog(std::string_view what);
void ExchangeLog(std::string_view what, std::uint64_t first);
void ExchangeLog(std::string_view what, std::uint64_t first, std::uint64_t second);

// A call whose failure the caller goes on without (a raise that the window manager refused, the
// marker before a run): logged (category skrivo.dropped, kept in the log that is always there)
// when it failed, so that what happened can be read afterwards.
void LogIfFailed(std::string_view call, const platform::Result& result);

} // namespace skrivo::exchange
