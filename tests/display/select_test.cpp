// Which display open_display picks, and which libraries that loads. Each
// case runs in a child process of its own, so that nothing a previous case
// loaded is seen, with stdout on a pseudo-terminal or on a pipe.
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
#include "graphics.h"
#include "live_screen.h"

namespace {

struct Choice {
    const char *name;
    bool stdout_is_terminal;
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
        auto display = host::open_display(640, 350, 7750, 10000);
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
    int screen = -1;
    pid_t child;
    if (c.stdout_is_terminal) {
        winsize size{24, 80, 0, 0};
        child = forkpty(&screen, nullptr, nullptr, &size);
    } else {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        child = fork();
        if (child == 0) dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        screen = out[0];
    }
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        choose(c, report[1]);
    }
    close(report[1]);
    const std::string shown = read_all(screen);  // also keeps the child from blocking
    int status = 0;
    waitpid(child, &status, 0);
    const std::string result = read_all(report[0]);
    close(report[0]);
    close(screen);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(result, c.expected);
    if (std::string(c.expected).rfind("none", 0) == 0) {
        EXPECT_EQ(shown, "") << "the none display writes nothing at all";
    }
}

// The window cases use a desktop that is not there (DISPLAY=:99999): the
// window cannot open and the choice falls back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayChoice,
    ::testing::Values(
        Choice{"PipeIsNone", false, "", "xterm", "", false, "none hidden |"},
        Choice{"PipeOnADesktopIsNone", false, "", "xterm", ":99999", false, "none hidden |"},
        Choice{"DumbTerminalIsNone", true, "", "dumb", "", false, "none hidden |"},
        Choice{"ForcedNoneOnATerminal", true, "none", "xterm", "", false, "none hidden |"},
        Choice{"TerminalWithoutDesktop", true, "", "xterm-256color", "", false, "terminal visible | chafa"},
        Choice{"NoWindowOverSsh", true, "", "xterm-256color", ":99999", true, "terminal visible | chafa"},
        Choice{"WindowThatCannotOpenFallsBack", true, "", "xterm-256color", ":99999", false,
               "terminal visible | chafa SDL2"},
        Choice{"ForcedWindowWithoutDesktop", true, "window", "xterm-256color", "", false,
               "terminal visible | chafa SDL2"},
        Choice{"ForcedTerminalOnAPipeIsNone", false, "terminal", "xterm-256color", "", false, "none hidden |"},
        Choice{"ForcedTerminalOnDumb", true, "terminal", "dumb", "", false, "terminal visible | chafa"}),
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
        use_live_screen(std::chrono::microseconds{0}, host::open_display);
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
