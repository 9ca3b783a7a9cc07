// The line editor: what keys and pastes make of a line, and its echo
// replayed on a model of a terminal's row, which must show that line with
// the cursor in its place after every step.
#include "platform/console.h"
#include "platform/line_editor.h"
#include "terminal_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using console::LineEditor;

// A key, or a paste when `pasted` is set.
struct Step {
    int key = 0;
    std::string pasted{};
    // This flag alone makes a step a paste, so an empty string can be pasted too; key is not read
    // then.
    bool is_paste = false;
};
using Steps = std::vector<Step>;

Steps typed(const std::string &text)
{
    Steps steps;
    // The cast keeps bytes above 0x7F positive where char is signed: 0xC3 goes in as 195, not -61.
    for (const char c : text) steps.push_back({static_cast<unsigned char>(c)});
    return steps;
}
Steps keys(std::initializer_list<int> codes)
{
    Steps steps;
    for (const int code : codes) steps.push_back({code});
    return steps;
}
Steps paste(const std::string &text) { return {{0, text, true}}; }
Steps operator+(Steps a, const Steps &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int enter = '\r';
// The byte many terminals send for the Backspace key. The control codes below are their letters
// less 0x40, as U, 0x55, gives 0x15.
constexpr int backspace = 0x7F;
constexpr int ctrl_h = 0x08;
constexpr int ctrl_u = 0x15;
constexpr int ctrl_d = 0x04;
// An extended key as the console hands it out: key_extended, then its code.
Steps extended(int code) { return keys({console::key_extended, code}); }
// Two steps, not one, so the row is also compared between the prefix and its code, when nothing
// may have moved yet.
const Steps left = extended(console::key_left);

// The columns of a character on the terminals of these tests, as a UTF-8
// terminal's C library would say: marks none, CJK and emoji two, U+0378
// (unassigned) none known.
int test_width(char32_t code)
{
    if (code >= 0x300 && code <= 0x36F) return 0;
    if (code == 0x378) return -1;
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0x1F300 && code <= 0x1FAFF);
    return wide ? 2 : 1;
}

// Where a line is typed: the page's text screen (no size, no widths), a
// terminal as wide as usual, and a narrow one with a prompt before the line.
struct Where {
    const char *name;
    bool widths;
    bool size_known;
    int columns, rows;
    std::string prompt;
};
const Where page{"page", false, false, 200, 3, ""};
const Where wide_terminal{"terminal", true, true, 80, 24, ""};
const Where narrow_terminal{"narrow", true, true, 7, 6, "ab>"};

// A terminal with `where`'s prompt on its first row and the cursor after it,
// and a line typed there: what the screen shows is checked, after each step,
// against what the terminal shows for the prompt and the whole line written
// out in one go, and the cursor against where writing it up to the
// cursor's character leaves the cursor.
class Typing {
public:
    explicit Typing(const Where &where)
        : where_(where), editor(where.widths ? test_width : nullptr),
          echo(where.size_known ? console::LineScreen{where.columns, where.rows, static_cast<int>(where.prompt.size())}
                                : console::LineScreen{}),
          screen(where.columns, where.rows, width())
    {
        screen.feed(where.prompt);
    }

    LineEditor::Change step(const Step &step)
    {
        const LineEditor::Change change = step.is_paste ? editor.paste(step.pasted) : editor.key(step.key);
        screen.feed(echo.show(editor, change));
        return change;
    }

    console::CharacterWidth width() const { return where_.widths ? test_width : nullptr; }

    // The prompt and the characters [0, end) as the terminal shows them,
    // written out at once on a terminal of the same width with rows enough.
    test_terminal::TerminalModel written(std::size_t end) const
    {
        const int cells = static_cast<int>(where_.prompt.size() + 2 * editor.size());
        // Rows enough, with a column of each row left for a wide character
        // that goes onto the next.
        test_terminal::TerminalModel fresh(where_.columns, cells / std::max(1, where_.columns - 1) + 2, width());
        fresh.feed(where_.prompt);
        for (std::size_t i = 0; i < end; ++i) fresh.feed(editor.shown(i));
        return fresh;
    }

    // Where the prompt's row is now.
    int origin() const { return -screen.scrolled; }

    // Empty when the screen shows the line and its cursor as it should.
    std::string mismatch() const
    {
        if (!screen.understood) return "an echo the terminal does not understand";
        const test_terminal::TerminalModel whole = written(editor.size());
        const test_terminal::TerminalModel upto = written(editor.cursor());
        // After the last column the cursor shows on the next row, and so it
        // does before a character that goes there.
        const bool past = upto.column == upto.columns() ||
                          (editor.cursor() < editor.size() && upto.column + editor.columns(editor.cursor()) > upto.columns());
        const int cursor_row = past ? upto.row + 1 : upto.row, cursor_column = past ? 0 : upto.column;
        const int top = origin();
        if (top < 0) return "the prompt went off the screen";
        for (int r = 0; top + r < screen.rows(); ++r) {
            const std::string expected = r <= whole.row ? whole.text(r) : "";
            if (screen.text(top + r) != expected)
                return "row " + std::to_string(r) + " shows '" + screen.text(top + r) + "', not '" + expected + "'";
        }
        if (screen.row - top != cursor_row || screen.shown_column() != cursor_column)
            return "the cursor is at " + std::to_string(screen.row - top) + "," + std::to_string(screen.shown_column()) +
                   ", not " + std::to_string(cursor_row) + "," + std::to_string(cursor_column);
        return {};
    }

private:
    Where where_;

public:
    LineEditor editor;
    console::TerminalEcho echo;
    test_terminal::TerminalModel screen;
};

struct Case {
    const char *name;
    Steps steps;
    std::string line;
    // In characters, not bytes: café.mov ends at 8 although it has 9 bytes.
    std::size_t cursor;
    bool done;
    // The input is over and there is no line, unlike done, which hands over a line, even an empty
    // one.
    bool ended = false;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Runs a case's steps where `where` says, each checked as Typing says.
void run(const Case &c, const Where &where)
{
    SCOPED_TRACE(where.name);
    Typing typing(where);
    LineEditor::Change change;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        ASSERT_FALSE(change.done || change.ended) << "a step after the end, step " << i;
        change = typing.step(c.steps[i]);
        ASSERT_TRUE(typing.screen.understood) << "step " << i;
        if (change.done || change.ended) continue;
        ASSERT_EQ(typing.mismatch(), "") << "after step " << i;
    }
    EXPECT_EQ(typing.editor.line(), c.line);
    EXPECT_EQ(typing.editor.cursor(), c.cursor);
    EXPECT_EQ(change.done, c.done);
    EXPECT_EQ(change.ended, c.ended);
    if (change.done) {
        // The line stays as it was shown; the cursor is at the start of the
        // row after it.
        const test_terminal::TerminalModel whole = typing.written(typing.editor.size());
        for (int r = 0; r <= whole.row; ++r) EXPECT_EQ(typing.screen.text(typing.origin() + r), whole.text(r)) << r;
        EXPECT_EQ(typing.screen.row, typing.origin() + whole.row + 1);
        EXPECT_EQ(typing.screen.column, 0);
        EXPECT_EQ(typing.screen.line_feeds, 1);
    }
}

class Editing : public ::testing::TestWithParam<Case> {};

TEST_P(Editing, MakesTheLineAndShowsItAsItIs)
{
    for (const Where &where : {page, wide_terminal, narrow_terminal}) run(GetParam(), where);
}

const std::string cafe = "caf\xc3\xa9";  // é: two bytes, one character

INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        Case{"ArrowsBackspaceAndALetterMendAName", typed("wavf.mov") + left + left + left + left + keys({backspace, 'e', enter}),
             "wave.mov", 4, true},
        Case{"EscapeBeforeANameIsDropped", keys({console::key_escape}) + typed("w.mov") + keys({enter}), "w.mov", 5, true},
        Case{"HomeAndEnd", typed("bc") + extended(console::key_home) + typed("a") + extended(console::key_end) + typed("d"),
             "abcd", 4, false},
        Case{"DeleteTakesTheCharacterAtTheCursor", typed("abxc") + left + left + extended(console::key_delete), "abc", 2,
             false},
        Case{"BackspaceAndCtrlHTakeTheOneBefore", typed("abcd") + keys({backspace, ctrl_h}), "ab", 2, false},
        Case{"NothingToDeleteOrToMoveTo", keys({backspace}) + left + extended(console::key_delete) +
                                              extended(console::key_right) + typed("x") + extended(console::key_right),
             "x", 1, false},
        Case{"CtrlUClearsTheLine", typed("junk") + left + keys({ctrl_u}) + typed("ok"), "ok", 2, false},
        Case{"OtherControlsAndKeysAreDropped",
             typed("a") + keys({0x01, '\t', 0x1b, 0x00, 0x7F - 0x60}) + extended(console::key_up) +
                 extended(console::key_down) + extended(0x100 + '~') + extended(0x100 + 'x') +
                 extended(console::key_paste_end) + typed("b"),
             "ab", 2, false},
        Case{"APasteGoesInAtTheCursor", typed("a.mov") + left + left + left + left + paste("wave"), "awave.mov", 5,
             false},
        Case{"APastesControlsAreDropped", paste("we\x1b[Dl\tl\r\n.mov\x7f"), "we[Dll.mov", 10, false},
        Case{"AUtf8CharacterIsOneCharacter", typed(cafe) + left + typed("X") + extended(console::key_end) +
                                                 keys({backspace}) + typed("e"),
             "cafXe", 5, false},
        Case{"APastedUtf8Character", paste(cafe + ".mov"), cafe + ".mov", 8, false},
        Case{"C1ControlsAreDropped", typed("a\xc2\x9b" "b\x9b" "c") + paste("\xc2\x9b" "d"), "abcd", 4, false},
        Case{"ALatin1LetterIsACharacterOfItsOwn", typed("caf\xe9x") + left + left + typed("Y"), "cafY\xe9x", 4, false},
        // Overlong forms, surrogates and codes beyond U+10FFFF are no
        // characters: each of their bytes is one of its own, but the C1
        // controls 0x80 to 0x9F.
        Case{"IllFormedUtf8KeepsItsBytesButC1",
             typed("a\xe0\x80\x80" "b\xed\xa0\x80" "c\xf4\x90\x80\x80" "d\xc0\xaf") + paste("\xe0\x80\x80" "e"),
             "a\xe0" "b\xed\xa0" "c\xf4" "d\xc0\xaf" "\xe0" "e", 12, false},
        Case{"AFourByteCharacterIsOneCharacter", typed("\xf0\x9f\x8e\x9e") + left + typed("x"), "x\xf0\x9f\x8e\x9e", 1,
             false},
        Case{"CarriageReturnOrLineFeedEndsTheLine", typed("a") + keys({'\n'}), "a", 1, true},
        Case{"AnEmptyLineIsALine", keys({enter}), "", 0, true},
        Case{"CtrlDOnAnEmptyLineEndsTheInput", keys({ctrl_d}), "", 0, false, true},
        Case{"CtrlDOnALineIsDropped", typed("ab") + keys({ctrl_d}) + typed("c"), "abc", 3, false},
        Case{"TheEndOfInputEndsALine", typed("last") + keys({console::key_end_of_input}), "last", 4, true},
        Case{"TheEndOfInputBeforeALine", keys({console::key_end_of_input}), "", 0, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// With the terminal's widths: a wide character takes two columns, a mark
// none, and the keys take a character with its marks as one.
class Widths : public ::testing::TestWithParam<Case> {};

TEST_P(Widths, TheKeysTakeACharacterWithItsMarksAndTheColumnsAreTheTerminals)
{
    for (const Where &where : {wide_terminal, narrow_terminal}) run(GetParam(), where);
}

const std::string e_acute = "e\xcc\x81";  // e and a combining acute: one character on a terminal

INSTANTIATE_TEST_SUITE_P(
    Terminal, Widths,
    ::testing::Values(
        Case{"WideCharacters", typed("日本語") + left + left + typed("x"), "日x本語", 2, false},
        Case{"AMarkBelongsToTheCharacterBeforeIt", typed("a" + e_acute + "b") + left + left + typed("x"),
             "ax" + e_acute + "b", 2, false},
        Case{"BackspaceTakesTheMarkWithItsCharacter", typed("a" + e_acute + "b") + left + keys({backspace}), "ab", 1,
             false},
        Case{"DeleteToo", typed("a" + e_acute + "b") + left + left + extended(console::key_delete), "ab", 1, false},
        Case{"AMarkTypedAfterTheCursorsCharacter", typed("aeb") + left + typed("\xcc\x81"), "a" + e_acute + "b", 2,
             false},
        Case{"APastedMark", paste("x" + e_acute + "\xcc\x81y"), "x" + e_acute + "\xcc\x81y", 3, false},
        Case{"AMarkAtTheStartIsACharacterOfItsOwn", typed("\xcc\x81" "a") + left + left + typed("b"), "b\xcc\x81" "a", 1,
             false},
        Case{"ACharacterOfNoKnownWidthIsShownAsAReplacement", typed("a\xcd\xb8" "b") + left + left + typed("x"),
             "ax\xcd\xb8" "b", 2, false},
        Case{"ABytesOfNoCharacterToo", typed("a\xe9" "b") + left + left + typed("x"), "ax\xe9" "b", 2, false},
        Case{"AWideCharacterThatDoesNotFitGoesOntoTheNextRow", typed("abc日d") + left + left + typed("x"), "abcx日d", 4,
             false},
        Case{"AndBackWhenItFitsAgain", typed("abcd日e") + extended(console::key_home) + extended(console::key_delete),
             "bcd日e", 0, false},
        Case{"AnEndOnTheLastColumn", typed("abcd") + left + typed("x") + extended(console::key_end), "abcxd", 5, false},
        Case{"RowsThatGoAfterBackspaceAreErased", typed("abcdefghijk") + keys({backspace, backspace, backspace}) +
                                                     extended(console::key_home) + extended(console::key_delete),
             "bcdefgh", 0, false},
        Case{"EnterAfterAFullRow", typed("abcd") + keys({enter}), "abcd", 4, true},
        Case{"EnterFromTheLinesStart", typed("abcdefghij") + extended(console::key_home) + keys({enter}), "abcdefghij",
             0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// At 40 columns, 30 a and 30 b, Home, Z: the line goes on on the next row
// by the terminal's own wrap, and is shown once.
TEST(LongLines, ALineLongerThanTheRowWrapsOntoTheNextAndIsShownOnce)
{
    const std::string a30(30, 'a'), b30(30, 'b');
    for (const std::string &prompt : {std::string(), std::string("First file: ")}) {
        const Where forty{"forty columns", true, true, 40, 24, prompt};
        run(Case{"", typed(a30 + b30) + extended(console::key_home) + typed("Z"), "Z" + a30 + b30, 1, false}, forty);
        Typing typing(forty);
        for (const Step &step : typed(a30 + b30) + extended(console::key_home) + typed("Z")) typing.step(step);
        EXPECT_EQ(typing.screen.text(0), prompt + ("Z" + a30 + b30).substr(0, 40 - prompt.size()));
        // No line end inside the line: the terminal's wrap, its rows one line.
        EXPECT_EQ(typing.screen.line_feeds, 0);
    }
}

// A line longer than the screen: the whole screen shows the part of it
// around the cursor, from a character's start at its top left corner.
TEST(LongLines, ALineLongerThanTheScreenShowsThePartAroundTheCursor)
{
    const Where small{"small", true, true, 10, 4, "ab>"};
    Typing typing(small);
    // Sixty characters each once, and two wide ones.
    std::string line;
    for (int i = 0; i < 60; ++i) line += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i];
    line += "日本";
    const auto shows_cursor_part = [&](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(typing.screen.understood);
        std::string shown;
        for (int r = 0; r < small.rows; ++r) shown += typing.screen.text(r);
        // The screen's rows, read on, are a part of the line (the cell that a
        // wide character leaves at a row's end is blank); its first
        // character is the one the top left corner shows.
        const std::string whole = typing.editor.line();
        const std::size_t first = whole.find(shown.substr(0, 12));
        ASSERT_NE(first, std::string::npos) << shown;
        EXPECT_EQ(whole.substr(first, shown.size()), shown);
        std::size_t first_character = 0;
        while (typing.editor.text(0, first_character).size() < first) ++first_character;
        ASSERT_EQ(typing.editor.text(0, first_character).size(), first) << "a character's start";
        // The cursor on its character: what is written from the top left
        // corner up to it leaves the cursor where the screen has it.
        const std::size_t cursor = typing.editor.cursor();
        test_terminal::TerminalModel upto(small.columns, 100, test_width);
        for (std::size_t i = first_character; i < cursor; ++i) upto.feed(typing.editor.shown(i));
        const bool past = upto.column == small.columns ||
                          (cursor < typing.editor.size() && upto.column + typing.editor.columns(cursor) > small.columns);
        EXPECT_EQ(typing.screen.row, past ? upto.row + 1 : upto.row);
        EXPECT_EQ(typing.screen.shown_column(), past ? 0 : upto.column);
    };
    for (const Step &step : typed(line)) typing.step(step);
    shows_cursor_part("typed to its end");
    EXPECT_TRUE(typing.screen.text(small.rows - 1).ends_with("日本")) << "the end is in view";
    typing.step(extended(console::key_home)[0]);
    typing.step(extended(console::key_home)[1]);
    shows_cursor_part("Home");
    EXPECT_EQ(typing.screen.text(0), line.substr(0, 10)) << "from the line's start";
    for (int i = 0; i < 35; ++i) typing.step(extended(console::key_right)[1]);
    shows_cursor_part("35 to the right");
    typing.step(extended(console::key_end)[1]);
    typing.step(Step{backspace});
    shows_cursor_part("Backspace at the end");
    typing.step(Step{ctrl_u});
    ASSERT_TRUE(typing.screen.understood);
    for (int r = 0; r < small.rows; ++r) EXPECT_EQ(typing.screen.text(r), "") << r;
    EXPECT_EQ(typing.screen.row, 0);
    EXPECT_EQ(typing.screen.column, 0);
}

// Resizing: a terminal that wraps its lines again at the new width (tmux)
// and one that cuts them (xterm); either way the line is drawn at the new
// width from where it starts, once.
TEST(LongLines, AfterAResizeTheLineIsDrawnAtTheNewWidth)
{
    const std::string prompt = "First file: ";
    const std::string line = std::string(30, 'a') + "日本語" + std::string(30, 'b');
    struct Resize {
        const char *what;
        int from, to;
        bool wraps_again;
        int lefts;
    };
    for (const Resize &c : {Resize{"narrower, wrapped again", 40, 25, true, 3}, Resize{"wider, joined again", 40, 70, true, 40},
                            Resize{"narrower, cut", 40, 25, false, 3}, Resize{"wider, left as it was", 30, 70, false, 10}}) {
        SCOPED_TRACE(c.what);
        const Where before{"before", true, true, c.from, 20, prompt};
        Typing typing(before);
        for (const Step &step : typed(line)) typing.step(step);
        for (int i = 0; i < c.lefts; ++i) typing.step(left[1]);
        ASSERT_EQ(typing.mismatch(), "");
        // The terminal after the resize: its rows wrapped again, the cursor
        // on its character; or its rows as they were, cut at the new width.
        const Where after{"after", true, true, c.to, 20, prompt};
        Typing resized(after);
        resized.editor = typing.editor;
        int row = 0, column = 0;  // where the cursor is left
        if (c.wraps_again) {
            for (std::size_t i = 0; i < typing.editor.size(); ++i) resized.screen.feed(typing.editor.shown(i));
            const test_terminal::TerminalModel upto = resized.written(typing.editor.cursor());
            const bool past = upto.column == c.to;
            row = past ? upto.row + 1 : upto.row;
            column = past ? 0 : upto.column;
        } else {
            for (int r = 0; r <= typing.screen.row; ++r) {
                // What is left of the row: the characters that fit in the new
                // width, after the prompt on the first.
                const std::size_t skip = r == 0 ? prompt.size() : 0;
                const std::string text = typing.screen.text(r).substr(std::min(skip, typing.screen.text(r).size()));
                int cells = static_cast<int>(skip);
                if (r > 0) resized.screen.feed("\r\n");
                for (std::size_t at = 0; at < text.size();) {
                    const host::Utf8Character character = host::read_utf8(std::string_view(text).substr(at));
                    cells += test_width(character.code);
                    if (cells > c.to) break;
                    resized.screen.feed(text.substr(at, character.length));
                    at += character.length;
                }
            }
            row = typing.screen.row;
            column = std::min(typing.screen.shown_column(), c.to - 1);
        }
        resized.screen.feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
        ASSERT_TRUE(resized.screen.understood);
        resized.echo = typing.echo;
        resized.screen.feed(resized.echo.resize(resized.editor, {c.to, 20, resized.screen.shown_column()}));
        EXPECT_EQ(resized.mismatch(), "");
        resized.step(typed("X")[0]);
        EXPECT_EQ(resized.mismatch(), "") << "and edited on";
    }
}

// Back from a stop, the line is drawn again where the shell left the
// cursor, at the start of a row, the cursor where it was in the line.
TEST(LongLines, BackFromAStopTheLineIsDrawnAgainOnTheCursorsRow)
{
    for (const Where &where : {page, wide_terminal, narrow_terminal}) {
        SCOPED_TRACE(where.name);
        Typing typing(where);
        for (const Step &step : typed("wave日本.mov") + left + left + left) typing.step(step);
        typing.screen.feed("\r\n[1]+  Stopped\r\n$ fg\r\n");
        // The line drawn again as if it had no prompt, from the shell's row.
        Typing again(Where{"again", where.widths, where.size_known, where.columns, where.rows, ""});
        again.editor = typing.editor;
        again.screen = typing.screen;
        const int row = again.screen.row, scrolled = again.screen.scrolled;
        again.screen.feed(again.echo.draw_again(again.editor, where.size_known ? console::LineScreen{where.columns, where.rows, 0}
                                                                          : console::LineScreen{}));
        ASSERT_TRUE(again.screen.understood);
        const int top = row - (again.screen.scrolled - scrolled);
        const test_terminal::TerminalModel whole = again.written(again.editor.size());
        for (int r = 0; r <= whole.row; ++r) EXPECT_EQ(again.screen.text(top + r), whole.text(r)) << r;
        const test_terminal::TerminalModel upto = again.written(again.editor.cursor());
        EXPECT_EQ(again.screen.row, top + upto.row);
        EXPECT_EQ(again.screen.shown_column(), upto.column);
        EXPECT_EQ(again.screen.text(top - 1), "$ fg") << "the shell's rows stay";
    }
}

// Typed text at the end of the line echoes as a terminal's own echo would:
// the text itself, nothing around it.
TEST(Echo, TypingAtTheEndEchoesTheTextAsItIs)
{
    for (const console::LineScreen screen : {console::LineScreen{}, console::LineScreen{80, 24, 12}}) {
        LineEditor editor(screen.columns ? test_width : nullptr);
        console::TerminalEcho echo(screen);
        std::string echoed;
        for (const char c : std::string("pty.mov\r")) echoed += echo.show(editor, editor.key(c));
        EXPECT_EQ(echoed, "pty.mov\r\n");
    }
}

// With the terminal's widths, what the terminal could show as nothing (a
// byte of no character, a character of no known width) is shown as U+FFFD,
// and a mark with no character before it on a space; the line keeps their
// bytes. Without them (the page), each character is shown as it is.
TEST(Echo, WhatTheTerminalCannotShowIsShownAsAReplacement)
{
    const std::string typed = "\xcc\x81" "a\xe9" "b\xcd\xb8";
    for (const bool widths : {true, false}) {
        LineEditor editor(widths ? test_width : nullptr);
        for (const char c : typed) editor.key(static_cast<unsigned char>(c));
        EXPECT_EQ(editor.line(), typed);
        ASSERT_EQ(editor.size(), 5u);
        const std::string replacement = "\xef\xbf\xbd";
        EXPECT_EQ(editor.shown(0), widths ? " \xcc\x81" : "\xcc\x81");
        EXPECT_EQ(editor.shown(2), widths ? replacement : "\xe9");
        EXPECT_EQ(editor.shown(4), widths ? replacement : "\xcd\xb8");
        for (std::size_t i = 0; i < editor.size(); ++i) EXPECT_EQ(editor.columns(i), 1) << i;
    }
}

TEST(Echo, ClearStartsAFreshLine)
{
    LineEditor editor;
    for (const char c : std::string("old")) editor.key(c);
    editor.key(0xC3);  // half a character
    // Has to forget the pending lead byte as well as the text, or it could spoil the n typed next.
    editor.clear();
    EXPECT_EQ(editor.size(), 0u);
    editor.key('n');
    EXPECT_EQ(editor.line(), "n");
    EXPECT_EQ(editor.cursor(), 1u);
}

}  // namespace
