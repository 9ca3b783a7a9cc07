// terminal_mode.h — graphics mode on a text terminal: the alternate screen,
// a hidden cursor and no echo, and the guarantee that the terminal comes back
// whatever ends the program.
//
// USAGE
//   if (terminal_mode::enter(STDOUT_FILENO)) {
//       ... draw; call terminal_mode::take_events() before each update ...
//       terminal_mode::leave();
//   }
//
// While graphics mode is on, these signals restore the terminal first (leave
// the alternate screen, show the cursor, end synchronized output, put back
// the saved termios) and then reach the handler that was installed before
// enter(), or the default action, so the program still ends with the usual
// status for that signal:
//   SIGINT SIGTERM SIGHUP SIGQUIT, and the crashes SIGSEGV SIGBUS SIGFPE
//   SIGILL SIGABRT SIGTRAP SIGSYS.
// Signals that were ignored before enter() stay ignored. exit() without
// leave() restores too (atexit).
// SIGTSTP (Ctrl-Z) restores the terminal, then stops the process; on SIGCONT
// in the foreground graphics mode comes back and take_events() reports
// redraw. A process continued in the background stays out of graphics mode
// until it is the terminal's foreground again (checked by take_events()).
// SIGWINCH is reported by take_events() as resized.
#pragma once

namespace terminal_mode {

// Saves the terminal's modes, turns off echo and line editing (signals and
// output processing stay on), enters the alternate screen and hides the
// cursor. Pending C stdio output is flushed first so it stays on the normal
// screen. False (and nothing done) when fd is not a terminal.
bool enter(int fd);

// Restores everything enter() changed, and the signal handlers. Idempotent.
void leave();

// True while the graphics screen is on the terminal (not left, not stopped).
bool on_screen();

enum Event : unsigned {
    no_event = 0,
    resized = 1u << 0,  // the terminal changed size: measure again
    redraw = 1u << 1,   // the screen was lost (stop and continue): send all
};
// The events since the last call, as a mask of Event.
unsigned take_events();

// The bytes that leave graphics mode, for tests: they must appear on every
// way out.
const char *leave_sequence();

}  // namespace terminal_mode
