// Names shown on a terminal: no byte of them can command it.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A name and its terminal form, checked both through the function and through a marked stream.
struct Case {
    const char *what;
    std::string name;
    std::string on_terminal;
};

// A control character encoded as UTF-8 has both bytes escaped: c2 9b becomes \302\233. When the
// sequence is broken, only the bytes in the control range are: in e2 82 ESC the e2 stays, 82
// becomes \202 and ESC \033. A backslash is kept as it is, so a name that really contains \033
// looks the same as an escaped one.
const Case cases[] = {
    {"switch of screen", "bad \x1b[?1049h.mov", "bad \\033[?1049h.mov"},
    {"window title", "\x1b]0;owned\x07w.mov", "\\033]0;owned\\007w.mov"},
    {"backspaces", "ab\x08\x08\x01.mov", "ab\\010\\010\\001.mov"},
    {"line end and tab", "a\nb\tc", "a\\012b\\011c"},
    {"delete", "x\x7f.mov", "x\\177.mov"},
    {"C1 as UTF-8", "a\xc2\x9b" "2J.mov", "a\\302\\2332J.mov"},
    {"C1 next-line as UTF-8", "a\xc2\x85z", "a\\302\\205z"},
    {"C1 as a byte", "a\x9b" "2J.mov", "a\\2332J.mov"},
    {"C1 after a lead byte of no character", "\xc0\x9b" "2J", "\xc0\\2332J"},
    {"ESC after a cut-off character", "\xe2\x82\x1b[2J", "\xe2\\202\\033[2J"},
    {"printable UTF-8", "caf\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9e.mov", "caf\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9e.mov"},
    {"no-break space", "a\xc2\xa0z", "a\xc2\xa0z"},
    {"Latin-1 letter", "caf\xe9.mov", "caf\xe9.mov"},
    {"backslash", "a\\033.mov", "a\\033.mov"},
    {"NUL", std::string("a\0b", 3), "a\\000b"},
};

TEST(ShownOnTerminal, EachControlByteIsEscapedAndEveryOtherKept)
{
    for (const Case &c : cases) EXPECT_EQ(host::shown_on_terminal(c.name), c.on_terminal) << c.what;
}

TEST(ShownOnTerminal, AStreamMarkedAsATerminalEscapesNamesAndAnyOtherKeepsTheirBytes)
{
    for (const Case &c : cases) {
        // The third stream is never marked and must behave like the file, so plain bytes are the
        // default.
        std::ostringstream terminal, file, unmarked;
        host::mark_terminal(terminal, true);
        host::mark_terminal(file, false);
        // Pointers, because streams cannot be copied into the list.
        for (std::ostringstream *out : {&terminal, &file, &unmarked}) *out << "[" << host::shown(c.name) << "]\n";
        EXPECT_EQ(terminal.str(), "[" + c.on_terminal + "]\n") << c.what;
        EXPECT_EQ(file.str(), "[" + c.name + "]\n") << c.what;
        EXPECT_EQ(unmarked.str(), "[" + c.name + "]\n") << c.what;
    }
}

}  // namespace
