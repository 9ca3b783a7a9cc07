// The movie maker on a pseudo-terminal with the terminal display: graphics
// mode is entered after the notes and left before the closing text, and the
// terminal comes back on every way out.
//
// The movie runs as a job of a small shell, as it would from a real one: in
// a process group of its own that is the terminal's foreground, with the
// shell as its parent in the same session. Only then does Ctrl-Z stop it
// (the kernel ignores stop signals for orphaned process groups).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "terminal_screen.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string enter_alternate = "\x1b[?1049h";
const std::string leave_alternate = "\x1b[?1049l";
const std::string hide_cursor = "\x1b[?25l";
const std::string show_cursor = "\x1b[?25h";
const std::string braille = "\xe2\xa0";  // U+28xx: the page drawn in symbols
const std::string notes_end = "Hit any key to start making the movie.\r\n";
const std::string closing_start = "To view the movie you have just made";

struct Report {
    char kind;  // 'P' pid of the job, 'S' stopped, 'X' ended
    int value;
};

class MovieOnTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("wavemovie-display-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (job > 0 && !ended) {
            kill(job, SIGKILL);
            kill(job, SIGCONT);
            wait_for_end(10s);
        }
        if (shell > 0) waitpid(shell, nullptr, 0);
        if (master >= 0) close(master);
        if (reports >= 0) close(reports);
        fs::remove_all(dir);
    }

    // ignored: a signal the shell ignores before it starts the movie, as
    // nohup does, or 0.
    void start(long file_size_limit = -1, int ignored = 0)
    {
        int report_pipe[2];
        ASSERT_EQ(pipe(report_pipe), 0);
        winsize size{24, 80, 0, 0};
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // The terminal as the shell finds it, read before the movie can
        // change it.
        ASSERT_EQ(tcgetattr(master, &initial_modes), 0);
        shell = fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            close(master);
            if (login_tty(slave) != 0) _exit(127);
            run_shell(report_pipe[1], file_size_limit, ignored);
        }
        close(slave);
        close(report_pipe[1]);
        reports = report_pipe[0];
        ASSERT_TRUE(pump_until([&] { return job > 0; }, 10s));
    }

    // The shell: starts the movie as its foreground job and reports.
    [[noreturn]] void run_shell(int report, long file_size_limit, int ignored)
    {
        const pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpgrp());
            signal(SIGTTOU, SIG_DFL);
            if (ignored != 0) signal(ignored, SIG_IGN);
            if (chdir(dir.c_str()) != 0) _exit(127);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (file_size_limit >= 0) {
                rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // In a sanitizer build its own report of a SIGSEGV, SIGBUS or
            // SIGFPE would end the movie with status 1: let the default
            // action show, after the terminal is restored.
            const char *sanitizer = std::getenv("ASAN_OPTIONS");
            const std::string options =
                std::string(sanitizer ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            setenv("TERM", "xterm-256color", 1);
            unsetenv("WAVEMOVIE_DISPLAY");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("TERM_PROGRAM");
            execl(MOVIE_BINARY, MOVIE_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
        setpgid(child, child);
        Report r{'P', child};
        if (write(report, &r, sizeof r) != sizeof r) _exit(1);
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WUNTRACED) < 0) _exit(1);
            if (WIFSTOPPED(status)) {
                r = {'S', WSTOPSIG(status)};
            } else {
                r = {'X', WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
            }
            if (write(report, &r, sizeof r) != sizeof r) _exit(1);
            if (r.kind == 'X') _exit(0);
        }
    }

    // Reads the terminal and the shell's reports until `done` or the time
    // is up.
    template <class Done>
    bool pump_until(Done done, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fds[2] = {{terminal_ended ? -1 : master, POLLIN, 0}, {reports_ended ? -1 : reports, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) continue;
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                char buf[65536];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) out.append(buf, static_cast<std::size_t>(n));
                else terminal_ended = true;  // EIO: no process holds the terminal any more
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                Report r{};
                const ssize_t n = read(reports, &r, sizeof r);
                if (n <= 0) reports_ended = true;  // the shell is gone
                if (n == sizeof r) {
                    if (r.kind == 'P') job = r.value;
                    if (r.kind == 'S') stopped = true;
                    if (r.kind == 'X') {
                        ended = true;
                        status = r.value;
                    }
                }
            }
        }
        return true;
    }
    bool wait_for(const std::string &text, std::size_t from = 0, std::chrono::seconds limit = 30s)
    {
        return pump_until([&] { return out.find(text, from) != std::string::npos; }, limit);
    }
    bool wait_for_end(std::chrono::seconds limit = 60s)
    {
        // After the job ends the terminal may still hold output: it is read
        // to its end, which comes when the shell has followed the job out.
        const bool done = pump_until([&] { return ended; }, limit);
        if (done) pump_until([&] { return terminal_ended; }, 10s);
        return done;
    }
    // The end of what the terminal showed, for failure messages.
    std::string tail() const { return "terminal ended with:\n" + out.substr(out.size() > 2000 ? out.size() - 2000 : 0); }
    void send(const std::string &keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // The dialogue up to the start of graphics mode, and the first page
    // drawn.
    void start_graphics()
    {
        ASSERT_TRUE(wait_for("abort this program.\r\n"));
        send("y");
        ASSERT_TRUE(wait_for("kilobytes.\r\n"));
        send("term.mov\r");
        ASSERT_TRUE(wait_for(notes_end));
        send(" ");
        ASSERT_TRUE(wait_for(enter_alternate));
        entered = out.find(enter_alternate);
        ASSERT_TRUE(wait_for(braille, entered));
    }

    bool keys_are_raw()
    {
        termios now{};
        return tcgetattr(master, &now) == 0 && !(now.c_lflag & ECHO) && !(now.c_lflag & ICANON);
    }
    // The dialogue turns echo off just after its prompt is out.
    bool wait_for_raw_keys(std::chrono::seconds limit = 10s)
    {
        return pump_until([&] { return keys_are_raw(); }, limit);
    }

    std::string modes_text()
    {
        termios now{};
        const int r = tcgetattr(master, &now);
        char buf[200];
        snprintf(buf, sizeof buf, "r=%d lflag %x/%x iflag %x/%x oflag %x/%x", r, now.c_lflag, initial_modes.c_lflag,
                 now.c_iflag, initial_modes.c_iflag, now.c_oflag, initial_modes.c_oflag);
        return buf;
    }
    bool modes_restored()
    {
        termios now{};
        if (tcgetattr(master, &now) != 0) return false;
        return now.c_lflag == initial_modes.c_lflag && now.c_iflag == initial_modes.c_iflag &&
               now.c_oflag == initial_modes.c_oflag && now.c_cflag == initial_modes.c_cflag;
    }

    // Graphics mode between `from` and its end: the cursor comes back and
    // the alternate screen is left.
    void expect_left_after(std::size_t from)
    {
        const std::size_t left = out.find(leave_alternate, from);
        ASSERT_NE(left, std::string::npos) << "the alternate screen is left";
        const std::size_t cursor = out.rfind(show_cursor, left);
        EXPECT_TRUE(cursor != std::string::npos && cursor > from) << "the cursor is shown again";
        EXPECT_TRUE(modes_restored()) << "echo and line editing are back " << modes_text();
    }

    fs::path dir;
    pid_t shell = -1;
    pid_t job = -1;
    int master = -1;
    int reports = -1;
    bool stopped = false;
    bool ended = false;
    bool terminal_ended = false;
    bool reports_ended = false;
    int status = -1;
    std::size_t entered = 0;
    std::string out;
    termios initial_modes{};
};

TEST_F(MovieOnTerminal, GraphicsModeComesBetweenTheNotesAndTheClosingText)
{
    start();
    start_graphics();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 0) << tail();
    EXPECT_LT(out.find(notes_end), entered) << "the notes are written before graphics";
    EXPECT_NE(out.find(hide_cursor, entered), std::string::npos);
    expect_left_after(entered);
    const std::size_t left = out.find(leave_alternate, entered);
    const std::size_t closing = out.find(closing_start);
    ASSERT_NE(closing, std::string::npos);
    EXPECT_GT(closing, left) << "the closing text follows the restored text screen";
    EXPECT_EQ(fs::file_size(dir / "term.mov"), 280000u);

    // Between entering and leaving: updates placed cell by cell, never a
    // line feed, never the bottom row, never a clear after the one that
    // follows the question of what the terminal can draw.
    const std::string graphics = out.substr(entered + enter_alternate.size(), left - entered);
    TerminalScreen screen;
    screen.feed(graphics);
    EXPECT_EQ(screen.line_feeds, 0);
    EXPECT_EQ(screen.clears, 2) << "only the one that enters and the one after asking the terminal";
    EXPECT_LT(graphics.find("\x1b[c"), graphics.find("\xe2\xa0")) << "the terminal is asked before the first picture";
    EXPECT_LE(screen.max_row, 23) << "the bottom row stays free, so nothing scrolls";
    EXPECT_GT(screen.cells.size(), 1000u);
}

struct Ending {
    const char *name;
    int signal;
    bool by_key;  // Ctrl-C typed at the terminal
};
void PrintTo(const Ending &c, std::ostream *os) { *os << c.name; }

// Where the signal comes: the question's raw keys, or graphics mode.
enum class Phase { question, graphics };
void PrintTo(Phase p, std::ostream *os) { *os << (p == Phase::question ? "question" : "graphics"); }

class MovieOnTerminalEnding : public MovieOnTerminal, public ::testing::WithParamInterface<std::tuple<Phase, Ending>> {};

// Every signal whose default action ends the process.
TEST_P(MovieOnTerminalEnding, RestoresTheTerminalAndEndsByTheSignal)
{
    const auto [phase, e] = GetParam();
    start();
    if (phase == Phase::graphics) {
        start_graphics();
    } else {
        ASSERT_TRUE(wait_for("abort this program.\r\n"));
        ASSERT_TRUE(wait_for_raw_keys());
    }
    if (e.by_key) send("\x03"); else ASSERT_EQ(kill(job, e.signal), 0);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 128 + e.signal) << tail();
    if (phase == Phase::graphics) {
        expect_left_after(entered);
    } else {
        EXPECT_TRUE(modes_restored()) << "echo and line editing are back " << modes_text();
        EXPECT_EQ(out.find(enter_alternate), std::string::npos);
    }
    EXPECT_EQ(out.find(closing_start), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MovieOnTerminalEnding,
    ::testing::Combine(
        ::testing::Values(Phase::question, Phase::graphics),
        ::testing::Values(Ending{"CtrlC", SIGINT, true}, Ending{"Term", SIGTERM, false},
                          Ending{"Hangup", SIGHUP, false}, Ending{"Quit", SIGQUIT, false},
                          Ending{"Segfault", SIGSEGV, false}, Ending{"Abort", SIGABRT, false},
                          Ending{"BusError", SIGBUS, false}, Ending{"FloatingPoint", SIGFPE, false},
                          Ending{"IllegalInstruction", SIGILL, false}, Ending{"Trap", SIGTRAP, false},
                          Ending{"BadSystemCall", SIGSYS, false}, Ending{"BrokenPipe", SIGPIPE, false},
                          Ending{"User1", SIGUSR1, false}, Ending{"User2", SIGUSR2, false},
                          Ending{"Alarm", SIGALRM, false}, Ending{"CpuLimit", SIGXCPU, false},
                          Ending{"VirtualTimer", SIGVTALRM, false}, Ending{"Profiler", SIGPROF, false},
                          Ending{"InputOutput", SIGIO, false}, Ending{"Power", SIGPWR, false},
                          Ending{"StackFault", SIGSTKFLT, false}, Ending{"RealTimeMin", SIGRTMIN, false},
                          Ending{"RealTimeMinPlus5", SIGRTMIN + 5, false},
                          Ending{"RealTimeMax", SIGRTMAX, false})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) == Phase::question ? "Question" : "Graphics") +
               std::get<1>(info.param).name;
    });

// nohup: an ignored SIGHUP stays ignored, and the movie is finished.
TEST_F(MovieOnTerminal, AnIgnoredHangupStaysIgnored)
{
    start(-1, SIGHUP);
    start_graphics();
    ASSERT_EQ(kill(job, SIGHUP), 0);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 0) << tail();
    expect_left_after(entered);
    EXPECT_EQ(fs::file_size(dir / "term.mov"), 280000u);
}

// A FIFO as the movie whose reader goes away: the next frame's write meets
// SIGPIPE, which restores the terminal and ends the movie.
TEST_F(MovieOnTerminal, AFifoWhoseReaderQuitsEndsByBrokenPipeWithTheTerminalBack)
{
    ASSERT_EQ(mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
    start();
    // Opened after the shell's fork, so that the reader is only ours.
    const int reader = open((dir / "fifo.mov").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(wait_for("abort this program.\r\n"));
    send("y");
    ASSERT_TRUE(wait_for("kilobytes.\r\n"));
    send("fifo.mov\r");
    ASSERT_TRUE(wait_for(notes_end));
    close(reader);
    ASSERT_TRUE(wait_for_raw_keys());
    send(" ");
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 128 + SIGPIPE) << tail();
    const std::size_t graphics = out.find(enter_alternate);
    ASSERT_NE(graphics, std::string::npos);
    expect_left_after(graphics);
}

// The disc-full path: closegraph, then the text, then status 1.
TEST_F(MovieOnTerminal, AFullDiscLeavesGraphicsBeforeItsMessage)
{
    start(60000);  // the third frame's write comes up short
    start_graphics();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 1);
    expect_left_after(entered);
    const std::size_t message = out.find("Can't save image.  Disc is probably full.");
    ASSERT_NE(message, std::string::npos);
    EXPECT_GT(message, out.find(leave_alternate, entered));
}

TEST_F(MovieOnTerminal, CtrlZRestoresTheTerminalAndContinuingRedraws)
{
    start();
    start_graphics();
    send("\x1a");
    ASSERT_TRUE(pump_until([&] { return stopped; }, 10s)) << "Ctrl-Z stops the movie";
    expect_left_after(entered);
    const std::size_t stopped_at = out.size();
    ASSERT_EQ(kill(job, SIGCONT), 0);
    ASSERT_TRUE(wait_for(enter_alternate, stopped_at)) << "graphics mode comes back";
    const std::size_t back = out.find(enter_alternate, stopped_at);
    ASSERT_TRUE(wait_for(braille, back)) << "and the page is drawn again";
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 0) << tail();
    expect_left_after(back);
    EXPECT_EQ(fs::file_size(dir / "term.mov"), 280000u);
}

// Ctrl-Z at the question and at the notes key: the terminal is as it was
// found while the movie is stopped, and single keys come back with `fg`,
// even after a shell that put its own modes back.
TEST_F(MovieOnTerminal, CtrlZInTheDialogueRestoresTheTerminalAndContinuingGivesSingleKeysBack)
{
    start();
    const auto stop_and_continue = [&] {
        stopped = false;
        send("\x1a");
        ASSERT_TRUE(pump_until([&] { return stopped; }, 10s)) << "Ctrl-Z stops the movie";
        EXPECT_TRUE(modes_restored()) << "echo and line editing are back while stopped";
        ASSERT_EQ(tcsetattr(master, TCSANOW, &initial_modes), 0);  // what a shell does
        ASSERT_EQ(kill(job, SIGCONT), 0);
        ASSERT_TRUE(wait_for_raw_keys()) << "single keys come back";
    };
    ASSERT_TRUE(wait_for("abort this program.\r\n"));
    ASSERT_TRUE(wait_for_raw_keys());
    stop_and_continue();
    send("y");
    ASSERT_TRUE(wait_for("kilobytes.\r\n"));
    EXPECT_NE(out.find("abort this program.\r\n\r\nName the file"), std::string::npos)
        << "the key was not echoed, and no Enter was needed";
    // Stopped while the name is edited: bracketed paste goes off with the
    // raw keys and comes back with them, and the name goes on where it was.
    ASSERT_TRUE(wait_for("\x1b[?2004h"));
    const std::size_t typed = out.size();
    send("te");
    ASSERT_TRUE(wait_for("te", typed)) << "echoed";
    const std::size_t before_stop = out.size();
    stop_and_continue();
    EXPECT_NE(out.find("\x1b[?2004l", before_stop), std::string::npos) << "paste mode off while stopped";
    ASSERT_TRUE(wait_for("\x1b[?2004h", out.find("\x1b[?2004l", before_stop))) << "and on again";
    send("rm.mov\r");
    ASSERT_TRUE(wait_for(notes_end));
    ASSERT_TRUE(wait_for_raw_keys());
    stop_and_continue();
    send(" ");
    ASSERT_TRUE(wait_for(enter_alternate, 0, 10s)) << "one key starts the movie";
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 0) << tail();
    ASSERT_TRUE(fs::exists(dir / "term.mov")) << tail();
    EXPECT_EQ(fs::file_size(dir / "term.mov"), 280000u);
}

TEST_F(MovieOnTerminal, AResizedTerminalIsRefitted)
{
    start();
    start_graphics();
    winsize larger{40, 120, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);  // the kernel sends SIGWINCH
    const std::size_t resized = out.size();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(status, 0);
    const std::size_t left = out.find(leave_alternate, resized);
    ASSERT_NE(left, std::string::npos);
    TerminalScreen screen;
    screen.feed(out.substr(resized, left - resized));
    EXPECT_GE(screen.clears, 1) << "the old picture is cleared once";
    EXPECT_GT(screen.max_row, 30) << "the picture grows into the new rows";
    EXPECT_LE(screen.max_row, 39) << "and keeps the new bottom row free";
}

}  // namespace
