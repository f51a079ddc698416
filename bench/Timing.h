#pragma once

// The benchmark puts these between the runs and the desktop: each platform call is timed and
// counted, so that a run's time splits into the waits for the other program's answers and what
// Skrivo spends itself; with --profile it shows where the time of a slow run goes.

#include "platform/Platform.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace skrivo::bench {

class CallTimes {
public:
    template <typename F> auto Time(const char* name, F&& call) {
        const auto start = std::chrono::steady_clock::now();
        struct Add {
            CallTimes& times;
            const char* name;
            std::chrono::steady_clock::time_point start;
            ~Add() {
                Entry& entry = times.entries_[name];
                entry.count += 1;
                entry.seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        } add{*this, name, start};
        return call();
    }
    void Print(const char* title) const {
        std::fprintf(stderr, "%s\n", title);
        for (const auto& [name, entry] : entries_)
            std::fprintf(stderr, "  %-24s %7ld calls %9.1f ms %7.3f ms/call\n", name.c_str(),
                         entry.count, entry.seconds * 1000, entry.seconds * 1000 / entry.count);
    }
    void Clear() { entries_.clear(); }
    // The time spent in calls that wait for another program (or the window manager) to answer:
    // keys handled, a window activated, a clipboard owner's conversion, a clipboard event.
    double WaitSeconds() const {
        double seconds = 0;
        for (const auto& [name, entry] : entries_) {
            if (name != "Yield" && name != "Owned" && name != "Owner") {
                seconds += entry.seconds;
            }
        }
        return seconds;
    }

private:
    struct Entry {
        long count = 0;
        double seconds = 0;
    };
    std::map<std::string, Entry> entries_;
};

class TimedDesktop : platform::Keyboard, platform::Windows, platform::Clipboard, platform::System {
public:
    TimedDesktop(platform::Platform& inner, CallTimes& times)
        : inner_(inner), times_(times),
          platform_{*this, *this, *this, *this, inner.capabilities, inner.backend} {}
    platform::Platform& Get() { return platform_; }

private:
    using Result = platform::Result;
    Result Send(const std::vector<platform::KeyStroke>& keys, bool wait) override {
        return times_.Time(wait ? "Send(wait)" : "Send",
                           [&] { return inner_.keyboard.Send(keys, wait); });
    }
    Result CheckTypable(const std::vector<platform::KeyStroke>& keys) override {
        return inner_.keyboard.CheckTypable(keys);
    }
    WindowId Foreground() override { return inner_.windows.Foreground(); }
    Result BringToFront(WindowId w) override {
        return times_.Time("BringToFront", [&] { return inner_.windows.BringToFront(w); });
    }
    Result SetTopmost(WindowId w) override { return inner_.windows.SetTopmost(w); }
    Result ClearTopmost(WindowId w) override { return inner_.windows.ClearTopmost(w); }
    bool IsTopmost(WindowId w) override { return inner_.windows.IsTopmost(w); }
    bool HasKeyboard(WindowId w) override {
        return times_.Time("HasKeyboard", [&] { return inner_.windows.HasKeyboard(w); });
    }
    WindowId FindByTitle(std::string_view t) override { return inner_.windows.FindByTitle(t); }
    WindowId OwnWindow(std::uint64_t nativeId, std::string_view title) override {
        return inner_.windows.OwnWindow(nativeId, title);
    }
    Result ShowAndActivate(WindowId w) override { return inner_.windows.ShowAndActivate(w); }
    bool IsOpen(WindowId w) override {
        return times_.Time("IsOpen", [&] { return inner_.windows.IsOpen(w); });
    }
    bool SameProgram(WindowId a, WindowId b) override {
        return times_.Time("SameProgram", [&] { return inner_.windows.SameProgram(a, b); });
    }
    Handled AwaitInputHandled(WindowId w, std::chrono::milliseconds t) override {
        return times_.Time("AwaitInputHandled",
                           [&] { return inner_.windows.AwaitInputHandled(w, t); });
    }
    bool Connected() const override { return inner_.clipboard.Connected(); }
    Clock::time_point Now() override { return inner_.clipboard.Now(); }
    bool WaitUntil(Clock::time_point deadline, const std::function<bool()>& done) override {
        return times_.Time("WaitUntil", [&] { return inner_.clipboard.WaitUntil(deadline, done); });
    }
    Result Own(platform::ClipboardOffer offer) override {
        return times_.Time("Own", [&] { return inner_.clipboard.Own(std::move(offer)); });
    }
    bool Reoffer(platform::ClipboardOffer offer) override {
        return inner_.clipboard.Reoffer(std::move(offer));
    }
    bool Owned() override {
        return times_.Time("Owned", [&] { return inner_.clipboard.Owned(); });
    }
    const std::vector<platform::ClipboardFetch>& Fetches() override {
        return inner_.clipboard.Fetches();
    }
    std::uint64_t OwnerChanges() override { return inner_.clipboard.OwnerChanges(); }
    platform::ClipboardOwner Owner() override {
        return times_.Time("Owner", [&] { return inner_.clipboard.Owner(); });
    }
    platform::ClipboardText ReadText(const platform::ClipboardOwner& owner,
                                     Clock::time_point deadline, std::size_t maxBytes) override {
        return times_.Time("ReadText",
                           [&] { return inner_.clipboard.ReadText(owner, deadline, maxBytes); });
    }
    std::vector<platform::ClipboardFormat> ReadFormats(Clock::time_point deadline,
                                                       std::size_t maxBytes) override {
        return times_.Time("ReadFormats",
                           [&] { return inner_.clipboard.ReadFormats(deadline, maxBytes); });
    }
    platform::ReaderLook LookAtReader(platform::ProcessId reader) override {
        return inner_.clipboard.LookAtReader(reader);
    }
    std::string AppDataFolder() override { return inner_.system.AppDataFolder(); }
    std::optional<platform::AppDataProblem> AppDataFolderProblem() override {
        return inner_.system.AppDataFolderProblem();
    }
    std::optional<std::string> UserName() override { return inner_.system.UserName(); }
    std::string ProgramFolder() override { return inner_.system.ProgramFolder(); }
    Result StartDetached(const std::string& p) override { return inner_.system.StartDetached(p); }
    Result OpenDocument(const std::string& d) override { return inner_.system.OpenDocument(d); }
    void PlayAlertSound() override { inner_.system.PlayAlertSound(); }
    void Yield() override {
        times_.Time("Yield", [&] { inner_.system.Yield(); });
    }

    platform::Platform& inner_;
    CallTimes& times_;
    platform::Platform platform_;
};

} // namespace skrivo::bench
