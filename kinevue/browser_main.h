// browser_main.h — the viewer as a program of the maker's page (web/session.h):
// its dialogue on the page's text screen, the movies it reads from the
// page's files (those the maker wrote, and those picked or dropped on the
// page), playing on the page's canvas, a saved movie downloaded.
#pragma once

namespace kinevue {

// The program's run; returns its exit status.
int browser_main();

}  // namespace kinevue
