#include "cli.h"
#include "dialogue.h"

#include <signal.h>

#include <iostream>

#include "display.h"
#include "ending_signals.h"
#include "standard_streams.h"
#include "platform/file_io.h"
#include "platform/terminal_text.h"

int main(int argc, char **argv)
{
    host::open_standard_streams();
    // A write beyond the file size limit fails with EFBIG, reported like any
    // other error, instead of ending the process with SIGXFSZ.
    ending_signals::ignore(SIGXFSZ);
    // Names in the texts are shown escaped where they reach a terminal.
    host::mark_terminal(std::cout, host::is_terminal(host::Stream::output));
    host::mark_terminal(std::cerr, host::is_terminal(host::Stream::error));
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The movie plays where its user looks, wherever stdout goes.
    const host::DisplayOpener open = host::open_display_for_viewing;
    // On a terminal, exports tell their progress and what they wrote.
    const kinevue::Telling telling = kinevue::telling_on_stderr();
    // Started without a movie file: the dialogue that the movie maker's
    // closing text leads to.
    if (args.empty())
        return kinevue::run_dialogue(kinevue::console_input(), std::cout, std::cerr, open, host::clock(), telling);
    return kinevue::run_kinevue(args, std::cout, std::cerr, open, host::clock(), telling);
}
