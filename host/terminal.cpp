// terminal.cpp — the terminal's saved modes, raw keys, graphics mode, and the
// handlers that restore them.
//
// Everything a handler does is async-signal-safe: write(2), tcsetattr,
// tcgetpgrp, sigaction, sigprocmask and raise, on state set up before the
// handlers were installed.
#include "terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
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

enum State : int { cooked = 0, raw_keys = 1, graphics = 2, suspended = 3 };

// Signals that end the program and restore the terminal from the first call
// on, and those that are also taken while graphics mode is on.
constexpr std::array<int, 4> interrupt_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 7> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::array<int, 3> session_signals = {SIGTSTP, SIGCONT, SIGWINCH};

// The terminal: the descriptor its modes are set through, the device it is,
// and the modes it had when the module first saw it.
int modes_fd = -1;
dev_t terminal_device = 0;
termios saved_modes{};
// Graphics mode: where its screen is written, and the modes it runs in.
int screen_fd = -1;
termios graphics_modes{};

volatile std::sig_atomic_t state = cooked;
volatile std::sig_atomic_t resized_flag = 0;
volatile std::sig_atomic_t redraw_flag = 0;

struct Installed {
    int signal = 0;
    bool ours = false;
    struct sigaction previous {};
};
std::array<Installed, interrupt_signals.size()> interrupt_slots{};
std::array<Installed, crash_signals.size() + session_signals.size()> graphics_slots{};

void write_all(int fd, const char *bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// The terminal as it was found; from graphics mode, the normal screen too.
// Runs in handlers.
void restore_terminal()
{
    if (modes_fd < 0) return;
    if (state == graphics) {
        write_all(screen_fd, leave_bytes, sizeof leave_bytes - 1);
        // TCSAFLUSH also drops the keys typed at the graphics screen, so they
        // do not reach the shell or the text that follows.
        tcsetattr(modes_fd, TCSAFLUSH, &saved_modes);
        return;
    }
    tcsetattr(modes_fd, TCSANOW, &saved_modes);
}

void apply_graphics_mode()
{
    tcsetattr(modes_fd, TCSADRAIN, &graphics_modes);
    write_all(screen_fd, enter_bytes, sizeof enter_bytes - 1);
}

bool in_foreground() { return tcgetpgrp(modes_fd) == getpgrp(); }

template <std::size_t N>
void put_back(std::array<Installed, N> &slots)
{
    for (Installed &entry : slots) {
        if (entry.ours) sigaction(entry.signal, &entry.previous, nullptr);
        entry.ours = false;
    }
}

void on_ending_signal(int signal)
{
    int saved_errno = errno;
    restore_terminal();
    state = cooked;
    put_back(graphics_slots);
    put_back(interrupt_slots);
    // Still blocked here, so the signal waits until this handler returns and
    // then meets the action that was there before: the program's own handler
    // or the default, which ends the process with this signal as its status.
    raise(signal);
    errno = saved_errno;
}

void on_stop_signal(int)
{
    int saved_errno = errno;
    if (state == graphics) {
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
        state = graphics;
        redraw_flag = 1;
    }
    errno = saved_errno;
}

void on_continue_signal(int)
{
    int saved_errno = errno;
    if (state == graphics) {
        // Stopped by a signal we could not see (SIGSTOP): the shell may have
        // reset the modes and drawn over the screen.
        tcsetattr(modes_fd, TCSADRAIN, &graphics_modes);
        redraw_flag = 1;
    } else if (state == suspended && in_foreground()) {
        apply_graphics_mode();
        state = graphics;
        redraw_flag = 1;
    }
    errno = saved_errno;
}

void on_resize_signal(int) { resized_flag = 1; }

void install(Installed &entry, int signal, void (*handler)(int))
{
    entry.signal = signal;
    entry.ours = false;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A restoring handler must not be cut short by another one.
    for (int s : interrupt_signals) sigaddset(&action.sa_mask, s);
    for (int s : crash_signals) sigaddset(&action.sa_mask, s);
    for (int s : session_signals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, nullptr, &entry.previous) != 0) return;
    // nohup and friends ignore SIGHUP on purpose: keep it that way.
    if (entry.previous.sa_handler == SIG_IGN && !(entry.previous.sa_flags & SA_SIGINFO)) return;
    if (sigaction(signal, &action, nullptr) == 0) entry.ours = true;
}

void install_graphics_handlers()
{
    std::size_t slot = 0;
    for (int s : crash_signals) install(graphics_slots[slot++], s, on_ending_signal);
    install(graphics_slots[slot++], SIGTSTP, on_stop_signal);
    install(graphics_slots[slot++], SIGCONT, on_continue_signal);
    install(graphics_slots[slot++], SIGWINCH, on_resize_signal);
}

// Handlers see a consistent state only if they cannot run while the main
// thread changes it.
struct BlockedSignals {
    sigset_t old_mask;
    BlockedSignals()
    {
        sigset_t mask;
        sigemptyset(&mask);
        for (int s : interrupt_signals) sigaddset(&mask, s);
        for (int s : crash_signals) sigaddset(&mask, s);
        for (int s : session_signals) sigaddset(&mask, s);
        sigprocmask(SIG_BLOCK, &mask, &old_mask);
    }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &old_mask, nullptr); }
};

void restore_at_exit()
{
    leave_graphics();
    BlockedSignals blocked;
    restore_terminal();
    state = cooked;
}

// True when fd is the terminal the module keeps. The first terminal it is
// given becomes that terminal: its modes are saved, and the exit hook and the
// interrupt handlers are installed.
bool keep_terminal(int fd)
{
    struct stat info {};
    if (!isatty(fd) || fstat(fd, &info) != 0) return false;
    if (modes_fd >= 0) return info.st_rdev == terminal_device;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    BlockedSignals blocked;
    modes_fd = fd;
    terminal_device = info.st_rdev;
    saved_modes = modes;
    std::atexit(restore_at_exit);
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i)
        install(interrupt_slots[i], interrupt_signals[i], on_ending_signal);
    return true;
}

termios without_echo_and_editing(termios modes)
{
    modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

bool begin_raw_keys(int fd)
{
    if (state != cooked || !keep_terminal(fd)) return false;
    const termios raw = without_echo_and_editing(saved_modes);
    BlockedSignals blocked;
    if (tcsetattr(modes_fd, TCSANOW, &raw) != 0) return false;
    state = raw_keys;
    return true;
}

void end_raw_keys()
{
    if (state != raw_keys) return;
    BlockedSignals blocked;
    tcsetattr(modes_fd, TCSANOW, &saved_modes);
    state = cooked;
}

bool enter_graphics(int fd)
{
    if (state == graphics || state == suspended || !keep_terminal(fd)) return false;
    end_raw_keys();
    std::fflush(nullptr);
    BlockedSignals blocked;
    screen_fd = fd;
    graphics_modes = without_echo_and_editing(saved_modes);
    resized_flag = 0;
    redraw_flag = 0;
    install_graphics_handlers();
    apply_graphics_mode();
    state = graphics;
    return true;
}

void leave_graphics()
{
    if (state != graphics && state != suspended) return;
    BlockedSignals blocked;
    restore_terminal();
    state = cooked;
    put_back(graphics_slots);
}

bool graphics_on_screen() { return state == graphics; }

unsigned take_events()
{
    BlockedSignals blocked;
    if (state == suspended && in_foreground()) {
        apply_graphics_mode();
        state = graphics;
        redraw_flag = 1;
    }
    unsigned events = no_event;
    if (resized_flag) events |= resized;
    if (redraw_flag) events |= redraw;
    resized_flag = 0;
    redraw_flag = 0;
    return events;
}

}  // namespace terminal
