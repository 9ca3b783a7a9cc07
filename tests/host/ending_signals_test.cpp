// The one owner of the signals that end the process: every cleanup runs,
// newest first, and the process still ends as the signal would have ended
// it; what was ignored stays ignored, a program's own handler is still
// reached, and a held signal waits.
#include "ending_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the cleanups of a child say that they ran: one letter each.
int said_fd = -1;
void say(char letter) { [[maybe_unused]] const ssize_t n = write(said_fd, &letter, 1); }
void first_cleanup() { say('a'); }
void second_cleanup() { say('b'); }

struct ChildEnd {
    int status = 0;
    std::string said;
};

// Runs `body` in a child that starts with the default action for every
// signal it raises; what its cleanups said, and how it ended.
template <class Body> ChildEnd in_child(Body body)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        said_fd = fds[1];
        body();
        _exit(0);
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    EXPECT_EQ(waitpid(child, &end.status, 0), child);
    return end;
}

void set_action(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

TEST(EndingSignals, EveryCleanupRunsNewestFirstAndTheSignalStillEndsTheProcess)
{
    // SIGABRT stands for the crashes: a sanitizer keeps the others itself.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGXCPU, SIGABRT, SIGRTMIN + 2}) {
        const ChildEnd end = in_child([signal] {
            set_action(signal, SIG_DFL);
            ending_signals::add_cleanup(first_cleanup);
            ending_signals::add_cleanup(second_cleanup);
            ending_signals::add_cleanup(first_cleanup);  // kept once
            raise(signal);
            say('!');  // not reached
        });
        ASSERT_TRUE(WIFSIGNALED(end.status)) << signal;
        EXPECT_EQ(WTERMSIG(end.status), signal);
        EXPECT_EQ(end.said, "ba") << signal;
    }
}

TEST(EndingSignals, TheProgramsOwnHandlerIsReachedAfterTheCleanups)
{
    const ChildEnd end = in_child([] {
        set_action(SIGUSR2, [](int) {
            say('p');
            _exit(7);
        });
        ending_signals::add_cleanup(first_cleanup);
        raise(SIGUSR2);
        say('!');
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 7);
    EXPECT_EQ(end.said, "ap");
}

TEST(EndingSignals, IgnoredSignalsStayIgnored)
{
    // Ignored before the handlers came (nohup), and after (a file size
    // limit that is to fail a write instead).
    const ChildEnd end = in_child([] {
        set_action(SIGHUP, SIG_IGN);
        ending_signals::add_cleanup(first_cleanup);
        ending_signals::ignore(SIGXFSZ);
        raise(SIGHUP);
        raise(SIGXFSZ);
        say('x');
        raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
    EXPECT_EQ(end.said, "xa");
}

TEST(EndingSignals, AHeldSignalWaitsUntilTheHoldEnds)
{
    const ChildEnd end = in_child([] {
        set_action(SIGTERM, SIG_DFL);
        ending_signals::add_cleanup(first_cleanup);
        {
            const ending_signals::Held held;
            raise(SIGTERM);
            say('h');
        }
        say('!');
    });
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
    EXPECT_EQ(end.said, "ha");
}

// A handler of the program's own for a signal that does not end the process
// (the terminal's resize, say) is installed by the one owner: it runs while
// the process lives, and the action before it is back once an ending signal
// has run the cleanups, before that signal meets the program's own handler.
// A signal that was ignored stays ignored.
TEST(EndingSignals, AHandlerOfItsOwnIsPutBackOnTheWayOut)
{
    const ChildEnd end = in_child([] {
        set_action(SIGWINCH, [](int) { say('w'); });  // the action before
        set_action(SIGURG, SIG_IGN);
        set_action(SIGUSR2, [](int) {
            // On the way out: the action before is SIGWINCH's again.
            raise(SIGWINCH);
            _exit(7);
        });
        ending_signals::add_cleanup(first_cleanup);
        sigset_t mask;
        sigemptyset(&mask);
        if (!ending_signals::install(SIGWINCH, [](int) { say('o'); }, mask)) say('!');
        if (ending_signals::install(SIGURG, [](int) { say('!'); }, mask)) say('!');
        raise(SIGWINCH);
        raise(SIGURG);
        raise(SIGUSR2);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 7);
    EXPECT_EQ(end.said, "oaw");
}
