// text_console.cpp — the text console on the page: the text screen of
// page.js and the keys typed there.
//
// Output goes through stdout and stderr, which the page writes on its text
// screen as a terminal would (page.js). Keys come decoded as on a terminal
// in raw mode (keys.h). A word or a line is typed as a line, with the
// console's line reader (platform/line_reader.h).
#include "platform/console.h"

#include <cstdio>
#include <string>

#include <emscripten.h>

#include "keys.h"
#include "platform/line_reader.h"
#include "text_console.h"

namespace {

EM_JS(void, js_clear_screen, (), { page.clearScreen(); });
// While a line prompt is open, a paste comes as one bracketed paste.
EM_JS(void, js_set_line_prompt, (int open), { page.linePrompt = !!open; });
EM_JS(int, js_columns, (), { return page.columns; });
EM_JS(int, js_rows, (), { return page.rows; });
// The cursor's column, the last while it waits past it, as a terminal
// tells it.
EM_JS(int, js_cursor_column, (), {
    page.flush();
    return Math.min(page.column, page.columns - 1);
});

constexpr int key_ctrl_d = 0x04;

// The keys of a line typed at the page's prompt, echoed on the text screen
// with the bytes a terminal takes, a line longer than the row wrapped onto
// the rows below as on a terminal (each character a cell); a paste (Ctrl-V)
// goes in whole while the prompt is open, as a bracketed paste does on a
// terminal.
class PageLineKeys final : public console::LineKeys {
public:
    int next_key() override
    {
        // The page's input never ends: Ctrl-D is no key here.
        for (;;)
            if (const int key = console::read_key(); key != key_ctrl_d) return key;
    }
    std::string pasted_text() override { return web::read_paste(); }
    console::LineScreen screen() override
    {
        std::fflush(stdout);
        return {js_columns(), js_rows(), js_cursor_column()};
    }
    void echo(const std::string &bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
};

// The next line typed at the page's prompt, with its line end; one that
// grows beyond longest_line bytes is refused at once.
console::Typed typed_line(std::string &bytes)
{
    PageLineKeys keys;
    std::string line;
    js_set_line_prompt(1);
    const console::Typed typed = console::type_line(keys, line);
    js_set_line_prompt(0);
    if (typed == console::Typed::read) bytes += line + '\n';
    else std::fputc('\n', stdout);
    return typed;
}

// The words and lines typed, and what is left of them for the next.
console::InputText &typed_input()
{
    static console::InputText input(typed_line);
    return input;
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
    return typed_input().read_word(word);
}

Typed read_line(std::string &line)
{
    std::fflush(stdout);
    return typed_input().read_line(line);
}

}  // namespace console

void web::drop_unread_input() { typed_input().drop_unread(); }
