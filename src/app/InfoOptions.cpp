#include "app/InfoOptions.h"

#include <string_view>

namespace skrivo {

InfoOption FindInfoOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--log") {
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            return InfoOption::Help;
        } else if (argument == "--version") {
            return InfoOption::Version;
        }
    }
    return InfoOption::None;
}

} // namespace skrivo
