#include "ui/QuickHelp.h"

#include <array>
#include <utility>
#include <vector>

namespace skrivo {

namespace {

constexpr std::string_view Crlf = "\r\n";

struct HelpEntry {
    std::string_view key;
    std::string_view title;
    std::string_view body;
    // Most entries end with an empty line; the viewer's and the help box's own do not.
    bool closingBreaks;
};

constexpr std::array<HelpEntry, 12> HelpEntries = {{
    {"pst", "Paste Button", "Activates the paste window to paste captured data into table.", true},
    {"fb", "Field Display Controls",
     "Use to select captured records either to check contents or to re-start capture, "
     "overwriting from and including the displayed record.",
     true},
    {"st", "Start Button",
     "Activate the copy window ready to start data capture adding captured records to any which "
     "have already been captured.",
     true},
    {"st2", "Overwrite Button",
     "Activate the copy window ready to start data capture overwriting previously captured "
     "records starting from the one currently displayed.",
     true},
    {"cl", "Clear Button", "Deletes all captured records.", true},
    {"fl", "File Name", "Displays the name of the curently loaded task file.", true},
    {"n", "Fields",
     "After capture, you can check the data by moving the mouse over these. The data for each "
     "field is shown in the viewer below.",
     true},
    {"ts", "Setup Button",
     "Activates the task editor from which you can create, save and load tasks.", true},
    {"v", "Data Viewer",
     "Shows the data in the field the mouse is over\r\n\r\nIf the data length is greater than 300 "
     "characters, the first and last 150 characters are shown.",
     false},
    {"h", "Quick Help", "Shows help for the item the mouse is over.", false},
    {"ex", "Export Records",
     "Writes all records to a CSV file, with the field names in its first row.", true},
    {"im", "Import Records",
     "Replaces the records by the rows of a CSV file, one record per row, the columns in field "
     "order. The records replaced are kept, as Clear keeps them.",
     true},
}};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The text cut into characters: each a whole UTF-8 sequence, or one byte that starts none.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> characters;
    characters.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        if (i + length > text.size()) {
            length = 1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) {
                length = 1;
                break;
            }
        }
        characters.emplace_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

} // namespace

std::optional<std::string> QuickHelpText(std::string_view key) {
    for (const HelpEntry& entry : HelpEntries) {
        if (entry.key == key) {
            std::string text;
            text.append(entry.title).append(Crlf).append(Crlf).append(entry.body);
            if (entry.closingBreaks) {
                text.append(Crlf).append(Crlf);
            }
            return text;
        }
    }
    return std::nullopt;
}

std::string CondenseLongText(std::string_view text) {
    const std::vector<std::string> all = Characters(text);
    if (all.size() <= 2 * ViewerKeptEnd) {
        return std::string(text);
    }
    std::vector<std::string> t(all.begin(), all.begin() + ViewerKeptEnd);
    for (int dot = 0; dot < 4; ++dot) {
        t.emplace_back(".");
    }
    t.insert(t.end(), all.end() - ViewerKeptEnd, all.end());

    // Positions are 1-based and the bound is fixed before the scan. Removing a line feed moves
    // the rest left while the position still advances, so the character that moves into its
    // place is passed over; line feeds removed early in the text pull the break point forward.
    const std::size_t bound = t.size();
    std::size_t removedEarly = 0;
    for (std::size_t p = 1; p <= bound; ++p) {
        if (p > t.size()) {
            continue;
        }
        std::string& c = t[p - 1];
        if (c == "\r") {
            c = " ";
        } else if (c == "\n") {
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(p - 1));
            if (p < ViewerKeptEnd) {
                ++removedEarly;
            }
        }
    }
    const std::size_t breakAt = ViewerKeptEnd + 3 - removedEarly;
    for (std::size_t k = 0; k < 2; ++k) {
        if (breakAt - 1 + k < t.size()) {
            t[breakAt - 1 + k] = "\r";
        }
    }

    std::string result;
    result.reserve(text.size());
    for (const std::string& c : t) {
        result += c;
    }
    return result;
}

std::string ViewerText(std::string_view stored) {
    if (stored.empty()) {
        return "Empty";
    }
    return CondenseLongText(stored);
}

std::string LabelLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += text[i];
        }
    }
    return lines;
}

} // namespace skrivo
