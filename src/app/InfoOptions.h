#pragma once

// The options a terminal user expects of any program: --help and --version. They are answered
// before the display is looked for, so that they work over ssh or in a build log.

namespace skrivo {

enum class InfoOption { None, Help, Version };

// The first --help (or -h) or --version among the arguments; the file name after --log is never
// taken for one.
InfoOption FindInfoOption(int argc, const char* const* argv);

} // namespace skrivo
