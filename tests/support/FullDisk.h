#pragma once

// Disks that fill up, through the write seam of the data files: a test sees the program meet
// ENOSPC where it would on a real full disk, without needing one.

#include "store/DataFileTesting.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace skrivo::testing {

// Writes to the data file at `path` succeed up to `room` bytes from its start; a write that
// reaches past that is cut there, as the kernel cuts it when the disk fills, and the next one
// fails with ENOSPC. Every other file is written as usual.
inline void FillDiskAt(std::string path, std::int64_t room) {
    SetWriteFunctionForTesting([path = std::move(path), room](const std::string& written, int fd,
                                                              const void* bytes, std::size_t count,
                                                              std::int64_t offset) -> long {
        if (written != path) {
            return ::pwrite(fd, bytes, count, offset);
        }
        if (offset >= room) {
            errno = ENOSPC;
            return -1;
        }
        const auto allowed = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), room - offset));
        return ::pwrite(fd, bytes, allowed, offset);
    });
}

// Every write to a data file whose path ends in `suffix` fails with ENOSPC.
inline void FailWritesEndingIn(std::string suffix) {
    SetWriteFunctionForTesting([suffix = std::move(suffix)](const std::string& written, int fd,
                                                            const void* bytes, std::size_t count,
                                                            std::int64_t offset) -> long {
        if (written.ends_with(suffix)) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwrite(fd, bytes, count, offset);
    });
}

inline void RestoreWrites() {
    SetWriteFunctionForTesting({});
}

} // namespace skrivo::testing
