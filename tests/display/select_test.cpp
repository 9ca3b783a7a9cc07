// Which display open_display and open_display_for_viewing pick, and which
// libraries that loads. Each case runs in a child process of its own, so
// that nothing a previous case loaded is seen, with stdout on a
// pseudo-terminal or on a pipe, and a controlling terminal or none.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "power_on.h"
#include "display.h"
#include "display_format.h"
#include "graphics.h"
#include "live_screen.h"

namespace {

// Where the child's stdout goes.
enum class Out {
    terminal,            // a pseudo-terminal, its controlling terminal
    pipe,                // a pipe, in a session with no controlling terminal
    pipe_from_terminal,  // a pipe, with a pseudo-terminal as its controlling terminal
};

struct Choice {
    const char *name;
    Out out;
    bool viewing;  // open_display_for_viewing, not open_display
    const char *forced;  // WAVEMOVIE_DISPLAY, "" for unset
    const char *term;
    const char *x_display;  // DISPLAY, "" for unset
    bool over_ssh;
    const char *expected;
};
void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

std::string loaded_libraries()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    std::string text = all.str(), found;
    if (text.find("libchafa") != std::string::npos) found += " chafa";
    if (text.find("libSDL2") != std::string::npos) found += " SDL2";
    return found;
}

// Runs in the child: the chosen display's name and the libraries loaded.
[[noreturn]] void choose(const Choice &c, int report)
{
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SSH_CONNECTION");
    unsetenv("SSH_CLIENT");
    unsetenv("SSH_TTY");
    if (*c.forced) setenv("WAVEMOVIE_DISPLAY", c.forced, 1); else unsetenv("WAVEMOVIE_DISPLAY");
    if (*c.x_display) setenv("DISPLAY", c.x_display, 1); else unsetenv("DISPLAY");
    if (c.over_ssh) setenv("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22", 1);
    setenv("TERM", c.term, 1);
    std::string result;
    {
        auto display = (c.viewing ? host::open_display_for_viewing : host::open_display)(ega_display_format(640, 350, 7750, 10000));
        result = std::string(display->name()) + (display->visible() ? " visible" : " hidden") + " |" + loaded_libraries();
    }
    if (write(report, result.data(), result.size()) < 0) _exit(2);
    _exit(0);
}

std::string read_all(int fd)
{
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

class DisplayChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(DisplayChoice, PicksTheSinkAndLoadsOnlyItsLibrary)
{
    const Choice c = GetParam();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The terminal's screen, and the pipe that stdout may be instead.
    int screen = -1, out[2] = {-1, -1};
    if (c.out != Out::terminal) {
        ASSERT_EQ(pipe(out), 0);
    }
    pid_t child;
    if (c.out == Out::pipe) {
        child = fork();
        if (child == 0) {
            setsid();
        }
    } else {
        winsize size{24, 80, 0, 0};
        child = forkpty(&screen, nullptr, nullptr, &size);
    }
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (out[1] >= 0) dup2(out[1], STDOUT_FILENO);
        close(report[0]);
        choose(c, report[1]);
    }
    close(report[1]);
    if (out[1] >= 0) close(out[1]);
    // Read as it comes, which also keeps the child from blocking.
    const std::string on_terminal = screen >= 0 ? read_all(screen) : "";
    const std::string on_stdout = out[0] >= 0 ? read_all(out[0]) : "";
    int status = 0;
    waitpid(child, &status, 0);
    const std::string result = read_all(report[0]);
    close(report[0]);
    if (screen >= 0) close(screen);
    if (out[0] >= 0) close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result, c.expected);
    if (std::string(c.expected).rfind("none", 0) == 0) {
        EXPECT_EQ(on_terminal + on_stdout, "") << "the none display writes nothing at all";
    }
    if (c.out != Out::terminal) {
        EXPECT_EQ(on_stdout, "") << "nothing is drawn into the pipe";
    }
    if (std::string(c.expected).rfind("terminal", 0) == 0) {
        EXPECT_NE(on_terminal.find("\x1b[?1049h"), std::string::npos) << "drawn on the terminal";
    }
}

// The window cases use a desktop that is not there (DISPLAY=:99999): the
// window cannot open and the choice falls back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayChoice,
    ::testing::Values(
        Choice{"PipeIsNone", Out::pipe, false, "", "xterm", "", false, "none hidden |"},
        Choice{"PipeOnADesktopIsNone", Out::pipe, false, "", "xterm", ":99999", false, "none hidden |"},
        Choice{"PipeFromATerminalIsNone", Out::pipe_from_terminal, false, "", "xterm-256color", "", false,
               "none hidden |"},
        Choice{"DumbTerminalIsNone", Out::terminal, false, "", "dumb", "", false, "none hidden |"},
        Choice{"ForcedNoneOnATerminal", Out::terminal, false, "none", "xterm", "", false, "none hidden |"},
        Choice{"TerminalWithoutDesktop", Out::terminal, false, "", "xterm-256color", "", false,
               "terminal visible | chafa"},
        Choice{"NoWindowOverSsh", Out::terminal, false, "", "xterm-256color", ":99999", true,
               "terminal visible | chafa"},
        Choice{"WindowThatCannotOpenFallsBack", Out::terminal, false, "", "xterm-256color", ":99999", false,
               "terminal visible | chafa SDL2"},
        Choice{"ForcedWindowWithoutDesktop", Out::terminal, false, "window", "xterm-256color", "", false,
               "terminal visible | chafa SDL2"},
        Choice{"ForcedTerminalOnAPipeIsNone", Out::pipe_from_terminal, false, "terminal", "xterm-256color", "",
               false, "none hidden |"},
        Choice{"ForcedTerminalOnDumb", Out::terminal, false, "terminal", "dumb", "", false,
               "terminal visible | chafa"},
        // The viewer: where its user looks, whatever stdout is.
        Choice{"ViewingOnADesktopTriesTheWindowWhateverStdoutIs", Out::pipe, true, "", "dumb", ":99999", false,
               "none hidden | SDL2"},
        Choice{"ViewingFromATerminalDrawsOnItThoughStdoutIsAPipe", Out::pipe_from_terminal, true, "",
               "xterm-256color", "", false, "terminal visible | chafa"},
        Choice{"ViewingWithAWindowThatCannotOpenFallsBackToTheTerminal", Out::pipe_from_terminal, true, "",
               "xterm-256color", ":99999", false, "terminal visible | chafa SDL2"},
        Choice{"ViewingForcedTerminalIsTheTerminalLookedAt", Out::pipe_from_terminal, true, "terminal", "dumb", "",
               false, "terminal visible | chafa"},
        Choice{"ViewingWithNeitherIsNone", Out::pipe, true, "", "xterm-256color", "", false, "none hidden |"},
        Choice{"ViewingOnDumbIsNone", Out::pipe_from_terminal, true, "", "dumb", "", false, "none hidden |"},
        Choice{"ViewingOnATerminalIsAsBefore", Out::terminal, true, "", "xterm-256color", "", false,
               "terminal visible | chafa"}),
    [](const auto &info) { return std::string(info.param.name); });

// The whole graphics run with no display: not one byte of output and
// neither library, though the live screen watches every call.
TEST(NoneDisplay, AHeadlessGraphicsRunWritesNothingAndLoadsNoDisplayLibrary)
{
    int out[2], report[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("WAVEMOVIE_DISPLAY");
        use_live_screen(std::chrono::microseconds{0}, host::open_display, host::clock());
        if (power_on(EGA, EGAHI) != grOk) _exit(3);
        for (int page : {0, 1, 0}) {
            setactivepage(page);
            cleardevice();
            for (int i = 0; i < 200; ++i) lineto(i * 3, i % 2 ? 300 : 10);
            setvisualpage(page);
        }
        closegraph();
        const std::string libraries = loaded_libraries() + "|";
        if (write(report[1], libraries.data(), libraries.size()) < 0) _exit(2);
        _exit(graphresult() == grOk ? 0 : 1);
    }
    close(out[1]);
    close(report[1]);
    const std::string shown = read_all(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_all(report[0]), "|");
    EXPECT_EQ(shown, "");
    close(out[0]);
    close(report[0]);
}

}  // namespace
