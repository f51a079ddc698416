#pragma once

// What the kernel's process table (/proc) says of other processes: which process reads from a
// pipe we write to, whether it still holds the pipe, and whether it is doing anything. Works for
// the processes of the same user in the same process namespace; elsewhere nothing is found.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skrivo::platform {

// The pipe's number in the kernel (its inode); 0 when `fd` is no pipe.
std::uint64_t PipeInode(int fd);

// One process's open file that is an end of a pipe.
struct PipeHolder {
    int pid = 0;
    int fd = -1;
};

// A process other than this one holding the pipe `inode` open for reading: the processes in
// `likely` are looked at first, then all others, until `deadline`. nullopt when none is found
// by then (another process namespace, no access to /proc, the reader closed it already).
std::optional<PipeHolder> FindPipeReader(std::uint64_t inode, const std::vector<int>& likely,
                                         std::chrono::steady_clock::time_point deadline);

// Whether `holder.pid` still has the pipe `inode` open, at `holder.fd` or any other descriptor.
bool HoldsPipe(const PipeHolder& holder, std::uint64_t inode);

// The process's short name (as `ps` shows it); empty when it cannot be read.
std::string ProcessName(int pid);

// One look at a process: whether it exists, whether any of its threads is running or waiting
// for a processor (or in an uninterruptible wait), and a count that grows whenever one of its
// threads runs (time on a processor and times scheduled, summed over its threads).
struct ProcessActivity {
    bool seen = false;
    bool runnable = false;
    std::uint64_t activity = 0;
};
ProcessActivity LookAtProcess(int pid);

} // namespace skrivo::platform
