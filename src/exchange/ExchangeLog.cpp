#include "exchange/ExchangeLog.h"

namespace skrivo::exchange {

Q_LOGGING_CATEGORY(exchangeLog, "skrivo.exchange", QtWarningMsg)

namespace {
Q_LOGGING_CATEGORY(droppedLog, "skrivo.dropped", QtInfoMsg)

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

void LogIfFailed(std::string_view call, const platform::Result& result) {
    if (!result) {
        qCInfo(droppedLog).noquote()
            << Bytes(call) << "failed, going on:" << Bytes(platform::KindName(result.kind))
            << Bytes(result.detail);
    }
}

void ExchangeLog(std::string_view what) {
    qCDebug(exchangeLog).noquote()
        << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size()));
}

void ExchangeLog(std::string_view what, std::uint64_t first) {
    qCDebug(exchangeLog).noquote()
        << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size())) << ":"
        << first;
}

void ExchangeLog(std::string_view what, std::uint64_t first, std::uint64_t second) {
    qCDebug(exchangeLog).noquote()
        << QByteArray::fromRawData(what.data(), static_cast<qsizetype>(what.size())) << ":" << first
        << second;
}

} // namespace skrivo::exchange
