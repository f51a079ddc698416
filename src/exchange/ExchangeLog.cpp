#include "exchange/ExchangeLog.h"

namespace skrivo::exchange {

Q_LOGGING_CATEGORY(exchangeLog, "skrivo.exchange", QtWarningMsg)

void ExchangeLog(std::string_view what) {
    qCDebug(exchangeLog).noquote() << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size()));
}

void ExchangeLog(std::string_view what, std::uint64_t first) {
    qCDebug(exchangeLog).noquote() << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size()))
                                   << ":" << first;
}

void ExchangeLog(std::string_view what, std::uint64_t first, std::uint64_t second) {
    qCDebug(exchangeLog).noquote() << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size()))
                                   << ":" << first << second;
}

} // namespace skrivo::exchange
