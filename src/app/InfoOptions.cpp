#include "app/InfoOptions.h"

#include <string_view>

namespace skrivo {

InfoOption FindInfoOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--log" || argument == "--backend") {
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            return InfoOption::Help;
        } else if (argument == "--version") {
            return InfoOption::Version;
        }
    }
    return InfoOption::None;
}

std::optional<std::string> TakeBackendOption(int& argc, char** argv) {
    constexpr std::string_view option = "--backend";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        int taken = 0;
        std::string value;
        if (argument == option) {
            taken = i + 1 < argc ? 2 : 1;
            value = taken == 2 ? argv[i + 1] : "";
        } else if (argument.starts_with("--backend=")) {
            taken = 1;
            value = std::string(argument.substr(option.size() + 1));
        } else {
            continue;
        }
        for (int j = i; j + taken <= argc; ++j) {
            argv[j] = argv[j + taken];
        }
        argc -= taken;
        return value;
    }
    return std::nullopt;
}

} // namespace skrivo
