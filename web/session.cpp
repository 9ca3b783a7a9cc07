#include "session.h"

#include <emscripten.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "downloads.h"
#include "text_console.h"

namespace {

EM_JS(void, js_close_canvas_if_open, (), { page.closeCanvas(); });

std::span<const web::Program> the_programs;
const char *the_prompt = "";

// The program that runs next, and whether one was running when the
// session's call last ended: then it ended by exit().
const web::Program *next_program = nullptr;
bool program_running = false;
web::FileStamps files_before;

bool same_name(const std::string &typed, const char *name)
{
    std::size_t i = 0;
    for (; i < typed.size() && name[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return i == typed.size() && !name[i];
}

// What the program left: its last output shown, its files downloaded, the
// text screen back in view.
void program_ended()
{
    program_running = false;
    std::fflush(stdout);
    std::fflush(stderr);
    js_close_canvas_if_open();
    web::drop_unread_input();
    web::download_files_written_since(files_before);
}

const web::Program &ask_next_program()
{
    for (;;) {
        std::fputs(the_prompt, stdout);
        std::string line;
        console::read_line(line);
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) return the_programs.front();
        const std::string name = line.substr(start, line.find_first_of(" \t", start) - start);
        for (const web::Program &program : the_programs)
            if (same_name(name, program.name)) return program;
    }
}

}  // namespace

// Entered by page.js once the page has loaded, and again whenever a program
// has ended by exit(), which ends this call too. Never returns otherwise.
extern "C" EMSCRIPTEN_KEEPALIVE void web_session()
{
    for (;;) {
        if (program_running) {
            program_ended();
            next_program = &ask_next_program();
        }
        files_before = web::stamp_files();
        program_running = true;
        next_program->run();
    }
}

namespace web {

void start_session(std::span<const Program> programs, const char *prompt)
{
    the_programs = programs;
    the_prompt = prompt;
    next_program = &programs.front();
    // The user's files, and the names they are downloaded as, are relative
    // to a home folder of their own.
    chdir("/home/web_user");
}

}  // namespace web
