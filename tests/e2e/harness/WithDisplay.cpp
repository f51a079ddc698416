// with-display [--timeout SECONDS] COMMAND [ARGS...]
//
// Runs COMMAND on a private X display: Xvfb (1600x1000x24, no TCP, its own cookie) with openbox,
// under a private HOME and XDG folders in a fresh temporary folder. When the command ends, fails,
// runs out of time or the user presses Ctrl+C, everything started here is stopped by PID: the
// wrapper is a child subreaper, so programs that daemonise or lose their parent are still ours to
// find and end. Exit status: the command's, 128+N when a signal ended it, 124 on time-out, 125
// when the display could not be set up.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int ExitTimeout = 124;
constexpr int ExitSetupFailed = 125;
// Starting Xvfb and openbox takes well under a second; this only bounds a broken installation.
constexpr auto DisplayStartLimit = 15s;
// How long a program gets to end on SIGTERM before SIGKILL.
constexpr auto TerminateGrace = 3s;
constexpr auto PollStep = 20ms;
constexpr int DefaultTimeoutSeconds = 600;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&set, s);
    return set;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "with-display: %s\n", text.c_str());
}

struct Child {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};

// Every child and adopted orphan we have reaped, so that their PIDs are never signalled again.
std::map<pid_t, int> reapedStatus;
int stopSignal = 0;

void ReapAll() {
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        reapedStatus[pid] = status;
    }
}

bool Reaped(pid_t pid) {
    return reapedStatus.count(pid) != 0;
}

// Waits one step for a signal; remembers a stop request, reaps children.
void Step(std::chrono::milliseconds step = PollStep) {
    sigset_t set = StopSignals();
    timespec ts{0, static_cast<long>(std::chrono::nanoseconds(step).count())};
    int sig = sigtimedwait(&set, nullptr, &ts);
    if (sig > 0 && sig != SIGCHLD && stopSignal == 0)
        stopSignal = sig;
    ReapAll();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& logPath, int keepFd = -1) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child: its own process group, so that terminal signals reach only the wrapper, and a
    // SIGTERM should the wrapper itself be killed.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!logPath.empty()) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd >= 0)
            dup2(nullFd, STDIN_FILENO);
    }
    if (keepFd >= 0)
        fcntl(keepFd, F_SETFD, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    std::fprintf(stderr, "with-display: cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

// The live descendants of this process, read from /proc.
std::set<pid_t> Descendants() {
    std::map<pid_t, pid_t> parentOf;
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            continue;
        char buf[1024];
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        // The command name may hold blanks and parentheses; the fields resume after the last ')'.
        const char* close = std::strrchr(buf, ')');
        char state = 0;
        long ppid = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2 && state != 'Z')
            parentOf[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
    }
    closedir(proc);
    std::set<pid_t> result;
    std::vector<pid_t> todo{getpid()};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        for (const auto& [child, parent] : parentOf)
            if (parent == p && result.insert(child).second)
                todo.push_back(child);
    }
    return result;
}

// Ends `pids` (and the process groups they lead): SIGTERM, a bounded wait, then SIGKILL.
void Terminate(std::set<pid_t> pids) {
    auto alive = [&] {
        std::set<pid_t> live = Descendants();
        std::set<pid_t> left;
        for (pid_t p : pids)
            if (live.count(p))
                left.insert(p);
        return left;
    };
    for (pid_t p : pids) {
        if (getpgid(p) == p)
            kill(-p, SIGTERM);
        kill(p, SIGTERM);
    }
    auto deadline = Clock::now() + TerminateGrace;
    while (!alive().empty() && Clock::now() < deadline)
        Step();
    for (pid_t p : alive()) {
        if (getpgid(p) == p)
            kill(-p, SIGKILL);
        kill(p, SIGKILL);
    }
    deadline = Clock::now() + TerminateGrace;
    while (!alive().empty() && Clock::now() < deadline)
        Step();
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    remove(path);
    return 0;
}

bool WriteCookieFile(const std::string& path) {
    unsigned char cookie[16];
    if (getrandom(cookie, sizeof cookie, 0) != sizeof cookie)
        return false;
    // One Xauthority entry of family FamilyWild (0xffff) with empty address and display number,
    // which matches whatever display number Xvfb picks.
    std::string entry;
    auto field = [&](const std::string& bytes) {
        entry += static_cast<char>((bytes.size() >> 8) & 0xff);
        entry += static_cast<char>(bytes.size() & 0xff);
        entry += bytes;
    };
    entry += '\xff';
    entry += '\xff';
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(reinterpret_cast<char*>(cookie), sizeof cookie));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    close(fd);
    return ok;
}

bool HasActiveWindowSupport(Display* display) {
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == active;
    }
    if (data)
        XFree(data);
    return found;
}

void PrintLog(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        std::fwrite(buf, 1, n, stderr);
    std::fclose(f);
}

struct Options {
    int timeoutSeconds = DefaultTimeoutSeconds;
    std::vector<std::string> command;
};

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--timeout" && i + 1 < argc) {
            options.timeoutSeconds = std::atoi(argv[++i]);
            if (options.timeoutSeconds <= 0)
                return std::nullopt;
            continue;
        }
        if (a.rfind("--", 0) == 0)
            return std::nullopt;
        break;
    }
    for (; i < argc; ++i)
        options.command.emplace_back(argv[i]);
    if (options.command.empty())
        return std::nullopt;
    return options;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

class Session {
public:
    int Run(const Options& options);
    ~Session() { Cleanup(); }

private:
    bool StartDisplay();
    void Cleanup();
    std::vector<std::string> Environment() const;

    std::string root_;
    std::string auth_;
    std::string displayName_;
    pid_t xvfb_ = -1;
    pid_t windowManager_ = -1;
    pid_t command_ = -1;
    bool cleaned_ = false;
};

std::vector<std::string> Session::Environment() const {
    // Keep the caller's environment but replace everything that points at a desktop session.
    static const char* const dropped[] = {
        "DISPLAY",         "XAUTHORITY",       "WAYLAND_DISPLAY",          "HOME",
        "XDG_RUNTIME_DIR", "XDG_DATA_HOME",    "XDG_CONFIG_HOME",          "XDG_CACHE_HOME",
        "XDG_STATE_HOME",  "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
        "SESSION_MANAGER"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const char* d : dropped)
            drop = drop || name == d;
        if (!drop)
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + displayName_);
    env.push_back("XAUTHORITY=" + auth_);
    env.push_back("HOME=" + root_ + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + root_ + "/runtime");
    env.push_back("XDG_DATA_HOME=" + root_ + "/home/.local/share");
    env.push_back("XDG_CONFIG_HOME=" + root_ + "/home/.config");
    env.push_back("XDG_CACHE_HOME=" + root_ + "/home/.cache");
    env.push_back("XDG_STATE_HOME=" + root_ + "/home/.local/state");
    env.push_back("XDG_SESSION_TYPE=x11");
    // No session bus here; keep toolkits from looking for an accessibility bus on it.
    env.push_back("NO_AT_BRIDGE=1");
    return env;
}

bool Session::StartDisplay() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::string log = root_ + "/xvfb.log";
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1600x1000x24",
                   "-nolisten", "tcp", "-auth", auth_, "-noreset"},
                  Environment(), log, pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    auto deadline = Clock::now() + DisplayStartLimit;
    bool done = false;
    while (!done && Clock::now() < deadline && stopSignal == 0 && !Reaped(xvfb_)) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            char c;
            ssize_t n = read(pipeFds[0], &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                done = true;
            else
                number += c;
            continue;
        }
        Step();
    }
    close(pipeFds[0]);
    if (!done || number.empty()) {
        Say("Xvfb did not start");
        PrintLog(log);
        return false;
    }
    displayName_ = ":" + number;
    setenv("XAUTHORITY", auth_.c_str(), 1);

    Display* display = XOpenDisplay(displayName_.c_str());
    if (!display) {
        Say("cannot connect to " + displayName_);
        return false;
    }
    std::string wmLog = root_ + "/openbox.log";
    windowManager_ = Spawn({"openbox", "--sm-disable"}, Environment(), wmLog);
    // Programs started before the window manager announces _NET_ACTIVE_WINDOW miss EWMH
    // (LibreOffice then leaves out _NET_WM_PING), so the command starts only after that.
    bool ready = false;
    while (!ready && Clock::now() < deadline && stopSignal == 0 && !Reaped(windowManager_)) {
        ready = HasActiveWindowSupport(display);
        if (!ready)
            Step();
    }
    XCloseDisplay(display);
    if (!ready) {
        Say("openbox did not come up");
        PrintLog(wmLog);
    }
    return ready;
}

int Session::Run(const Options& options) {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/skrivo-e2e-XXXXXX";
    if (!mkdtemp(templ.data())) {
        Say("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        return ExitSetupFailed;
    }
    root_ = templ;
    for (const char* sub : {"/home", "/home/.local", "/home/.local/share", "/home/.local/state",
                            "/home/.config", "/home/.cache", "/runtime"})
        mkdir((root_ + sub).c_str(), 0700);
    auth_ = root_ + "/Xauthority";
    if (!WriteCookieFile(auth_)) {
        Say("cannot write the X cookie");
        return ExitSetupFailed;
    }
    if (!StartDisplay())
        return stopSignal ? 128 + stopSignal : ExitSetupFailed;

    command_ = Spawn(options.command, Environment(), "");
    auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (!Reaped(command_) && stopSignal == 0 && Clock::now() < deadline)
        Step(100ms);
    int code;
    if (Reaped(command_)) {
        code = ExitCodeOf(reapedStatus[command_]);
    } else if (stopSignal != 0) {
        Say("stopped by signal " + std::to_string(stopSignal));
        code = 128 + stopSignal;
    } else {
        Say("time-out after " + std::to_string(options.timeoutSeconds) + " s");
        code = ExitTimeout;
    }
    if (Reaped(xvfb_) && !Reaped(command_)) {
        Say("Xvfb ended early");
        PrintLog(root_ + "/xvfb.log");
    }
    return code;
}

void Session::Cleanup() {
    if (cleaned_)
        return;
    cleaned_ = true;
    // The command and whatever it left behind first, while the display still exists; then the
    // window manager; the X server last.
    std::set<pid_t> rest = Descendants();
    std::set<pid_t> desktop;
    for (pid_t p : {windowManager_, xvfb_})
        if (p > 0 && rest.erase(p))
            desktop.insert(p);
    if (command_ > 0 && !Reaped(command_))
        rest.insert(command_);
    Terminate(rest);
    if (windowManager_ > 0)
        Terminate({windowManager_});
    if (xvfb_ > 0)
        Terminate({xvfb_});
    std::set<pid_t> left = Descendants();
    if (!left.empty())
        Say(std::to_string(left.size()) + " process(es) would not end");
    if (!root_.empty())
        nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

int main(int argc, char** argv) {
    auto options = ParseArguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: with-display [--timeout SECONDS] COMMAND [ARGS...]\n");
        return 2;
    }
    sigset_t set = StopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    Session session;
    return session.Run(*options);
}
