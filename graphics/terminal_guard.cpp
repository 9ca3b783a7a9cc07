/*
 * Keeps one terminal's modes in shared state, which the exit hook and the signal handler write
 * back through restore().
 */
#include "terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace terminal_guard {

namespace {

int guarded_fd = -1;
termios saved_modes{};

void on_fatal_signal(int sig)
{
    restore();
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this takes effect on return.
    raise(sig);
}

}  // namespace

void protect(int fd)
{
    if (guarded_fd >= 0 || !isatty(fd) || tcgetattr(fd, &saved_modes) != 0) return;
    // Set only once the modes are read; until then restore() does nothing.
    guarded_fd = fd;
    std::atexit(restore);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal already ignored, such as SIGHUP under nohup, stays ignored.
        if (old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
}

void restore()
{
    if (guarded_fd >= 0) tcsetattr(guarded_fd, TCSANOW, &saved_modes);
}

}  // namespace terminal_guard
