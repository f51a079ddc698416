#include "app/Application.h"

#include "app/AppTexts.h"
#include "store/DataFile.h"
#include "ui/Dialogs.h"
#include "ui/UserTexts.h"

#include <QFile>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

namespace skrivo {

namespace {

constexpr int FailureExitCode = 1;

// Ends at once: the store and task files are written straight through, so nothing waits in a
// buffer, and no further handler may run on state that a failure left half changed.
void EndAtOnce(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

QString FatalMessageText(const std::exception& failure) {
    QString text;
    if (const auto* dataFile = dynamic_cast<const DataFileError*>(&failure)) {
        text =
            texts::DataFileUnusable(texts::FileError(QFile::decodeName(dataFile->Path().c_str()),
                                                     QString::fromStdString(dataFile->Reason())));
    } else {
        text = texts::UnexpectedError(QString::fromLocal8Bit(failure.what()));
    }
    return text + texts::WillNowClose();
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const char* size : {"48", "128", "256"}) {
        icon.addFile(QStringLiteral(":/icons/skrivo-%1.png").arg(QLatin1String(size)));
    }
    return icon;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), dialogs_(&QtDialogs()), end_(EndAtOnce) {
    setWindowIcon(ProgramIcon());
    // Ties the windows to the menu entry, for a desktop that matches them by it.
    setDesktopFileName(QStringLiteral("skrivo"));
}

Application::~Application() {
    SetAccessErrorHandler({}, texts::ProgramTitle().toStdString());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ReportFatal(failure);
    } catch (...) {
        ReportFatal(std::runtime_error(texts::UnknownFailure));
    }
    return false;
}

void Application::ReportFatal(const std::exception& failure) {
    const QString text = FatalMessageText(failure);
    std::fprintf(stderr, texts::TerminalMessageFormat,
                 qPrintable(QString(text).replace('\n', ' ')));
    dialogs_->Message(nullptr, QMessageBox::Critical, texts::ProgramTitle(), text, QMessageBox::Ok);
    end_(FailureExitCode);
}

void Application::InstallAccessErrorHandler() {
    SetAccessErrorHandler(
        [this](const std::string& title, const std::string& text) {
            // The warning's lines are separated by CR LF; the box wants plain line feeds.
            QString shown = QString::fromStdString(text);
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            dialogs_->Message(nullptr, QMessageBox::Warning, QString::fromStdString(title), shown,
                              QMessageBox::Ok);
            end_(FailureExitCode);
        },
        texts::ProgramTitle().toStdString());
}

} // namespace skrivo
