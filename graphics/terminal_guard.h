// terminal_guard.h — the terminal always comes back as it was found.
//
// protect() remembers the terminal's modes once, before anything changes
// them, and arranges that they are put back on every way out: a normal end
// or exit(), and SIGINT, SIGTERM, SIGHUP and SIGQUIT, after which the signal
// is raised again with its default action so the caller sees the real cause.
#pragma once

namespace terminal_guard {

// Saves the modes of terminal fd (if it is one) and installs the hooks.
// Later calls do nothing.
void protect(int fd);

// Puts the saved modes back now. Safe inside a signal handler.
void restore();

}  // namespace terminal_guard
