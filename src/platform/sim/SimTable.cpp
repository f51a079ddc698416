#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <cctype>

namespace skrivo::platform::sim {

namespace {

// A stroke is a typed character when its key is one character rather than a key name.
bool IsCharacter(const std::string& key) {
    return key.size() == 1 || (!key.empty() && static_cast<unsigned char>(key[0]) >= 0x80);
}

void DropLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80)
            return;
    }
}

} // namespace

SimWindow::SimWindow(SimDesktop& desktop, WindowId id, std::string title)
    : desktop_(desktop), id_(id), title_(std::move(title)) {}

SimTable::SimTable(SimDesktop& desktop, WindowId id, std::string title, Cells cells)
    : SimWindow(desktop, id, std::move(title)), cells_(std::move(cells)) {}

std::string SimTable::Cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= static_cast<int>(cells_.size()))
        return {};
    const auto& line = cells_[static_cast<size_t>(row)];
    return column < static_cast<int>(line.size()) ? line[static_cast<size_t>(column)]
                                                  : std::string();
}

void SimTable::SetCell(int row, int column, std::string text) {
    if (row < 0 || column < 0)
        return;
    if (row >= static_cast<int>(cells_.size()))
        cells_.resize(static_cast<size_t>(row) + 1);
    auto& line = cells_[static_cast<size_t>(row)];
    if (column >= static_cast<int>(line.size()))
        line.resize(static_cast<size_t>(column) + 1);
    line[static_cast<size_t>(column)] = std::move(text);
}

void SimTable::SetCursor(int row, int column) {
    MoveTo(row, column);
}

void SimTable::MoveTo(int row, int column) {
    row_ = std::max(row, 0);
    column_ = std::max(column, 0);
    typing_ = false;
}

void SimTable::OnKey(const KeyStroke& stroke) {
    const std::string& key = stroke.key;
    if (stroke.ctrl && !stroke.alt && IsCharacter(key)) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        if (c == 'c') {
            Desktop().Copy(*this, Cell(row_, column_));
        } else if (c == 'v') {
            if (auto text = Desktop().Paste(*this)) {
                SetCell(row_, column_, std::move(*text));
                typing_ = false;
            }
        }
        return;
    }
    if (stroke.ctrl || stroke.alt) {
        if (key == "HOME" && stroke.ctrl)
            MoveTo(0, 0);
        return;
    }
    if (key == "TAB") {
        MoveTo(row_, column_ + (stroke.shift ? -1 : 1));
    } else if (key == "DOWN" || key == "ENTER") {
        MoveTo(row_ + 1, column_);
    } else if (key == "UP") {
        MoveTo(row_ - 1, column_);
    } else if (key == "RIGHT") {
        MoveTo(row_, column_ + 1);
    } else if (key == "LEFT") {
        MoveTo(row_, column_ - 1);
    } else if (key == "HOME") {
        MoveTo(row_, 0);
    } else if (key == "DELETE") {
        SetCell(row_, column_, {});
    } else if (key == "BACKSPACE") {
        std::string text = Cell(row_, column_);
        DropLastCharacter(text);
        SetCell(row_, column_, std::move(text));
        typing_ = true;
    } else if (IsCharacter(key) || key == "SPACE") {
        std::string typed = key == "SPACE" ? std::string(" ") : key;
        if (stroke.shift && typed.size() == 1)
            typed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
        SetCell(row_, column_, (typing_ ? Cell(row_, column_) : std::string()) + typed);
        typing_ = true;
    }
}

} // namespace skrivo::platform::sim
