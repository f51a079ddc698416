// kick2: opens the document that Skrivo left in its hand-off file with the desktop's handler,
// then ends. It has no window; only a refused hand-off file, or a document the desktop could not
// open, brings up a warning.

#include "launcher/Launcher.h"
#include "linux/LinuxSystem.h"
#include "store/DataFile.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

constexpr const char* LauncherTitle = "NuvikLauncher";
constexpr int FailureExitCode = 1;

int argumentCount = 0;
char** arguments = nullptr;

// The warning for a refused hand-off file or a document that could not be opened, then the end of
// the launcher. The line on stderr
// serves where no box can be shown; the box is built only now, as the launcher otherwise needs
// no display at all.
[[noreturn]] void WarnAndEnd(const std::string& title, const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s: %s\n", title.c_str(),
                 qPrintable(QString(shown).replace('\n', ' ').simplified()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::_Exit(FailureExitCode);
        }
        // An X display that cannot be reached would make Qt abort; offscreen takes over instead.
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    }
    QApplication app(argumentCount, arguments);
    // Offscreen, nobody could ever dismiss the box.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), shown,
                        QMessageBox::Ok);
        box.exec();
    }
    std::fflush(nullptr);
    std::_Exit(FailureExitCode);
}

} // namespace

int main(int argc, char** argv) {
    argumentCount = argc;
    arguments = argv;
    skrivo::SetAccessErrorHandler(WarnAndEnd, LauncherTitle);
    skrivo::platform::LinuxSystem system;
    try {
        std::string document;
        if (const skrivo::platform::Result opened = skrivo::RunLauncher(system, document);
            !opened) {
            WarnAndEnd(LauncherTitle, "\"" + document + "\" cannot be opened: " + opened.detail);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", LauncherTitle, failure.what());
        return FailureExitCode;
    }
    return 0;
}
