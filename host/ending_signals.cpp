// ending_signals.cpp — the handlers of the signals that end the process, and
// the cleanups they run.
//
// Everything the handler does is async-signal-safe: the cleanups (see the
// header), sigaction and raise, on tables filled in while the signals were
// blocked.
#include "ending_signals.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <pthread.h>

namespace ending_signals {
namespace {

// SIGRTMIN to SIGRTMAX are added at run time.
constexpr int fixed_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <typename Each>
void for_each_signal(Each each)
{
    for (const int s : fixed_signals) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

std::array<Cleanup, 8> cleanups{};
volatile std::sig_atomic_t cleanup_count = 0;
bool installed = false;

// The action each signal had before ours, by signal number: the ending
// signals', and those of the handlers installed for others (install()).
struct Previous {
    bool ours = false;
    struct sigaction action {};
};
std::array<Previous, NSIG> previous{};

void put_back_actions()
{
    for (int s = 1; s < NSIG; ++s) {
        Previous &entry = previous[static_cast<std::size_t>(s)];
        if (entry.ours) sigaction(s, &entry.action, nullptr);
        entry.ours = false;
    }
}

// `handler` for `signal`, with `mask` blocked while it runs and interrupted
// calls restarted, the action before it kept; an ignored signal stays
// ignored. False when nothing was installed.
bool install_with(int signal, void (*handler)(int), const sigset_t &mask)
{
    Previous &entry = previous[static_cast<std::size_t>(signal)];
    entry.ours = false;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, nullptr, &entry.action) != 0) return false;
    if (entry.action.sa_handler == SIG_IGN && !(entry.action.sa_flags & SA_SIGINFO)) return false;
    if (sigaction(signal, &action, nullptr) != 0) return false;
    entry.ours = true;
    return true;
}

void on_ending_signal(int signal)
{
    const int saved_errno = errno;
    const int count = cleanup_count;
    cleanup_count = 0;
    for (int i = count; i-- > 0;) cleanups[static_cast<std::size_t>(i)]();
    put_back_actions();
    // Still blocked here, so the signal waits until this handler returns and
    // then meets the action that was there before: the program's own handler
    // or the default, which ends the process with this signal as its status.
    raise(signal);
    errno = saved_errno;
}

void install_ending(int signal)
{
    // A cleanup must not be cut short by any other handler.
    sigset_t all;
    sigfillset(&all);
    install_with(signal, on_ending_signal, all);
}

}  // namespace

sigset_t signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for_each_signal([&set](int s) { sigaddset(&set, s); });
    return set;
}

Held::Held()
{
    const sigset_t set = signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
}

Held::Held(const sigset_t &also)
{
    sigset_t set = signal_set();
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&also, s) == 1) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
}

Held::~Held() { pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr); }

void add_cleanup(Cleanup cleanup)
{
    const Held held;
    const int count = cleanup_count;
    for (int i = 0; i < count; ++i)
        if (cleanups[static_cast<std::size_t>(i)] == cleanup) return;
    assert(count < static_cast<int>(cleanups.size()) && "more cleanups than ending_signals keeps");
    if (count >= static_cast<int>(cleanups.size())) return;
    cleanups[static_cast<std::size_t>(count)] = cleanup;
    cleanup_count = count + 1;
    if (installed) return;
    installed = true;
    for_each_signal(install_ending);
}

bool install(int signal, void (*handler)(int), const sigset_t &mask)
{
    const Held held;
    if (signal <= 0 || signal >= NSIG) return false;
    return install_with(signal, handler, mask);
}

void ignore(int signal)
{
    const Held held;
    if (signal <= 0 || signal >= NSIG) return;
    previous[static_cast<std::size_t>(signal)].ours = false;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace ending_signals
