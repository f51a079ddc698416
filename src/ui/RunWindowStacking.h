#pragma once

// Keeps a capture or paste window above all other windows for as long as it is shown, without
// ever activating it. Qt's stays-on-top flag puts the window into the window manager's
// always-on-top band when it is mapped and keeps it there whenever Qt itself changes the window's
// flags (as the run does to refuse the focus); this looks again every TopmostCheckInterval and
// puts it back when anything else took it out.

#include "exchange/Desktop.h"

#include <QObject>

class QTimer;
class QWidget;

namespace skrivo {

class KeepAbove : public QObject {
public:
    // Watches the top-level `window` while it is shown; owned by it.
    KeepAbove(QWidget& window, platform::Windows& windows);

    // Puts the window into the band now when it is shown and not there.
    void Check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    platform::Windows& windows_;
    QTimer* timer_ = nullptr;
};

} // namespace skrivo
