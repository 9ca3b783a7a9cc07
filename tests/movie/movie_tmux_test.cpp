// The name's line on a real terminal, tmux, its screen read back: wide
// characters and marks, a line longer than its row or than the screen, a
// resize, and Ctrl-Z then fg while the name is typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tmux_screen.h"

namespace fs = std::filesystem;

namespace {

using test_tmux::TmuxScreen;

// The maker in a tmux pane of its own, in the pane's scratch folder, its
// display none, answered up to its name's prompt.
class NameOnTmux : public ::testing::Test {
protected:
    void start(int columns, int rows)
    {
        screen = std::make_unique<TmuxScreen>(columns, rows, std::vector<std::string>{MOVIE_BINARY},
                                              std::vector<std::string>{"WAVEMOVIE_DISPLAY=none"});
        ASSERT_TRUE(screen->started()) << "tmux (Debian: tmux) starts";
        ASSERT_TRUE(screen->shows("abort this program.")) << screen->everything();
        screen->type("y");
        ASSERT_TRUE(screen->shows("about 300 kilobytes.")) << screen->everything();
        // The line starts at the cursor, on the row after the prompt.
        ASSERT_TRUE(screen->until([&] {
            const std::pair<int, int> cursor = screen->cursor();
            return cursor.first == 0 && cursor.second > 0 && screen->rows().at(cursor.second - 1).ends_with(".");
        })) << screen->everything();
        line_row = screen->cursor().second;
    }

    // Until the rows from line_row on show `line_rows` (and nothing after
    // them) and the cursor is at `column`, `row` (a row of the line's).
    bool shows_line(const std::vector<std::string> &line_rows, int column, int row)
    {
        return screen->until([&] {
            const std::vector<std::string> rows = screen->rows();
            for (std::size_t r = 0; line_row + r < rows.size(); ++r)
                if (rows[line_row + r] != (r < line_rows.size() ? line_rows[r] : "")) return false;
            return screen->cursor() == std::pair<int, int>{column, line_row + row};
        });
    }
    // Until a row starts with `text`; line_row is then the last such row.
    bool line_starts_with(const std::string &text)
    {
        return screen->until([&] {
            const std::vector<std::string> rows = screen->rows();
            for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
                if (rows[static_cast<std::size_t>(r)].starts_with(text)) {
                    line_row = r;
                    return true;
                }
            }
            return false;
        });
    }
    // How many of the screen's rows hold `text`.
    int rows_with(const std::string &text)
    {
        const std::vector<std::string> rows = screen->rows();
        return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const std::string &row) {
            return row.find(text) != std::string::npos;
        }));
    }
    // Enter, and any key for the movie: the movie by that name, whole.
    void made(const std::string &name)
    {
        screen->keys({"Enter"});
        ASSERT_TRUE(screen->shows("start making the movie.")) << screen->everything();
        screen->type(" ");
        ASSERT_TRUE(screen->until([&] { return fs::exists(screen->scratch() / name) &&
                                               fs::file_size(screen->scratch() / name) == 280000u; }))
            << screen->everything();
    }

    std::unique_ptr<TmuxScreen> screen;
    int line_row = 0;
};

// Columns follow the characters' widths; Left, Right, Backspace and Delete
// take a character with its marks as one.
TEST_F(NameOnTmux, WideCharactersAndMarksAreShownAsTheyAreAndTakenWhole)
{
    ASSERT_NO_FATAL_FAILURE(start(40, 12));
    const std::string e_acute = "e\xcc\x81";  // e and a combining acute accent
    screen->type("日本語");
    screen->keys({"Left", "Left"});
    screen->type("x");
    EXPECT_TRUE(shows_line({"日x本語"}, 3, 0)) << screen->everything();
    screen->keys({"End"});
    screen->type(e_acute);
    EXPECT_TRUE(shows_line({"日x本語" + e_acute}, 8, 0)) << screen->everything();
    screen->keys({"Left", "BSpace"});
    EXPECT_TRUE(shows_line({"日x本" + e_acute}, 5, 0)) << screen->everything();
    screen->keys({"Left", "DC"});
    EXPECT_TRUE(shows_line({"日x" + e_acute}, 3, 0)) << screen->everything();
    made("日x" + e_acute);
}

// At 40 columns, 30 a and 30 b, Home, Z: the line goes on on the next row
// by the terminal's own wrap, and is drawn so, once.
TEST_F(NameOnTmux, ALineLongerThanTheRowWrapsAndIsShownOnce)
{
    ASSERT_NO_FATAL_FAILURE(start(40, 12));
    const std::string a30(30, 'a'), b30(30, 'b');
    screen->type(a30 + b30);
    screen->keys({"Home"});
    screen->type("Z");
    // The rows may have scrolled: the line's first row is the one of Z.
    ASSERT_TRUE(line_starts_with("Z")) << screen->everything();
    EXPECT_TRUE(shows_line({"Z" + a30 + b30.substr(0, 9), b30.substr(9)}, 1, 0)) << screen->everything();
    EXPECT_EQ(rows_with("aaa"), 1) << "the line once: " << screen->everything();
    made("Z" + a30 + b30);
}

// A name longer than the screen shows the part of it around the cursor.
TEST_F(NameOnTmux, ANameLongerThanTheScreenShowsThePartAroundTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(start(30, 8));
    std::string name;
    for (int i = 1; i <= 40; ++i) {
        const std::string number = std::to_string(i);
        name += 'a';
        name.append(8 - number.size(), '0');
        name += number;
        name += 'z';
    }
    screen->paste(name);
    // The end in view, the cursor after it.
    ASSERT_TRUE(screen->until([&] {
        const std::vector<std::string> rows = screen->rows();
        return !rows.empty() && rows.back().ends_with("a00000040z") && screen->cursor().second == 7 &&
               screen->cursor().first == static_cast<int>(rows.back().size());
    })) << screen->everything();
    const auto shown_is_part = [&] {
        std::string shown;
        for (const std::string &row : screen->rows()) shown += row;
        return name.find(shown) != std::string::npos && shown.size() == 8 * 30 - (30 - screen->rows().back().size());
    };
    EXPECT_TRUE(shown_is_part()) << screen->everything();
    screen->keys({"Home"});
    ASSERT_TRUE(screen->until([&] { return screen->rows().at(0).starts_with("a00000001z") && screen->cursor() == std::pair{0, 0}; }))
        << screen->everything();
    EXPECT_TRUE(shown_is_part()) << screen->everything();
    screen->keys({"C-c"});
}

// After a resize the line is drawn at the new width, and edited on there.
TEST_F(NameOnTmux, AfterAResizeTheLineIsDrawnAtTheNewWidth)
{
    ASSERT_NO_FATAL_FAILURE(start(40, 12));
    const std::string a30(30, 'a'), b30(30, 'b');
    screen->type(a30 + b30);
    screen->keys({"Left", "Left", "Left"});
    ASSERT_TRUE(line_starts_with(a30)) << screen->everything();
    ASSERT_TRUE(shows_line({a30 + b30.substr(0, 10), b30.substr(10)}, 17, 1)) << screen->everything();
    ASSERT_TRUE(screen->resize(25, 12));
    ASSERT_TRUE(screen->until([&] { return screen->cursor().first == 7; })) << screen->everything();
    line_row = screen->cursor().second - 2;
    // Across the rows of the new width.
    screen->keys({"Home"});
    screen->type("X");
    EXPECT_TRUE(shows_line({"X" + a30.substr(0, 24), a30.substr(24) + b30.substr(0, 19), b30.substr(19)}, 1, 0))
        << screen->everything();
    ASSERT_TRUE(screen->resize(70, 12));
    ASSERT_TRUE(screen->until([&] { return screen->cursor().first == 1; })) << screen->everything();
    line_row = screen->cursor().second;
    screen->keys({"End", "BSpace"});
    EXPECT_TRUE(shows_line({"X" + a30 + b30.substr(1)}, 60, 0)) << screen->everything();
    EXPECT_EQ(rows_with("aaa"), 1) << screen->everything();
    made("X" + a30 + b30.substr(1));
}

// Ctrl-Z, then fg: the line as typed is drawn again on its row, the cursor
// where it was, before any key; the dialogue's texts are not written again.
TEST_F(NameOnTmux, AfterCtrlZAndFgTheLineIsDrawnAgain)
{
    screen = std::make_unique<TmuxScreen>(50, 16, std::vector<std::string>{"bash", "--norc", "--noprofile", "-i"},
                                          std::vector<std::string>{"PS1=ready$ ", "WAVEMOVIE_DISPLAY=none"});
    ASSERT_TRUE(screen->started()) << "tmux (Debian: tmux) starts";
    ASSERT_TRUE(screen->shows("ready$")) << screen->everything();
    screen->type(MOVIE_BINARY);
    screen->keys({"Enter"});
    ASSERT_TRUE(screen->shows("abort this program.")) << screen->everything();
    screen->type("y");
    ASSERT_TRUE(screen->shows("kilobytes.")) << screen->everything();
    screen->type("wave日本.mov");
    screen->keys({"Left", "Left", "Left"});
    ASSERT_TRUE(screen->until([&] { return screen->cursor().first == 9; })) << screen->everything();
    screen->keys({"C-z"});
    ASSERT_TRUE(screen->shows("Stopped")) << screen->everything();
    ASSERT_TRUE(screen->until([&] { return screen->rows().at(screen->cursor().second) == "ready$"; }))
        << screen->everything();
    screen->type("fg");
    screen->keys({"Enter"});
    ASSERT_TRUE(screen->until([&] {
        const std::pair<int, int> cursor = screen->cursor();
        return screen->rows().at(cursor.second) == "wave日本.mov" && cursor.first == 9;
    })) << "the line, before any key: " << screen->everything();
    const std::string all = screen->everything();
    EXPECT_EQ(all.find("Name the file"), all.rfind("Name the file")) << all;
    screen->type("X");
    line_row = screen->cursor().second;
    EXPECT_TRUE(shows_line({"wave日本.Xmov"}, 10, 0)) << screen->everything();
    made("wave日本.Xmov");
}

}  // namespace
