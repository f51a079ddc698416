#pragma once

// What the start-up window tests share: a small desktop standing in for the real one, dialogs
// that answer from a script, and the task files of a temporary data folder.

#include "platform/Platform.h"
#include "startup/Dialogs.h"
#include "tasks/TaskText.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skrivo::testing {

// Windows with titles and visibility; everything else answers at once.
class FakeDesktop final : public platform::Keyboard,
                          public platform::Windows,
                          public platform::Clipboard,
                          public platform::System {
public:
    struct Window {
        std::string title;
        bool visible = false;
    };

    explicit FakeDesktop(std::string appData) : appData_(std::move(appData)) {}

    platform::Platform& Get() { return platform_; }

    WindowId AddWindow(std::string title, bool visible) {
        const WindowId id = nextId_++;
        windows_[id] = {std::move(title), visible};
        return id;
    }
    const Window& WindowById(WindowId id) { return windows_.at(id); }

    // Every window ShowAndActivate was asked for, known or not.
    std::vector<WindowId> activated;
    int alertSounds = 0;
    int markersPlaced = 0;

    platform::Result Send(std::string_view, bool) override { return platform::Result::Ok(); }

    WindowId Foreground() override { return active_; }
    platform::Result BringToFront(WindowId window) override { return ShowAndActivate(window); }
    platform::Result SetTopmost(WindowId) override { return platform::Result::Ok(); }
    platform::Result ClearTopmost(WindowId) override { return platform::Result::Ok(); }
    WindowId FindByTitle(std::string_view title) override {
        for (const auto& [id, window] : windows_) {
            if (window.title == title) {
                return id;
            }
        }
        return 0;
    }
    platform::Result ShowAndActivate(WindowId window) override {
        activated.push_back(window);
        const auto found = windows_.find(window);
        if (found == windows_.end()) {
            return platform::Result::Fail("no such window");
        }
        found->second.visible = true;
        active_ = window;
        return platform::Result::Ok();
    }

    platform::Result PlaceMarker() override {
        ++markersPlaced;
        return platform::Result::Ok();
    }
    bool MarkerPresent() override { return true; }
    bool WaitForChange(std::chrono::milliseconds) override { return false; }
    platform::ClipboardText ReadText() override { return {}; }
    platform::Result SetText(std::string_view) override { return platform::Result::Ok(); }
    platform::Result WaitPasteTaken(WindowId) override { return platform::Result::Ok(); }

    std::string AppDataFolder() override { return appData_; }
    std::optional<std::string> UserName() override { return "tester"; }
    std::string ProgramFolder() override { return "/opt/skrivo"; }
    platform::Result StartDetached(const std::string&) override { return platform::Result::Ok(); }
    platform::Result OpenDocument(const std::string&) override { return platform::Result::Ok(); }
    void PlayAlertSound() override { ++alertSounds; }
    void Yield() override { QApplication::processEvents(); }

private:
    std::string appData_;
    std::map<WindowId, Window> windows_;
    WindowId nextId_ = 0x100001;
    WindowId active_ = 0;
    platform::Platform platform_{*this, *this, *this, *this};
};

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
