// Playing on a real terminal: keys typed while the movie plays.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads whatever the terminal shows for `ms` milliseconds.
std::string drain(int master, int ms)
{
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        char buf[65536];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
}

// The exit status once the child has ended within 5 s, or -1.
int wait_exit(pid_t child)
{
    for (int i = 0; i < 250; ++i) {
        int raw = 0;
        if (waitpid(child, &raw, WNOHANG) == child) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TEST(ReplayOnTerminal, ArrowKeysDoNotQuitButQAndEscapeDo)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    for (const char *quit : {"q", "\x1b"}) {
        SCOPED_TRACE(quit[0] == 'q' ? "q" : "Escape");
        int master = -1;
        winsize size{24, 80, 0, 0};
        const pid_t child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("WAVEMOVIE_DISPLAY", "terminal", 1);
            setenv("TERM", "xterm-256color", 1);
            execl(KINEVUE_BINARY, KINEVUE_BINARY, "--fps", "20", movie.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        drain(master, 500);
        ASSERT_EQ(write(master, "\x1b[A\x1bOP\x1b[15~", 12), 12);  // up arrow, F1, F5
        drain(master, 500);
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still playing after the extended keys";
        ASSERT_EQ(write(master, quit, 1), 1);
        drain(master, 300);
        EXPECT_EQ(wait_exit(child), 0);
        kill(child, SIGKILL);
        waitpid(child, nullptr, WNOHANG);
        close(master);
    }
    fs::remove(movie);
}

}  // namespace
