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
    skrivo::backends::Asked asked = skrivo::backends::Asked::Automatic;
    if (const std::optional<std::string> name = skrivo::TakeBackendOption(argc, argv)) {
        const std::optional<skrivo::backends::Asked> known =
            skrivo::backends::ReadBackendName(*name);
        if (!known) {
            std::fprintf(stderr, skrivo::texts::UnknownBackendFormat, name->c_str());
            return 2;
        }
        asked = *known;
    }
    const skrivo::backends::Session session{
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), !qEnvironmentVariableIsEmpty("DISPLAY"),
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString()};
    if (!session.wayland && !session.x11) {
        std::fputs(skrivo::texts::NoDisplayLine, stderr);
        return 1;
    }
    // Opened before Qt so that an unreachable display ends in one clear line, not in Qt's abort.
    std::string error;
    skrivo::backends::Opened opened = skrivo::backends::OpenBackend(asked, session, error);
    if (!opened.backend) {
        std::fprintf(stderr, skrivo::texts::CannotStartFormat, error.c_str());
        return 1;
    }
    // The program's own windows live on the backend's side of the session, where it can find and
    // raise them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", opened.qtPlatform);
    }
    std::unique_ptr<skrivo::platform::Backend>& desktop = opened.backend;

    skrivo::Application app(argc, argv);
    desktop->AttachToEventLoop();
    app.InstallAccessErrorHandler();
    skrivo::exchange::Desktop cells(desktop->Get());
    skrivo::Program program(cells, skrivo::QtDialogs());
    const skrivo::platform::Capabilities& can = desktop->Get().capabilities;
    switch (opened.notice) {
    case skrivo::backends::Notice::None:
        break;
    case skrivo::backends::Notice::X11ProgramsOnly:
        program.SetSessionNotice(skrivo::texts::X11ProgramsOnly(opened.waylandUnavailable));
        break;
    case skrivo::backends::Notice::GnomeX11ProgramsOnly:
        program.SetSessionNotice(skrivo::texts::GnomeX11ProgramsOnly());
        break;
    case skrivo::backends::Notice::WaylandLimits:
        program.SetSessionNotice(
            skrivo::texts::WaylandLimits(!can.keepAbove, !can.clipboardWindows));
        break;
    }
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
