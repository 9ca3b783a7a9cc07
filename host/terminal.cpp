// terminal.cpp — the terminal's saved modes, raw keys, graphics mode, and the
// handlers that restore them.
//
// Everything a handler does is async-signal-safe: write(2), tcsetattr,
// tcgetpgrp, sigaction, sigprocmask and raise, on state set up before the
// handlers were installed. The signals that end the process belong to
// ending_signals.h: restoring is one of its cleanups.
#include "terminal.h"

#include "ending_signals.h"
#include "fd_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {
namespace {

// Alternate screen (xterm's 1049 also saves the cursor), cursor hidden,
// cursor home, screen cleared.
constexpr char enter_bytes[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
// CAN aborts an escape sequence or sixel image that a signal cut short; then
// end synchronized output (an update may be half sent), reset the attributes,
// show the cursor, leave the alternate screen.
constexpr char leave_bytes[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

// Bracketed paste (mode 2004) on and off: pasted text then comes between
// ESC [ 200 ~ and ESC [ 201 ~, so that a line editor can tell it from keys.
constexpr char paste_on_bytes[] = "\x1b[?2004h";
constexpr char paste_off_bytes[] = "\x1b[?2004l";

// How often a process continued out of the foreground (bg) that waits for
// keys looks whether it is the terminal's foreground again.
constexpr int background_look_ms = 100;

// raw_keys and graphics are stopped (Ctrl-Z) as suspended_raw_keys and
// suspended_graphics: the terminal has its saved modes until the process is
// continued in the foreground, and then the mode comes back.
enum State : int {
    cooked = 0,
    raw_keys = 1,
    graphics = 2,
    suspended_graphics = 3,
    suspended_raw_keys = 4,
};

// Stop, continue and resize: the signals of the terminal's session.
constexpr int session_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// The terminal: the descriptor its modes are set through (which tells what
// terminal it is), the modes it had when the module first saw it, and those
// modes without echo and line editing, which both raw keys and graphics
// mode run in.
int modes_fd = -1;
termios saved_modes{};
termios raw_modes{};
// Graphics mode: where its screen is written.
int screen_fd = -1;
// Raw keys of a line editor: where bracketed paste was asked for; -1 when
// it was not.
int paste_fd = -1;

volatile std::sig_atomic_t state = cooked;
volatile std::sig_atomic_t resized_flag = 0;
volatile std::sig_atomic_t redraw_flag = 0;

sigset_t session_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : session_signals) sigaddset(&set, s);
    return set;
}
const sigset_t session = session_signal_set();

// The session signals and those that end the process: blocked while a
// session handler runs, and while the main thread changes the state that
// the handlers read.
sigset_t handled_signals()
{
    sigset_t set = ending_signals::signal_set();
    for (int s : session_signals) sigaddset(&set, s);
    return set;
}

// The terminal as it was found; from graphics mode, the normal screen too.
// Runs in handlers. In the other states the terminal has its saved modes.
void restore_terminal()
{
    if (modes_fd < 0) return;
    if (state == graphics) {
        host::write_all(screen_fd, leave_bytes, sizeof leave_bytes - 1);
        // TCSAFLUSH also drops the keys typed at the graphics screen, so they
        // do not reach the shell or the text that follows.
        tcsetattr(modes_fd, TCSAFLUSH, &saved_modes);
    } else if (state == raw_keys) {
        if (paste_fd >= 0) host::write_all(paste_fd, paste_off_bytes, sizeof paste_off_bytes - 1);
        tcsetattr(modes_fd, TCSANOW, &saved_modes);
    }
}

void apply_raw_keys()
{
    tcsetattr(modes_fd, TCSANOW, &raw_modes);
    if (paste_fd >= 0) host::write_all(paste_fd, paste_on_bytes, sizeof paste_on_bytes - 1);
}

void apply_graphics_mode()
{
    tcsetattr(modes_fd, TCSADRAIN, &raw_modes);
    host::write_all(screen_fd, enter_bytes, sizeof enter_bytes - 1);
}

bool in_foreground() { return tcgetpgrp(modes_fd) == getpgrp(); }

// On the way out by a signal; then the handlers that were there before
// ours have the session signals again (ending_signals.h puts them back).
void restore_on_ending_signal()
{
    restore_terminal();
    state = cooked;
}

// After a stop: the mode that was in force comes back once the process is
// the terminal's foreground again. Continued in the background, it keeps
// the saved modes; reading the terminal then stops it (SIGTTIN) until `fg`.
void resume_if_foreground()
{
    if (state == suspended_graphics && in_foreground()) {
        apply_graphics_mode();
        state = graphics;
        redraw_flag = 1;
    } else if (state == suspended_raw_keys && in_foreground()) {
        apply_raw_keys();
        state = raw_keys;
        // A line being edited is drawn again where the shell left the cursor.
        if (paste_fd >= 0) redraw_flag = 1;
    }
}

void on_stop_signal(int)
{
    int saved_errno = errno;
    if (state == graphics) {
        restore_terminal();
        state = suspended_graphics;
    } else if (state == raw_keys) {
        restore_terminal();
        state = suspended_raw_keys;
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop_only, old_mask;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_only, &old_mask);  // the process stops here
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    resume_if_foreground();
    errno = saved_errno;
}

void on_continue_signal(int)
{
    int saved_errno = errno;
    // Stopped by a signal we could not see (SIGSTOP, SIGTTIN): the shell may
    // have reset the modes and drawn over the screen.
    if (state == graphics) {
        tcsetattr(modes_fd, TCSADRAIN, &raw_modes);
        redraw_flag = 1;
    } else if (state == raw_keys) {
        if (in_foreground()) {
            apply_raw_keys();
            if (paste_fd >= 0) redraw_flag = 1;
        }
    } else {
        resume_if_foreground();
    }
    errno = saved_errno;
}

void on_resize_signal(int) { resized_flag = 1; }

void install_handlers()
{
    ending_signals::add_cleanup(restore_on_ending_signal);
    // A restoring handler must not be cut short by another one.
    const sigset_t mask = handled_signals();
    ending_signals::install(SIGTSTP, on_stop_signal, mask);
    ending_signals::install(SIGCONT, on_continue_signal, mask);
    ending_signals::install(SIGWINCH, on_resize_signal, mask);
}

// Handlers see a consistent state only if they cannot run while the main
// thread changes it.
struct BlockedSignals {
    ending_signals::Held held{session};
};

void restore_at_exit()
{
    leave_graphics();
    BlockedSignals blocked;
    restore_terminal();
    state = cooked;
}

termios without_echo_and_editing(termios modes)
{
    modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// True when fd is the terminal the module keeps. The first terminal it is
// given becomes that terminal: its modes are saved, and the exit hook and the
// signal handlers are installed.
bool keep_terminal(int fd)
{
    if (isatty(fd) != 1) return false;
    if (modes_fd >= 0) return host::same_terminal(fd, modes_fd);
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    BlockedSignals blocked;
    modes_fd = fd;
    saved_modes = modes;
    raw_modes = without_echo_and_editing(modes);
    std::atexit(restore_at_exit);
    install_handlers();
    return true;
}

}  // namespace

bool begin_raw_keys(int fd)
{
    if (state != cooked || !keep_terminal(fd)) return false;
    BlockedSignals blocked;
    if (tcsetattr(modes_fd, TCSANOW, &raw_modes) != 0) return false;
    state = raw_keys;
    return true;
}

bool begin_line_keys(int fd, int echo_fd)
{
    if (!begin_raw_keys(fd)) return false;
    std::fflush(stdout);
    BlockedSignals blocked;
    paste_fd = echo_fd;
    resized_flag = 0;
    redraw_flag = 0;
    host::write_all(paste_fd, paste_on_bytes, sizeof paste_on_bytes - 1);
    return true;
}

void end_raw_keys()
{
    if (state != raw_keys && state != suspended_raw_keys) return;
    BlockedSignals blocked;
    restore_terminal();
    state = cooked;
    paste_fd = -1;
}

bool enter_graphics(int fd)
{
    if (state == graphics || state == suspended_graphics || !keep_terminal(fd)) return false;
    end_raw_keys();
    std::fflush(nullptr);
    BlockedSignals blocked;
    screen_fd = fd;
    resized_flag = 0;
    redraw_flag = 0;
    apply_graphics_mode();
    state = graphics;
    return true;
}

void leave_graphics()
{
    if (state != graphics && state != suspended_graphics) return;
    BlockedSignals blocked;
    restore_terminal();
    state = cooked;
}

bool graphics_on_screen() { return state == graphics; }

bool wait_for_key(int fd, int timeout_ms)
{
    // The session signals stay blocked while the flags are looked at, and
    // ppoll lets them in only while it sleeps: one that comes in between
    // ends the sleep instead of being missed until the next key.
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &session, &old_mask);
    const bool suspended = state == suspended_graphics || state == suspended_raw_keys;
    const bool event_waiting = resized_flag || redraw_flag || (suspended && in_foreground());
    bool usable = true;
    if (!event_waiting) {
        // Out of the foreground, the keys typed are not ours, and the shell's
        // fg gives a job that runs (bg) no signal: look again now and then.
        const bool watch = fd >= 0 && !suspended;
        if (suspended && (timeout_ms < 0 || timeout_ms > background_look_ms)) timeout_ms = background_look_ms;
        pollfd key{fd, POLLIN, 0};
        const timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        const int ready = ppoll(watch ? &key : nullptr, watch ? 1 : 0, timeout_ms < 0 ? nullptr : &limit, &old_mask);
        usable = !(ready > 0 && (key.revents & (POLLHUP | POLLERR | POLLNVAL)));
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return usable;
}

unsigned take_events()
{
    BlockedSignals blocked;
    resume_if_foreground();
    unsigned events = no_event;
    if (resized_flag) events |= resized;
    if (redraw_flag) events |= redraw;
    resized_flag = 0;
    redraw_flag = 0;
    return events;
}

}  // namespace terminal
