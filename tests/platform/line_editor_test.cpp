// The line editor: what keys and pastes make of a line, and its echo
// replayed on a model of a terminal's row, which must show that line with
// the cursor in its place after every step.
#include "platform/console.h"
#include "platform/line_editor.h"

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
    bool is_paste = false;
};
using Steps = std::vector<Step>;

Steps typed(const std::string &text)
{
    Steps steps;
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
constexpr int backspace = 0x7F;
constexpr int ctrl_h = 0x08;
constexpr int ctrl_u = 0x15;
constexpr int ctrl_d = 0x04;
// An extended key as the console hands it out: key_extended, then its code.
Steps extended(int code) { return keys({console::key_extended, code}); }
const Steps left = extended(console::key_left);

// One row of a terminal as echoed bytes leave it: printable characters
// (a UTF-8 sequence fills one cell) written at the cursor, CSI n D and
// CSI n C moving it, CSI K erasing from it, CR to the row's start, LF
// counted.
struct TerminalRow {
    std::vector<std::string> cells;
    std::size_t cursor = 0;
    int line_ends = 0;
    bool understood = true;

    std::string text() const
    {
        std::string all;
        for (const std::string &cell : cells) all += cell;
        return all;
    }
    void put(std::string character)
    {
        if (cursor < cells.size())
            cells[cursor] = std::move(character);
        else
            cells.push_back(std::move(character));
        ++cursor;
    }
    void feed(const std::string &bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                std::size_t j = i + 2;
                int n = 0;
                bool digits = false;
                while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0'), digits = true;
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[' || j >= bytes.size()) {
                    understood = false;
                    return;
                }
                const int count = digits ? n : 1;
                if (bytes[j] == 'D') cursor -= std::min(cursor, static_cast<std::size_t>(count));
                else if (bytes[j] == 'C') cursor = std::min(cells.size(), cursor + static_cast<std::size_t>(count));
                else if (bytes[j] == 'K') cells.resize(std::min(cells.size(), cursor));
                else understood = false;
                i = j + 1;
                continue;
            }
            if (byte == '\r') {
                cursor = 0;
                ++i;
                continue;
            }
            if (byte == '\n') {
                ++line_ends;
                ++i;
                continue;
            }
            if (byte < 0x20 || byte == 0x7F) {
                understood = false;  // a control byte reached the terminal
                return;
            }
            std::size_t length = 1;
            if (byte >= 0xC2 && byte <= 0xF4) {
                const std::size_t want = byte <= 0xDF ? 2 : byte <= 0xEF ? 3 : 4;
                while (length < want && i + length < bytes.size() &&
                       (static_cast<unsigned char>(bytes[i + length]) & 0xC0) == 0x80)
                    ++length;
                if (length < want) length = 1;
            }
            put(bytes.substr(i, length));
            i += length;
        }
    }
};

struct Case {
    const char *name;
    Steps steps;
    std::string line;
    std::size_t cursor;
    bool done;
    bool ended = false;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Editing : public ::testing::TestWithParam<Case> {};

TEST_P(Editing, MakesTheLineAndEchoesItAsItIs)
{
    const Case &c = GetParam();
    LineEditor editor;
    TerminalRow row;
    std::size_t shown = 0;
    LineEditor::Change change;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps[i];
        ASSERT_FALSE(change.done || change.ended) << "a step after the end, step " << i;
        change = step.is_paste ? editor.paste(step.pasted) : editor.key(step.key);
        row.feed(console::echo_on_terminal(editor, change, shown));
        ASSERT_TRUE(row.understood) << "step " << i;
        if (change.done || change.ended) continue;
        EXPECT_EQ(row.text(), editor.text(0, editor.size())) << "the row after step " << i;
        EXPECT_EQ(row.cursor, editor.cursor()) << "the cursor after step " << i;
        EXPECT_EQ(shown, editor.cursor()) << "step " << i;
    }
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(editor.cursor(), c.cursor);
    EXPECT_EQ(change.done, c.done);
    EXPECT_EQ(change.ended, c.ended);
    if (change.done) {
        EXPECT_EQ(row.text(), c.line) << "the row shows the line it ended with";
        EXPECT_EQ(row.line_ends, 1);
    }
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

// Typed text at the end of the line echoes as a terminal's own echo would:
// the text itself, nothing around it.
TEST(Echo, TypingAtTheEndEchoesTheTextAsItIs)
{
    LineEditor editor;
    std::size_t shown = 0;
    std::string echoed;
    for (const char c : std::string("pty.mov\r")) echoed += console::echo_on_terminal(editor, editor.key(c), shown);
    EXPECT_EQ(echoed, "pty.mov\r\n");
}

TEST(Echo, ClearStartsAFreshLine)
{
    LineEditor editor;
    for (const char c : std::string("old")) editor.key(c);
    editor.key(0xC3);  // half a character
    editor.clear();
    EXPECT_EQ(editor.size(), 0u);
    editor.key('n');
    EXPECT_EQ(editor.line(), "n");
    EXPECT_EQ(editor.cursor(), 1u);
}

}  // namespace
