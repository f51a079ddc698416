#pragma once

// The desktop's system services: folders, the user's name, starting programs and documents, the
// information sound, and handing control to pending events.

#include "platform/Platform.h"

#include <functional>

namespace skrivo::platform {

class LinuxSystem : public System {
public:
    LinuxSystem() = default;
    ~LinuxSystem() override = default;
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    std::string AppDataFolder() override;
    std::optional<AppDataProblem> AppDataFolderProblem() override { return appDataProblem_; }
    std::optional<std::string> UserName() override;
    std::string ProgramFolder() override;
    Result StartDetached(const std::string& path) override;
    Result OpenDocument(const std::string& document) override;
    void PlayAlertSound() override;
    void Yield() override;

    // Runs at every Yield after the application's events, so that the clipboard is served.
    void SetYieldHook(std::function<void()> hook) { yieldHook_ = std::move(hook); }

private:
    std::function<void()> yieldHook_;
    std::optional<AppDataProblem> appDataProblem_;
};

} // namespace skrivo::platform
