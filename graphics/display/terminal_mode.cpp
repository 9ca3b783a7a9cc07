// terminal_mode.cpp — entering and leaving graphics mode on a terminal, and
// the signal handlers that restore it.
//
// Everything a handler does is async-signal-safe: write(2), tcsetattr,
// tcgetpgrp, sigaction, sigprocmask and raise, on state set up before the
// handlers were installed.
#include "terminal_mode.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace terminal_mode {
namespace {

// Alternate screen (xterm's 1049 also saves the cursor), cursor hidden,
// cursor home, screen cleared.
constexpr char enter_bytes[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
// CAN aborts an escape sequence or sixel image that a signal cut short; then
// end synchronized output (an update may be half sent), reset the attributes,
// show the cursor, leave the alternate screen.
constexpr char leave_bytes[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

enum State : int { off = 0, on = 1, suspended = 2 };

constexpr std::array<int, 11> ending_signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                                SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array<int, 3> session_signals = {SIGTSTP, SIGCONT, SIGWINCH};

int tty_fd = -1;
termios saved_modes{};
termios graphics_modes{};
volatile std::sig_atomic_t state = off;
volatile std::sig_atomic_t resized_flag = 0;
volatile std::sig_atomic_t redraw_flag = 0;

struct Installed {
    int signal;
    bool ours;
    struct sigaction previous;
};
std::array<Installed, ending_signals.size() + session_signals.size()> installed{};
bool exit_hook_registered = false;

void write_all(const char *bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = write(tty_fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Both run in handlers.
void restore_terminal()
{
    write_all(leave_bytes, sizeof leave_bytes - 1);
    // TCSAFLUSH also drops the keys typed at the graphics screen, so they do
    // not reach the shell or the text that follows.
    tcsetattr(tty_fd, TCSAFLUSH, &saved_modes);
}

void apply_graphics_mode()
{
    tcsetattr(tty_fd, TCSADRAIN, &graphics_modes);
    write_all(enter_bytes, sizeof enter_bytes - 1);
}

bool in_foreground() { return tcgetpgrp(tty_fd) == getpgrp(); }

void put_back_handlers()
{
    for (Installed &entry : installed) {
        if (entry.ours) sigaction(entry.signal, &entry.previous, nullptr);
        entry.ours = false;
    }
}

void on_ending_signal(int signal)
{
    int saved_errno = errno;
    if (state == on) restore_terminal();
    state = off;
    put_back_handlers();
    // Still blocked here, so the signal waits until this handler returns and
    // then meets the action that was there before: the program's own handler
    // or the default, which ends the process with this signal as its status.
    raise(signal);
    errno = saved_errno;
}

void on_stop_signal(int)
{
    int saved_errno = errno;
    if (state == on) {
        restore_terminal();
        state = suspended;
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
    if (state == suspended && in_foreground()) {
        apply_graphics_mode();
        state = on;
        redraw_flag = 1;
    }
    errno = saved_errno;
}

void on_continue_signal(int)
{
    int saved_errno = errno;
    if (state == on) {
        // Stopped by a signal we could not see (SIGSTOP): the shell may have
        // reset the modes and drawn over the screen.
        tcsetattr(tty_fd, TCSADRAIN, &graphics_modes);
        redraw_flag = 1;
    } else if (state == suspended && in_foreground()) {
        apply_graphics_mode();
        state = on;
        redraw_flag = 1;
    }
    errno = saved_errno;
}

void on_resize_signal(int) { resized_flag = 1; }

void install(std::size_t slot, int signal, void (*handler)(int))
{
    Installed &entry = installed[slot];
    entry.signal = signal;
    entry.ours = false;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A restoring handler must not be cut short by another one.
    for (int s : ending_signals) sigaddset(&action.sa_mask, s);
    for (int s : session_signals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, nullptr, &entry.previous) != 0) return;
    // nohup and friends ignore SIGHUP on purpose: keep it that way.
    if (entry.previous.sa_handler == SIG_IGN && !(entry.previous.sa_flags & SA_SIGINFO)) return;
    if (sigaction(signal, &action, nullptr) == 0) entry.ours = true;
}

void install_handlers()
{
    std::size_t slot = 0;
    for (int s : ending_signals) install(slot++, s, on_ending_signal);
    install(slot++, SIGTSTP, on_stop_signal);
    install(slot++, SIGCONT, on_continue_signal);
    install(slot++, SIGWINCH, on_resize_signal);
}

// Handlers see a consistent state only if they cannot run while the main
// thread changes it.
struct BlockedSignals {
    sigset_t old_mask;
    BlockedSignals()
    {
        sigset_t mask;
        sigemptyset(&mask);
        for (int s : ending_signals) sigaddset(&mask, s);
        for (int s : session_signals) sigaddset(&mask, s);
        sigprocmask(SIG_BLOCK, &mask, &old_mask);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &old_mask, nullptr); }
};

void leave_at_exit() { leave(); }

}  // namespace

bool enter(int fd)
{
    if (state != off || !isatty(fd)) return false;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    std::fflush(nullptr);
    BlockedSignals blocked;
    tty_fd = fd;
    saved_modes = modes;
    graphics_modes = modes;
    graphics_modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    graphics_modes.c_cc[VMIN] = 1;
    graphics_modes.c_cc[VTIME] = 0;
    resized_flag = 0;
    redraw_flag = 0;
    install_handlers();
    if (!exit_hook_registered) exit_hook_registered = std::atexit(leave_at_exit) == 0;
    apply_graphics_mode();
    state = on;
    return true;
}

void leave()
{
    if (state == off) return;
    BlockedSignals blocked;
    if (state == on) restore_terminal();
    state = off;
    put_back_handlers();
}

bool on_screen() { return state == on; }

unsigned take_events()
{
    BlockedSignals blocked;
    if (state == suspended && in_foreground()) {
        apply_graphics_mode();
        state = on;
        redraw_flag = 1;
    }
    unsigned events = no_event;
    if (resized_flag) events |= resized;
    if (redraw_flag) events |= redraw;
    resized_flag = 0;
    redraw_flag = 0;
    return events;
}

const char *leave_sequence() { return leave_bytes; }

}  // namespace terminal_mode
