#pragma once

// What the window tests share: dialogs that answer from a script and remember what was asked,
// the simulated desktop set up over a temporary data folder, and the bytes of the files a test
// writes or checks.

#include "app/Program.h"
#include "sim/SimDesktop.h"
#include "tasks/TaskText.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skrivo::testing {

// Answers message boxes and file dialogs from queues and remembers what was asked.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    std::vector<Shown> messages;
    std::deque<QMessageBox::StandardButton> answers; // empty: OK
    std::vector<FileDialogSettings> fileDialogs;
    std::deque<std::optional<QString>> files; // empty: cancelled

    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons) override {
        messages.push_back({icon, title, text, buttons});
        if (answers.empty()) {
            return QMessageBox::Ok;
        }
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> ChooseFile(QWidget*, const FileDialogSettings& settings) override {
        fileDialogs.push_back(settings);
        if (files.empty()) {
            return std::nullopt;
        }
        std::optional<QString> file = files.front();
        files.pop_front();
        return file;
    }
};

// The simulated desktop as the window tests use it: its data folder is `appData`, the program
// folder "/opt/skrivo", and every yield passes Qt's events as the real desktop's would.
inline void SetUpDesktop(platform::sim::SimDesktop& desktop, const QString& appData) {
    desktop.SetAppDataFolder(appData.toStdString());
    desktop.SetProgramFolder("/opt/skrivo");
    desktop.SetYieldHook([] { QApplication::processEvents(); });
}

// How often the program made a call of `kind` on the desktop.
inline int CallCount(const platform::sim::SimDesktop& desktop, platform::sim::SimCall::Kind kind) {
    return static_cast<int>(desktop.CallsOf(kind).size());
}

// The program's surroundings, fresh for every test: its data folder and instance folder, the
// simulated desktop and scripted dialogs; `program` is left for the test to start.
struct ProgramFixture {
    QTemporaryDir appData;
    QTemporaryDir instanceFolder;
    platform::sim::SimDesktop desktop;
    exchange::Desktop platform{desktop.AsPlatform()};
    ScriptedDialogs dialogs;
    std::unique_ptr<Program> program;

    ProgramFixture() { SetUpDesktop(desktop, appData.path()); }
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    Program& MakeProgram() {
        program = std::make_unique<Program>(platform, dialogs, instanceFolder.path());
        return *program;
    }
    QString DataDir() const { return appData.path() + "/Nuvik Software/Skrivo_Data/"; }
    QString Working() const { return DataDir() + "Working/"; }
};

inline void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline std::string ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

// A task file as the editor writes it: the text scrambled byte by byte.
inline void WriteTask(const QString& path, const std::string& text) {
    WriteBytes(path, ScrambleText(text));
}

inline std::string ReadTask(const QString& path) {
    return ScrambleText(ReadBytes(path));
}

} // namespace skrivo::testing
