#include "platform/Utf8.h"
#include "sim/SimDesktop.h"

#include <algorithm>
#include <cctype>

namespace skrivo::platform::sim {

namespace {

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
    const Key key = stroke.key;
    const bool character = key == Key::Character;
    if (stroke.ctrl && !stroke.alt && character) {
        const char32_t c = stroke.character;
        if (c == U'c' || c == U'C') {
            Desktop().Copy(*this, Cell(row_, column_));
        } else if (c == U'v' || c == U'V') {
            if (auto text = Desktop().Paste(*this)) {
                SetCell(row_, column_, std::move(*text));
                typing_ = false;
            }
        }
        return;
    }
    if (stroke.ctrl || stroke.alt) {
        if (key == Key::Home && stroke.ctrl)
            MoveTo(0, 0);
        return;
    }
    if (key == Key::Tab) {
        MoveTo(row_, column_ + (stroke.shift ? -1 : 1));
    } else if (key == Key::Down || key == Key::Enter) {
        MoveTo(row_ + 1, column_);
    } else if (key == Key::Up) {
        MoveTo(row_ - 1, column_);
    } else if (key == Key::Right) {
        MoveTo(row_, column_ + 1);
    } else if (key == Key::Left) {
        MoveTo(row_, column_ - 1);
    } else if (key == Key::Home) {
        MoveTo(row_, 0);
    } else if (key == Key::Delete) {
        SetCell(row_, column_, {});
    } else if (key == Key::Backspace) {
        std::string text = Cell(row_, column_);
        DropLastCharacter(text);
        SetCell(row_, column_, std::move(text));
        typing_ = true;
    } else if (character || key == Key::Space) {
        char32_t typed = character ? stroke.character : U' ';
        if (stroke.shift && typed < 0x80)
            typed = static_cast<char32_t>(std::toupper(static_cast<int>(typed)));
        std::string text = typing_ ? Cell(row_, column_) : std::string();
        AppendUtf8(text, typed);
        SetCell(row_, column_, std::move(text));
        typing_ = true;
    }
}

} // namespace skrivo::platform::sim
