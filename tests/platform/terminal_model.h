// terminal_model.h — a terminal's screen as a line's echo leaves it: a grid
// of cells written at the cursor with the terminal's own wrap at the last
// column (the cursor waits there until the next character, which goes onto
// the next row; a character too wide for what is left of a row goes there
// too), scrolling at the bottom, marks of no width joining the cell before
// them (dropped at a row's start), and the cursor moves and erases that the
// echo sends: CR, LF, CSI n A B C D, CSI K, CSI J, CSI row;column H. Any
// other byte or sequence sets understood false.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_editor.h"
#include "platform/utf8.h"

namespace test_terminal {

class TerminalModel {
public:
    TerminalModel(int columns, int rows, console::CharacterWidth width)
        : columns_(columns), rows_(rows), width_(width),
          cells_(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(columns), " "))
    {
    }

    void feed(std::string_view bytes)
    {
        for (std::size_t i = 0; i < bytes.size() && understood;) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                i = control_sequence(bytes, i);
            } else if (byte == '\r') {
                column = 0;
                ++i;
            } else if (byte == '\n') {
                ++line_feeds;
                column = std::min(column, columns_ - 1);
                down();
                ++i;
            } else if (byte < 0x20 || byte == 0x7F) {
                understood = false;  // a control byte reached the terminal
            } else {
                const host::Utf8Character character = host::read_utf8(bytes.substr(i));
                const std::size_t length = std::max<std::size_t>(character.length, 1);
                put(std::string(bytes.substr(i, length)), character.length ? character.code : 0xFFFD);
                i += length;
            }
        }
    }

    // Row r as text: each character once (a wide one's second cell is not
    // there), a blank cell a space, the blanks at its end left out.
    std::string text(int r) const
    {
        std::string all;
        for (const std::string &cell : cells_[static_cast<std::size_t>(r)]) all += cell;
        return all.substr(0, all.find_last_not_of(' ') + 1);
    }
    // The cell the cursor shows at: past the last column it shows on it.
    int shown_column() const { return std::min(column, columns_ - 1); }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    int row = 0;
    int column = 0;      // columns_: past the last column, waiting to wrap
    int scrolled = 0;    // rows gone off the top
    int line_feeds = 0;
    bool understood = true;

private:
    std::string &cell(int r, int c) { return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }

    void down()
    {
        if (row + 1 < rows_) {
            ++row;
            return;
        }
        cells_.erase(cells_.begin());
        cells_.emplace_back(static_cast<std::size_t>(columns_), " ");
        ++scrolled;
    }

    void put(std::string character, char32_t code)
    {
        int width = width_ ? width_(code) : 1;
        if (width < 0) width = 1;
        if (width == 0) {
            // A mark joins the character before it.
            if (column == 0) return;
            int c = column - 1;
            while (c > 0 && cell(row, c).empty()) --c;
            cell(row, c) += character;
            return;
        }
        if (column + width > columns_) {
            column = 0;
            down();
        }
        cell(row, column) = std::move(character);
        for (int k = 1; k < width && column + k < columns_; ++k) cell(row, column + k).clear();
        column += width;
    }

    void erase_row_from(int r, int c)
    {
        for (; c < columns_; ++c) cell(r, c) = " ";
    }

    std::size_t control_sequence(std::string_view bytes, std::size_t at)
    {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            understood = false;
            return at;
        }
        std::size_t end = at + 2;
        std::vector<int> numbers{0};
        bool any = false;
        for (; end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'); ++end) {
            if (bytes[end] == ';') {
                numbers.push_back(0);
            } else {
                numbers.back() = numbers.back() * 10 + (bytes[end] - '0');
                any = true;
            }
        }
        if (end >= bytes.size()) {
            understood = false;
            return end;
        }
        const int count = any && numbers[0] > 0 ? numbers[0] : 1;
        // A move starts from the last column when the cursor waits past it.
        const int from = std::min(column, columns_ - 1);
        switch (bytes[end]) {
        case 'A': row = std::max(0, row - count), column = from; break;
        case 'B': row = std::min(rows_ - 1, row + count), column = from; break;
        case 'C': column = std::min(columns_ - 1, from + count); break;
        case 'D': column = std::max(0, from - count); break;
        case 'K': erase_row_from(row, from); break;
        case 'J':
            erase_row_from(row, from);
            for (int r = row + 1; r < rows_; ++r) erase_row_from(r, 0);
            break;
        case 'H':
            row = std::clamp((numbers[0] > 0 ? numbers[0] : 1) - 1, 0, rows_ - 1);
            column = std::clamp((numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1) - 1, 0, columns_ - 1);
            break;
        default: understood = false; break;
        }
        return end + 1;
    }

    int columns_;
    int rows_;
    console::CharacterWidth width_;
    std::vector<std::vector<std::string>> cells_;
};

}  // namespace test_terminal
