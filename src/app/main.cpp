// Skrivo: moves rows of a table from one desktop application to another through keystrokes and
// the clipboard.

#include "app/AppTexts.h"
#include "app/Application.h"
#include "app/InfoOptions.h"
#include "app/LogFile.h"
#include "app/Program.h"
#include "backends/Backends.h"
#include "exchange/Desktop.h"
#include "ui/Dialogs.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    switch (skrivo::FindInfoOption(argc, argv)) {
    case skrivo::InfoOption::Help:
        std::fputs(skrivo::texts::UsageText, stdout);
        return 0;
    case skrivo::InfoOption::Version:
        std::fputs(skrivo::texts::VersionLine, stdout);
        return 0;
    case skrivo::InfoOption::None:
        break;
    }
    if (const std::optional<QString> log = skrivo::TakeLogOption(argc, argv)) {
        QString error;
        if (!skrivo::StartLogFile(*log, error)) {
            std::fprintf(stderr, skrivo::texts::LogNotWritableFormat, qPrintable(error));
            return 1;
        }
    }
    // Skrivo drives other programs through X11; on a Wayland session it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    const bool onX11 = qgetenv("QT_QPA_PLATFORM") == "xcb";
    if (onX11 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs(skrivo::texts::NoDisplayLine, stderr);
        return 1;
    }
    // Opened before Qt so that an unreachable display ends in one clear line, not in Qt's abort.
    std::string error;
    std::unique_ptr<skrivo::platform::Backend> desktop = skrivo::backends::OpenBackend(error);
    if (!desktop) {
        std::fprintf(stderr, skrivo::texts::CannotStartFormat, error.c_str());
        return 1;
    }

    skrivo::Application app(argc, argv);
    desktop->AttachToEventLoop();
    app.InstallAccessErrorHandler();
    skrivo::exchange::Desktop cells(desktop->Get());
    skrivo::Program program(cells, skrivo::QtDialogs());
    QObject::connect(&program, &skrivo::Program::EndRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    try {
        if (!program.Main()) {
            return program.ExitCode();
        }
    } catch (const std::exception& failure) {
        app.ReportFatal(failure);
        return 1;
    }
    return app.exec();
}
