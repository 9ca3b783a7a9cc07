// ending_signals.h — the one owner of the signals that end the process.
//
// What must not outlive the process (the terminal's modes, a temporary file
// half written) is put right by a cleanup that its module registers here; no
// other code installs a handler for these signals or changes what they do.
//
// USAGE
//   ending_signals::add_cleanup(remove_my_file);  // from now on, on the way out
//   {
//       ending_signals::Held held;                 // no cleanup runs meanwhile
//       ... change what remove_my_file reads ...
//   }
//   ending_signals::ignore(SIGXFSZ);                // a write beyond the file
//                                                   // size limit then fails
//   ending_signals::install(SIGWINCH, on_resize, mask);  // a handler of one's
//                                                   // own, put back on the way out
//
// The signals: every one whose default action ends the process, SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN..SIGRTMAX,
// and the crashes SIGSEGV SIGBUS SIGFPE SIGILL SIGABRT SIGTRAP SIGSYS
// (SIGKILL cannot be caught).
//
// From the first add_cleanup() on, each of them runs every cleanup, the
// newest first, puts back the actions that were there before ours (of the
// handlers install() put in for other signals too), and then meets the
// action that was there before: the program's own handler, or the default,
// which ends the process with the usual status for that signal.
// The cleanups run once: after that the handlers are gone. Signals that were
// ignored stay ignored (nohup, a program's SIGXFSZ).
//
// A cleanup runs in a signal handler, with every other signal blocked: it
// may only make async-signal-safe calls (write, unlink, tcsetattr,
// sigaction...), on state that was whole before it was registered or that
// is changed only while Held.
#pragma once

#include <signal.h>

namespace ending_signals {

using Cleanup = void (*)();

// Registers `cleanup`, and installs the handlers on the first call. A
// cleanup registered again is kept once. At most 8 cleanups: one more is a
// programmer's mistake (asserted).
void add_cleanup(Cleanup cleanup);

// `signal` (one of the ending signals) ignored from now on, before or after
// the handlers are installed.
void ignore(int signal);

// The ending signals, for the mask of a handler that must not be cut short
// by one of them.
sigset_t signal_set();

// A handler of the program's own for `signal`, one that does not end the
// process (the terminal's stop, continue and resize: terminal.h), installed
// here as the ending signals' handlers are: with `mask` blocked while it
// runs and interrupted calls restarted, the action that was there kept. It
// is put back with those of the ending signals when one of them ends the
// process, before that signal meets its own action. A signal that is
// ignored stays ignored: false then, and nothing is installed.
bool install(int signal, void (*handler)(int), const sigset_t &mask);

// The ending signals, blocked for as long as it lives (and `also`, when
// given): a handler cannot run while the state it reads is changed.
class Held {
public:
    Held();
    explicit Held(const sigset_t &also);
    ~Held();
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    sigset_t old_mask_;
};

}  // namespace ending_signals
