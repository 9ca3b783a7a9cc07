// terminal.h — the one owner of the text terminal's state: the modes it had
// when the program found it, the raw keys of the dialogue, the graphics
// screen (alternate screen, hidden cursor, no echo), and every path that puts
// the terminal back: a normal end or exit(), the signals that end the
// program, and Ctrl-Z.
//
// USAGE
//   Raw keys (the dialogue):
//     terminal::begin_raw_keys(STDIN_FILENO);   // no echo, no line editing
//     ... read one key ...
//     terminal::end_raw_keys();                 // the modes as found
//   A line edited by the program (begin_line_keys): raw keys, and pastes
//   bracketed until end_raw_keys().
//   Graphics mode (a terminal display):
//     if (terminal::enter_graphics(STDOUT_FILENO)) {
//         ... draw; call terminal::take_events() before each update ...
//         terminal::leave_graphics();
//     }
//
// The modes are saved once, the first time the module is given a terminal,
// before anything changes them; every restore path puts back those modes.
// The module keeps that one terminal: a later call for a descriptor of
// another terminal is refused.
//
// Restoring on the way out: from the first call on, every signal whose
// default action ends the process puts the terminal back, as a cleanup of
// ending_signals.h, which says which signals those are and what follows:
// the program still ends with the usual status for that signal. From
// graphics mode restoring also leaves the alternate screen and shows the
// cursor. Signals that were ignored stay ignored (nohup; the movie maker's
// SIGXFSZ). exit() restores too (atexit).
// SIGTSTP (Ctrl-Z) restores the terminal, then stops the process; on SIGCONT
// in the foreground the mode that was in force comes back: raw keys, or
// graphics mode, and then take_events() reports redraw (for raw keys, those
// of a line editor only: its line is to be drawn again). A process continued
// in the background keeps the saved modes until it is the terminal's
// foreground again (checked on SIGCONT and by take_events()). SIGWINCH is
// reported by take_events() as resized.
#pragma once

namespace terminal {

// Turns off echo and line editing on terminal fd until end_raw_keys(), so
// that one key can be read as it is typed. False (and nothing done) when fd
// is not a terminal, or is not the terminal the module keeps.
bool begin_raw_keys(int fd);
// Raw keys for a line editor: begin_raw_keys(fd); then the prompt waiting in
// C stdio's stdout goes out, and the terminal is asked for bracketed paste
// (mode 2004, written to echo_fd, where the line is echoed), so that pasted
// text comes marked. Every way back to the saved
// modes (end_raw_keys, exit, signals, Ctrl-Z) turns it off again; a return
// from Ctrl-Z turns it on with the raw keys. Events from before the line
// are forgotten.
bool begin_line_keys(int fd, int echo_fd);
// The modes as they were found. Does nothing without begin_raw_keys().
void end_raw_keys();

// Turns off echo and line editing (signals and output processing stay on),
// enters the alternate screen and hides the cursor. Pending C stdio output is
// flushed first so it stays on the normal screen. False (and nothing done)
// when fd is not a terminal or graphics mode is already on.
bool enter_graphics(int fd);

// Restores everything enter_graphics() changed, and the signal handlers of
// graphics mode. Idempotent.
void leave_graphics();

// True while the graphics screen is on the terminal (not left, not stopped).
bool graphics_on_screen();

enum Event : unsigned {
    no_event = 0,
    resized = 1u << 0,  // the terminal changed size: measure again
    redraw = 1u << 1,   // the screen was lost (stop and continue): send all
};
// The events since the last call, as a mask of Event.
unsigned take_events();

// Sleeps until a byte can be read from terminal fd (-1: no keys to wait
// for), an event for take_events() comes (a resize, a return from Ctrl-Z),
// or timeout_ms milliseconds pass (-1: no limit). Returns at once when an
// event is already waiting; any signal ends the wait too. A process
// continued out of the foreground after Ctrl-Z (bg) does not wait for fd,
// whose keys are not its own then, and sleeps 100 ms at most: the shell's
// fg gives a running job no signal, so it looks whether it is the
// foreground again. False when fd can give no more keys (hung up, closed):
// wait without it from then on.
bool wait_for_key(int fd, int timeout_ms);

}  // namespace terminal
