#include "tasks/TaskText.h"

namespace skrivo {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r') {
            lines.emplace_back();
        } else if (c != '\n') {
            lines.back() += c;
        }
    }
    return lines;
}

void DropTrailingEmptyLines(std::vector<std::string>& lines) {
    while (lines.size() > 1 && lines.back().empty()) {
        lines.pop_back();
    }
}

std::string ScrambleText(std::string_view text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        out[i] = static_cast<char>(b == 0 ? 0 : 256 - b);
    }
    return out;
}

std::string FileTitle(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FieldLengthLine(std::string_view fieldLengthText) {
    std::string line;
    for (const char c : fieldLengthText.substr(0, fieldLengthText.find('\r'))) {
        if (c != '\n') {
            line += c;
        }
    }
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

} // namespace skrivo
