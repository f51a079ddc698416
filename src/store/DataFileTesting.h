#pragma once

// Seams for tests: let a test stand in for the system's open() inside OpenDataFile and for the
// writes of an open data file, so that failures the test machine cannot provoke for real (access
// refused while running as root, a full disk) can be checked. Not used by the program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace skrivo::testing {

// Called like open(2); returns a descriptor, or -1 with errno set.
using OpenFunction = std::function<int(const char* path, int flags, unsigned mode)>;

// Replaces the open call; an empty function restores the system's.
void SetOpenFunctionForTesting(OpenFunction open);

// Called like pwrite(2) on the data file at `path`; returns the bytes written, or -1 with errno
// set.
using WriteFunction = std::function<long(const std::string& path, int fd, const void* bytes,
                                         std::size_t count, std::int64_t offset)>;

// Replaces the write call; an empty function restores the system's.
void SetWriteFunctionForTesting(WriteFunction write);

} // namespace skrivo::testing
