#pragma once

// The options a terminal user expects of any program: --help and --version. They are answered
// before the display is looked for, so that they work over ssh or in a build log.

#include <optional>
#include <string>

namespace skrivo {

enum class InfoOption { None, Help, Version };

// The first --help (or -h) or --version among the arguments; the file name after --log is never
// taken for one.
InfoOption FindInfoOption(int argc, const char* const* argv);

// The value of the first --backend NAME (or --backend=NAME), taken out of the arguments; "" when
// --backend has no value; nullopt when it is not there.
std::optional<std::string> TakeBackendOption(int& argc, char** argv);

} // namespace skrivo
