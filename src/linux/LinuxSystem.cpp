#include "linux/LinuxSystem.h"

#include "platform/Timeouts.h"

#include <QCoreApplication>
#include <canberra.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace skrivo::platform {

namespace {

namespace fs = std::filesystem;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Why `path` is not a folder: the system's text for it; "" when it is one.
std::string NotAFolderReason(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    return S_ISDIR(info.st_mode) ? std::string() : std::strerror(ENOTDIR);
}

// Creates every missing level of `path` (private to the user, as for XDG base folders); "" when
// it is a folder afterwards, else why not.
std::string EnsureFolder(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return {};
    }
    std::string level;
    for (std::size_t start = 1; start <= path.size(); ++start) {
        if (start == path.size() || path[start] == '/') {
            level = path.substr(0, start);
            if (mkdir(level.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
                return std::strerror(errno);
            }
        }
    }
    return NotAFolderReason(path);
}

std::optional<passwd> PasswdEntry(std::vector<char>& buffer) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (!found) {
        return std::nullopt;
    }
    return entry;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return WithoutTrailingSlashes(home);
    }
    std::vector<char> buffer;
    if (auto entry = PasswdEntry(buffer); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return WithoutTrailingSlashes(entry->pw_dir);
    }
    return {};
}

// Starts argv[0] (searched in PATH when `searchPath`) in a session of its own, with default
// signal handling, stdin from /dev/null and none of our other descriptors. A thread of its own
// collects its exit status, so it never lingers as a zombie and nobody else's children are touched;
// it hands the status on to `ended` when one is given.
Result Spawn(const std::vector<std::string>& arguments, bool searchPath,
             std::shared_ptr<std::promise<int>> ended = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    pid_t pid = 0;
    const int error = searchPath
                          ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return Result::Fail(FailureKind::StartFailed,
                            "\"" + arguments[0] + "\" could not be started: " + std::strerror(error) + ".");
    }
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended) {
            ended->set_value(status);
        }
    }).detach();
    return Result::Ok();
}

// What xdg-open's exit status means, for a user.
std::string OpenerFailure(int status) {
    if (!WIFEXITED(status)) {
        return "the desktop's opener xdg-open was stopped.";
    }
    // xdg-open's documented exit codes.
    switch (WEXITSTATUS(status)) {
    case 2:
        return "the file does not exist.";
    case 3:
        return "no program to show it was found on this desktop (xdg-open found none).";
    case 4:
        return "the program meant to show it failed to start.";
    default:
        return "the desktop's opener xdg-open ended with code " +
               std::to_string(WEXITSTATUS(status)) + ".";
    }
}

} // namespace

std::string LinuxSystem::AppDataFolder() {
    appDataProblem_.reset();
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/') {
        std::string folder = WithoutTrailingSlashes(dataHome);
        std::string reason = EnsureFolder(folder);
        if (reason.empty()) {
            return folder;
        }
        // The user asked for that folder; the program says that it uses another.
        appDataProblem_ = AppDataProblem{"XDG_DATA_HOME", std::move(folder), std::move(reason)};
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        return "<bad>";
    }
    if (std::string reason = NotAFolderReason(home); !reason.empty()) {
        // A HOME that names a file or nothing is a mistake to report, not a missing home.
        if (const char* named = std::getenv("HOME"); named && named[0] == '/') {
            appDataProblem_ = AppDataProblem{"HOME", home, std::move(reason)};
        }
        return "<bad>";
    }
    std::string folder = (home == "/" ? std::string() : home) + "/.local/share";
    return EnsureFolder(folder).empty() ? folder : "<bad>";
}

std::optional<std::string> LinuxSystem::UserName() {
    std::vector<char> buffer;
    if (auto entry = PasswdEntry(buffer); entry && entry->pw_name && entry->pw_name[0] != '\0') {
        return std::string(entry->pw_name);
    }
    if (const char* user = std::getenv("USER"); user && user[0] != '\0') {
        return std::string(user);
    }
    return std::nullopt;
}

std::string LinuxSystem::ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::canonical("/proc/self/exe", error);
    if (error) {
        // A relative answer makes every start from it fail cleanly instead of running elsewhere.
        return ".";
    }
    return WithoutTrailingSlashes(program.parent_path().string());
}

Result LinuxSystem::StartDetached(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return Result::Fail(FailureKind::StartFailed, "\"" + path + "\" is not the full path of a program.");
    }
    return Spawn({path}, false);
}

Result LinuxSystem::OpenDocument(const std::string& document) {
    if (document.empty()) {
        return Result::Fail(FailureKind::StartFailed, "there is no document to open");
    }
    // A relative name that begins with "-" would be read as an option.
    const std::string argument = document[0] == '-' ? "./" + document : document;
    auto ended = std::make_shared<std::promise<int>>();
    std::future<int> verdict = ended->get_future();
    if (Result started = Spawn({"xdg-open", argument}, true, std::move(ended)); !started) {
        return started;
    }
    if (verdict.wait_for(timeouts::OpenerVerdictWait) != std::future_status::ready) {
        return Result::Ok();
    }
    const int status = verdict.get();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return Result::Ok();
    }
    return Result::Fail(FailureKind::StartFailed, OpenerFailure(status));
}

void LinuxSystem::PlayAlertSound() {
    // One context for the whole process: creating it loads a sound driver, once is enough.
    static ca_context* const sound = [] {
        ca_context* context = nullptr;
        return ca_context_create(&context) == CA_SUCCESS ? context : nullptr;
    }();
    if (!sound) {
        return;
    }
    // Plays on libcanberra's own thread; every failure, no sound device included, stays silent.
    ca_context_play(sound, 0, CA_PROP_EVENT_ID, "dialog-information", CA_PROP_APPLICATION_NAME,
                    "Skrivo", nullptr);
}

void LinuxSystem::Yield() {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
    if (yieldHook_) {
        yieldHook_();
    }
}

} // namespace skrivo::platform
