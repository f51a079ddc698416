#pragma once

// A seam for tests: lets a test stand in for the system's open() inside OpenDataFile, so that
// failures the test machine cannot provoke for real (access refused while running as root) can
// be checked. Not used by the program.

#include <functional>

namespace skrivo::testing {

// Called like open(2); returns a descriptor, or -1 with errno set.
using OpenFunction = std::function<int(const char* path, int flags, unsigned mode)>;

// Replaces the open call; an empty function restores the system's.
void SetOpenFunctionForTesting(OpenFunction open);

} // namespace skrivo::testing
