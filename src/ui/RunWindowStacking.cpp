#include "ui/RunWindowStacking.h"

#include "exchange/ExchangeLog.h"
#include "ui/OwnWindows.h"
#include "ui/Timeouts.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace skrivo {

KeepAbove::KeepAbove(QWidget& window, platform::Windows& windows)
    : QObject(&window), window_(window), windows_(windows), timer_(new QTimer(this)) {
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    timer_->setObjectName(QStringLiteral("KeepAboveTimer"));
    timer_->setInterval(timeouts::TopmostCheckInterval);
    connect(timer_, &QTimer::timeout, this, &KeepAbove::Check);
    window_.installEventFilter(this);
}

void KeepAbove::Check() {
    if (!window_.isVisible()) {
        return;
    }
    const WindowId id = OwnWindowId(windows_, window_);
    if (id == 0) {
        return;
    }
    if (!windows_.IsTopmost(id)) {
        exchange::LogIfFailed("a run window back above the others", windows_.SetTopmost(id));
    }
}

bool KeepAbove::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Show) {
            timer_->start();
        } else if (event->type() == QEvent::Hide) {
            timer_->stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace skrivo
