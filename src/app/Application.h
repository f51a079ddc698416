#pragma once

// The program's QApplication: a failure that escapes an event handler ends in a message box that
// names it, and then the program ends, instead of a crash or a silent exit.

#include <QApplication>
#include <QIcon>
#include <exception>
#include <functional>

namespace skrivo {

class Dialogs;

class Application : public QApplication {
public:
    // How the program ends after a fatal failure has been shown; tests put their own in.
    using EndFunction = std::function<void(int exitCode)>;

    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `failure` in a message box naming the file and the error, then ends the program.
    void ReportFatal(const std::exception& failure);

    // Installs the record store's warning for a data file the system refuses: the three-line
    // box, then the end of the program.
    void InstallAccessErrorHandler();

    void SetDialogs(Dialogs& dialogs) { dialogs_ = &dialogs; }
    void SetEndFunction(EndFunction end) { end_ = std::move(end); }

private:
    Dialogs* dialogs_;
    EndFunction end_;
};

// Skrivo's icon, which every window of the program shows.
QIcon ProgramIcon();

// The text of the message box for a failure that ends the program.
QString FatalMessageText(const std::exception& failure);

} // namespace skrivo
