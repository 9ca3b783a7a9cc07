// text_console.cpp — the text console on the page: the text screen of page.js and
// the keys typed there.
//
// Output goes through stdout and stderr, which the page writes on its text
// screen as a terminal would (page.js). Keys come decoded as on a terminal
// in raw mode (keys.h). A word or a line is typed with the line editor of
// the terminal console (platform/line_editor.h); read_typed_line() alone
// does it.
#include "platform/console.h"

#include <cctype>
#include <cstdio>
#include <string>

#include <emscripten.h>

#include "keys.h"
#include "platform/line_editor.h"
#include "text_console.h"

namespace {

EM_JS(void, js_clear_screen, (), { page.clearScreen(); });
// While a line prompt is open, a paste comes as one bracketed paste.
EM_JS(void, js_set_line_prompt, (int open), { page.linePrompt = !!open; });

// What is left of the last line typed, for the next word.
std::string line_left;
std::size_t line_pos = 0;

// One line typed at the page's prompt, edited as on a terminal
// (line_editor.h) and echoed on the text screen with the same bytes; a
// paste (Ctrl-V) goes in whole while the prompt is open, as a bracketed
// paste does on a terminal. The line comes back with its line end; one that
// grows beyond longest_line bytes comes back at once, to be told too long.
// The page sends no end of input.
std::string read_typed_line()
{
    console::LineEditor editor;
    std::size_t shown = 0;
    js_set_line_prompt(1);
    for (;;) {
        const int key = console::read_key();
        if (key == console::key_extended) continue;  // its code is the next key
        const console::LineEditor::Change change =
            key == console::key_paste_begin ? editor.paste(web::read_paste()) : editor.key(key);
        if (change.ended) {  // Ctrl-D: the page's input never ends
            editor.clear();
            continue;
        }
        const std::string echoed = console::echo_on_terminal(editor, change, shown);
        std::fwrite(echoed.data(), 1, echoed.size(), stdout);
        const bool too_long = editor.line().size() > console::longest_line;
        if (change.done || too_long) {
            js_set_line_prompt(0);
            if (!change.done) std::fputc('\n', stdout);
            return editor.line() + '\n';
        }
    }
}

}  // namespace

namespace console {

void clear_text_screen()
{
    std::fflush(stdout);
    std::fflush(stderr);
    js_clear_screen();
}

int read_key()
{
    // The prompt goes out before the page waits for its key.
    std::fflush(stdout);
    return web::wait_key();
}

int poll_key() { return web::poll_key(); }

Typed read_word(std::string &word)
{
    std::fflush(stdout);
    word.clear();
    const auto space_at = [](std::size_t i) { return std::isspace(static_cast<unsigned char>(line_left[i])) != 0; };
    for (;;) {
        while (line_pos < line_left.size() && space_at(line_pos)) ++line_pos;
        if (line_pos < line_left.size()) break;
        line_left = read_typed_line();
        line_pos = 0;
    }
    while (line_pos < line_left.size() && !space_at(line_pos)) word.push_back(line_left[line_pos++]);
    return word.size() > longest_line ? Typed::too_long : Typed::read;
}

Typed read_line(std::string &line)
{
    std::fflush(stdout);
    if (line_pos >= line_left.size()) {
        line_left = read_typed_line();
        line_pos = 0;
    }
    const std::size_t end = line_left.find('\n', line_pos);
    line = line_left.substr(line_pos, end - line_pos);
    line_pos = end + 1;
    return line.size() > longest_line ? Typed::too_long : Typed::read;
}

}  // namespace console

void web::drop_unread_input()
{
    line_left.clear();
    line_pos = 0;
}
