// terminal_screen.h — just enough of a terminal to read back what the
// terminal display wrote: absolute cursor positioning, clear screen, and
// the cells written, with braille turned back into its dots.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TerminalScreen {
    std::map<std::pair<int, int>, char32_t> cells;  // (row, column), 1-based
    std::vector<int> rows_positioned;               // every CSI row;col H
    int clears = 0;                                 // CSI 2J
    int line_feeds = 0;                             // bare "\n": would scroll
    int max_row = 0;

    void feed(const std::string &bytes)
    {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto ch = static_cast<unsigned char>(bytes[i]);
            if (ch == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                if (end >= bytes.size()) return;
                const std::string params = bytes.substr(i + 2, end - i - 2);
                if (bytes[end] == 'H') {
                    int r = 1, c = 1;
                    if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
                    row = r;
                    col = c;
                    rows_positioned.push_back(r);
                } else if (bytes[end] == 'J' && params == "2") {
                    ++clears;
                    cells.clear();
                }
                i = end + 1;
                continue;
            }
            if (ch == 0x1b) {
                i += 2;
                continue;
            }
            if (ch < 0x20) {
                if (ch == '\n') ++line_feeds;
                ++i;
                continue;
            }
            char32_t cp = ch;
            int extra = 0;
            if (ch >= 0xF0) {
                cp = ch & 0x07;
                extra = 3;
            } else if (ch >= 0xE0) {
                cp = ch & 0x0F;
                extra = 2;
            } else if (ch >= 0xC0) {
                cp = ch & 0x1F;
                extra = 1;
            }
            for (int k = 1; k <= extra && i + k < bytes.size(); ++k) cp = cp << 6 | (bytes[i + k] & 0x3F);
            i += 1 + extra;
            cells[{row, col}] = cp;
            if (row > max_row) max_row = row;
            ++col;
        }
    }

    // The dots of the braille cells in rows [top, top+rows) and columns
    // [left, left+cols): 2 x 4 dots a cell, a blank or space all dark.
    std::vector<std::vector<bool>> dots(int top, int left, int rows, int cols) const
    {
        // Braille dot numbering: bit k of (cp - U+2800) is this dot.
        static const int dot_x[8] = {0, 0, 0, 1, 1, 1, 0, 1};
        static const int dot_y[8] = {0, 1, 2, 0, 1, 2, 3, 3};
        std::vector<std::vector<bool>> grid(static_cast<std::size_t>(rows * 4),
                                            std::vector<bool>(static_cast<std::size_t>(cols * 2)));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                auto it = cells.find({top + r, left + c});
                if (it == cells.end() || it->second < 0x2800 || it->second > 0x28FF) continue;
                const unsigned bits = it->second - 0x2800;
                for (int k = 0; k < 8; ++k)
                    if (bits >> k & 1)
                        grid[static_cast<std::size_t>(r * 4 + dot_y[k])][static_cast<std::size_t>(c * 2 + dot_x[k])] = true;
            }
        return grid;
    }

    // The extent of what has been written: first and last row and column.
    void extent(int *top, int *left, int *rows, int *cols) const
    {
        int r0 = 1 << 30, r1 = 0, c0 = 1 << 30, c1 = 0;
        for (const auto &[at, cp] : cells) {
            r0 = std::min(r0, at.first);
            r1 = std::max(r1, at.first);
            c0 = std::min(c0, at.second);
            c1 = std::max(c1, at.second);
        }
        *top = r0;
        *left = c0;
        *rows = r1 - r0 + 1;
        *cols = c1 - c0 + 1;
    }

private:
    int row = 1;
    int col = 1;
};
