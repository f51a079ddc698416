#pragma once

// The lines the runs write to their log ("skrivo.runs") while one of these lives, with the log
// switched on as --log switches it on.

#include <QByteArray>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

namespace skrivo::testing {

class RunsLogLines {
public:
    RunsLogLines() {
        current_ = this;
        QLoggingCategory::setFilterRules(QStringLiteral("skrivo.runs.debug=true"));
        previous_ = qInstallMessageHandler(Collect);
    }
    ~RunsLogLines() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current_ = nullptr;
    }
    RunsLogLines(const RunsLogLines&) = delete;
    RunsLogLines& operator=(const RunsLogLines&) = delete;

    // The lines that begin with `kind` (" run ..."), in order.
    QStringList Of(const QString& kind) const {
        return lines_.filter(QRegularExpression(QStringLiteral("^%1 run ").arg(kind)));
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (current_ && context.category && QByteArray(context.category) == "skrivo.runs") {
            current_->lines_ << message;
        } else if (previous_) {
            previous_(type, context, message);
        }
    }

    QStringList lines_;
    static inline RunsLogLines* current_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace skrivo::testing
