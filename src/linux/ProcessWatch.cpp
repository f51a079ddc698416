#include "linux/ProcessWatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace skrivo::platform {

namespace {

// A process's id from a /proc entry's name; 0 when the name is not a number.
int PidOf(const char* name) {
    int pid = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || pid > 100000000) {
            return 0;
        }
        pid = pid * 10 + (*c - '0');
    }
    return pid;
}

// A small file of /proc, whole; empty when it cannot be read.
std::string ReadSmall(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0 || text.size() > 16384) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

std::string PipeName(std::uint64_t inode) {
    return "pipe:[" + std::to_string(inode) + "]";
}

// Whether the descriptor `fd` of `pid` is open for reading only (the read end of a pipe).
bool OpenForReading(int pid, int fd) {
    const std::string info =
        ReadSmall("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    const std::size_t at = info.find("flags:");
    if (at == std::string::npos) {
        return false;
    }
    const long flags = std::strtol(info.c_str() + at + 6, nullptr, 8);
    return (flags & O_ACCMODE) == O_RDONLY;
}

// A descriptor of `pid` that links to `name`, open for reading when `forReading`; -1 when none.
int DescriptorOf(int pid, const std::string& name, bool forReading) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int found = -1;
    char link[64];
    while (dirent* entry = readdir(dir)) {
        const ssize_t n = readlinkat(dirfd(dir), entry->d_name, link, sizeof link);
        if (n != static_cast<ssize_t>(name.size()) || name.compare(0, name.size(), link, n) != 0) {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (!forReading || OpenForReading(pid, fd)) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::uint64_t PipeInode(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_ino);
}

std::optional<PipeHolder> FindPipeReader(std::uint64_t inode, const std::vector<int>& likely,
                                         std::chrono::steady_clock::time_point deadline) {
    if (inode == 0) {
        return std::nullopt;
    }
    const std::string name = PipeName(inode);
    const int self = getpid();
    for (int pid : likely) {
        if (pid > 0 && pid != self) {
            if (const int fd = DescriptorOf(pid, name, true); fd >= 0) {
                return PipeHolder{pid, fd};
            }
        }
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return std::nullopt;
    }
    std::optional<PipeHolder> found;
    while (dirent* entry = readdir(proc)) {
        const int pid = PidOf(entry->d_name);
        if (pid == 0 || pid == self ||
            std::find(likely.begin(), likely.end(), pid) != likely.end()) {
            continue;
        }
        if (const int fd = DescriptorOf(pid, name, true); fd >= 0) {
            found = PipeHolder{pid, fd};
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    closedir(proc);
    return found;
}

bool HoldsPipe(const PipeHolder& holder, std::uint64_t inode) {
    const std::string name = PipeName(inode);
    char link[64];
    const std::string path =
        "/proc/" + std::to_string(holder.pid) + "/fd/" + std::to_string(holder.fd);
    const ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n == static_cast<ssize_t>(name.size()) && name.compare(0, name.size(), link, n) == 0) {
        return true;
    }
    // Gone from where it was found: it may have been moved to another descriptor.
    return DescriptorOf(holder.pid, name, false) >= 0;
}

std::string ProcessName(int pid) {
    std::string name = ReadSmall("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

ProcessActivity LookAtProcess(int pid) {
    ProcessActivity look;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return look;
    }
    while (dirent* entry = readdir(dir)) {
        if (PidOf(entry->d_name) == 0) {
            continue;
        }
        const std::string thread = tasks + "/" + entry->d_name;
        const std::string stat = ReadSmall(thread + "/stat");
        // The command's name, in parentheses, may hold anything: the fields follow the last ')'.
        const std::size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) {
            continue;
        }
        look.seen = true;
        const char state = stat[nameEnd + 2];
        look.runnable = look.runnable || state == 'R' || state == 'D';
        // Time on a processor in nanoseconds and times scheduled; where the kernel keeps no such
        // count, the user and system time in clock ticks (fields 14 and 15).
        const std::string schedstat = ReadSmall(thread + "/schedstat");
        if (!schedstat.empty()) {
            char* end = nullptr;
            const unsigned long long runtime = std::strtoull(schedstat.c_str(), &end, 10);
            std::strtoull(end, &end, 10);
            const unsigned long long slices = std::strtoull(end, &end, 10);
            look.activity += runtime + slices;
        } else {
            const char* field = stat.c_str() + nameEnd + 2;
            for (int skip = 0; skip < 11 && field != nullptr; ++skip) {
                field = std::strchr(field, ' ');
                field = field != nullptr ? field + 1 : nullptr;
            }
            if (field != nullptr) {
                char* end = nullptr;
                look.activity += std::strtoull(field, &end, 10);
                look.activity += std::strtoull(end, nullptr, 10);
            }
        }
    }
    closedir(dir);
    return look;
}

} // namespace skrivo::platform
