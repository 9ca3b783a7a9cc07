// session.h — the programs of a page, run for as long as the page is open.
//
// USAGE (the page's main)
//   static const web::Program programs[] = {{"wavemovie", movie_main}};
//   web::start_session(programs, "Hit the Enter key to make another movie.\n");
//
// The first program runs as soon as the page has loaded. When a program ends
// (by returning or by exit()), whatever it wrote on stdout and stderr is
// shown, every file it wrote is handed to the browser as a download, named
// as the program named it (see downloads.h), and the prompt is shown: a line
// typed there names the next program to run (any letter case), an empty
// line runs the first one again; any other line shows the prompt again.
// Programs keep their files between runs: the page's file system lasts as
// long as the page.
#pragma once

#include <span>

namespace web {

struct Program {
    const char *name;
    int (*run)();
};

// Keeps `programs` (at least one) and `prompt` (both must outlive the page)
// and starts the session once main has returned.
void start_session(std::span<const Program> programs, const char *prompt);

}  // namespace web
