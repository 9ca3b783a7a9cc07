// console.cpp — the text console on the page: the text screen of page.js and
// the keys typed there.
//
// Output goes through stdout and stderr, which the page writes on its text
// screen as a terminal would (page.js). Keys come decoded as on a terminal
// in raw mode (keys.h). A word is typed as on a terminal in its cooked
// mode; that line editing is read_typed_line() alone.
#include "platform/console.h"

#include <cctype>
#include <cstdio>
#include <string>

#include <emscripten.h>

#include "keys.h"
#include "text_console.h"

namespace {

EM_JS(void, clear_page_screen, (), { page.clearScreen(); });

// What is left of the last line typed, for the next word.
std::string line_left;
std::size_t line_pos = 0;

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One line typed as on a terminal in cooked mode: each character is echoed,
// Backspace takes back the last character, Enter ends the line (echoed as a
// new line, and kept in it). Other keys are not part of a line and are
// ignored. This is the seam for a line editor of the console's own.
std::string read_typed_line()
{
    std::string line;
    for (;;) {
        const int key = console::read_key();
        if (key == console::key_extended) {
            console::read_key();  // its code: arrows and the like edit nothing here
            continue;
        }
        if (key == '\n' || key == '\r') {
            std::fputc('\n', stdout);
            return line + '\n';
        }
        if (key == 0x7F || key == '\b') {
            if (line.empty()) continue;
            while (!line.empty() && is_utf8_continuation(line.back())) line.pop_back();
            if (!line.empty()) line.pop_back();
            std::fputs("\b \b", stdout);
            continue;
        }
        if (key < 0x20 && key != '\t') continue;
        // One byte beyond the longest line is kept, to tell it too long.
        if (line.size() > console::longest_line) continue;
        line.push_back(static_cast<char>(key));
        std::fputc(key, stdout);
    }
}

}  // namespace

namespace console {

void clear_text_screen()
{
    std::fflush(stdout);
    std::fflush(stderr);
    clear_page_screen();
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
