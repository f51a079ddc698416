#include "backends/Backends.h"

#include "x11/X11Platform.h"

#include <QLoggingCategory>

namespace skrivo::backends {

namespace {
Q_LOGGING_CATEGORY(backendLog, "skrivo.backend", QtInfoMsg)
} // namespace

std::unique_ptr<platform::Backend> OpenBackend(std::string& error) {
    // X11 is the only backend so far; on a Wayland session it drives programs under XWayland.
    std::unique_ptr<platform::Backend> backend = platform::x11::OpenDesktop(error);
    if (backend) {
        const platform::Platform& chosen = backend->Get();
        qCInfo(backendLog).noquote() << "backend" << QString::fromUtf8(chosen.backend.data(),
                                                                       qsizetype(chosen.backend.size()))
                                     << "-" << QString::fromStdString(Describe(chosen.capabilities));
    }
    return backend;
}

} // namespace skrivo::backends
