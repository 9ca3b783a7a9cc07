// child_watch.h — waiting for what a child process does, each wait with a
// deadline: for its output (a pseudo-terminal's master or a pipe) to show
// something, and for its end. The waits block in poll() on the output and on
// a pidfd of the child, so they wake when something happens, not on a clock.
//
// USAGE
//   test_wait::ChildWatch child(pid, master);
//   ASSERT_TRUE(child.shows("First file: "));        // the output so far: child.output
//   write(master, "r", 1);
//   EXPECT_TRUE(child.running());
//   EXPECT_EQ(child.exit_status(), 0);               // -1: not ended in time
//
// The watch reads the descriptor but never closes it. A child still running
// when the watch goes is killed and reaped; one that has ended is reaped by
// the watch and never signalled again (its pid may belong to another process
// by then).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace test_wait {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ChildWatch {
public:
    // output_fd: where the child's output is read, or -1 to watch its end only.
    ChildWatch(pid_t pid, int output_fd)
        // Through syscall(): Debian's C library declares pidfd_open without
        // C++ linkage.
        : pid_(pid), fd_(output_fd), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ChildWatch(const ChildWatch &) = delete;
    ChildWatch &operator=(const ChildWatch &) = delete;
    ~ChildWatch()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) close(pidfd_);
    }

    // Reads the output until done() holds, or `limit` passes, or nothing
    // more can come (the output has ended and so has the child). True when
    // done() held.
    template <class Done>
    bool until(Done done, std::chrono::milliseconds limit = 10s)
    {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!done()) {
            if ((fd_ < 0 && ended_) || Clock::now() >= deadline) return false;
            step(deadline);
        }
        return true;
    }

    // Until the output holds `text` at or after byte `from`.
    bool shows(const std::string &text, std::size_t from = 0, std::chrono::milliseconds limit = 10s)
    {
        return until([&] { return output.find(text, from) != std::string::npos; }, limit);
    }

    // Whether the child is still running, reaping it if it has ended.
    bool running()
    {
        if (!ended_) reap(WNOHANG);
        return !ended_;
    }

    // Waits for the child's end and for the end of its output (every byte it
    // wrote has been read); its exit status, 128 + the signal that ended it,
    // or -1 when it had not ended by the deadline.
    int exit_status(std::chrono::milliseconds limit = 10s)
    {
        until([&] { return ended_ && fd_ < 0; }, limit);
        return ended_ ? status_ : -1;
    }

    pid_t pid() const { return pid_; }

    std::string output;  // everything read so far

private:
    // One wait for output or for the end, until the deadline at most.
    void step(Clock::time_point deadline)
    {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {ended_ ? -1 : pidfd_, POLLIN, 0}};
        auto timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // Without a pidfd the end is looked for now and then.
        if (pidfd_ < 0 && !ended_) timeout = std::min<std::chrono::milliseconds>(timeout, 10ms);
        if (poll(fds, 2, static_cast<int>(std::max<std::chrono::milliseconds>(timeout, 0ms).count())) < 0) return;
        if (fds[0].revents) {
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) output.append(buf, static_cast<std::size_t>(n));
            // End of a pipe, or EIO from a terminal that no process holds
            // open any more.
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd_ = -1;
        }
        if (!ended_ && (fds[1].revents || pidfd_ < 0)) reap(WNOHANG);
    }

    void reap(int options)
    {
        int raw = 0;
        const pid_t r = waitpid(pid_, &raw, options);
        if (r == pid_) {
            ended_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
        } else if (r < 0 && errno == ECHILD) {
            ended_ = true;  // reaped elsewhere: the status is gone
        }
    }

    pid_t pid_;
    int fd_;
    int pidfd_;
    bool ended_ = false;
    int status_ = -1;
};

}  // namespace test_wait
