// On a real terminal: the dialogue, and keys typed while the movie plays.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// Reads what the terminal shows until it has shown `text`, for at most
// `ms` milliseconds; false if it never did.
bool wait_for(int master, const std::string &text, std::string &seen, int ms = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        char buf[65536];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void type(int master, const std::string &text)
{
    ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// kinevue with `args` on a fresh pseudo-terminal of 80 x 24, with the
// terminal display.
pid_t start_kinevue(int &master, std::vector<std::string> args = {})
{
    winsize size{24, 80, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("WAVEMOVIE_DISPLAY", "terminal", 1);
        setenv("TERM", "xterm-256color", 1);
        std::vector<char *> argv{const_cast<char *>(KINEVUE_BINARY)};
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(KINEVUE_BINARY, argv.data());
        _exit(127);
    }
    return child;
}

// kinevue without arguments: the dialogue.
pid_t start_dialogue(int &master) { return start_kinevue(master); }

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
        const pid_t child = start_kinevue(master, {"--fps", "20", movie.string()});
        ASSERT_GE(child, 0);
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

void stop(pid_t child, int master)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, WNOHANG);
    close(master);
}

TEST(DialogueOnTerminal, RThenAMovieThenDoneAndNoPlaysUntilEscape)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-dialogue-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    int master = -1;
    const pid_t child = start_dialogue(master);
    ASSERT_GE(child, 0);
    std::string seen;
    EXPECT_TRUE(wait_for(master, "for replay of rasterized images", seen)) << seen;
    type(master, "r");  // one key, no Enter
    EXPECT_TRUE(wait_for(master, "First file: ", seen)) << seen;
    type(master, movie.string() + "\n");
    EXPECT_TRUE(wait_for(master, "Second file: ", seen)) << seen;
    type(master, "DONE\n");
    EXPECT_TRUE(wait_for(master, "Save the movie?", seen)) << seen;
    type(master, "n");
    // The terminal display takes over the screen, and the movie plays on
    // through the keys that do not quit.
    EXPECT_TRUE(wait_for(master, "\x1b[?1049h", seen)) << seen;
    drain(master, 400);
    type(master, " \x1b[C.+");
    drain(master, 300);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "still playing";
    type(master, "\x1b");
    drain(master, 300);
    EXPECT_EQ(wait_exit(child), 0);
    stop(child, master);
    fs::remove(movie);
}

// The file names and the name to save as are edited lines: an arrow lands
// nowhere in a name, and a bracketed paste goes in whole, its control bytes
// (line end, escape, bell, tab) left out.
TEST(DialogueOnTerminal, NamesAreEditedAndAPastedNameGoesInWhole)
{
    const fs::path dir = fs::temp_directory_path() / ("kinevue-pty-names-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path movie = dir / "a.mov";
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    int master = -1;
    const pid_t child = start_dialogue(master);
    ASSERT_GE(child, 0);
    std::string seen;
    EXPECT_TRUE(wait_for(master, "for replay of rasterized images", seen)) << seen;
    type(master, "r");
    EXPECT_TRUE(wait_for(master, "First file: ", seen)) << seen;
    EXPECT_TRUE(wait_for(master, "\x1b[?2004h", seen)) << seen;
    // The name with a stray x mended: Left, Delete; and an Alt key.
    type(master, movie.string() + "x\x1b[D\x1b[3~\x1bq\r");
    EXPECT_TRUE(wait_for(master, "Second file: ", seen)) << seen;
    EXPECT_EQ(seen.find("Unable to replay"), std::string::npos) << seen;
    type(master, "DONE\r");
    EXPECT_TRUE(wait_for(master, "Save the movie?", seen)) << seen;
    type(master, "y");
    EXPECT_TRUE(wait_for(master, "hold the movie.\r\n", seen)) << seen;
    const std::string saved = (dir / "pasted.mov").string();
    type(master, "\x1b[200~" + saved.substr(0, 5) + "\x1b\x07\t" + saved.substr(5) + "\n\x1b[201~\r");
    EXPECT_TRUE(wait_for(master, "repeated until you hit the Escape key", seen)) << seen;
    EXPECT_TRUE(wait_for(master, "\x1b[?1049h", seen)) << seen;
    type(master, "q");
    EXPECT_EQ(wait_exit(child), 0);
    stop(child, master);
    EXPECT_EQ(fs::file_size(saved), 2u * 28000);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "pasted.mov"}));
    fs::remove_all(dir);
}

TEST(DialogueOnTerminal, EscapeAndQAtTheMenuLeave)
{
    for (const char *key : {"\x1b", "q"}) {
        SCOPED_TRACE(key[0] == 'q' ? "q" : "Escape");
        int master = -1;
        const pid_t child = start_dialogue(master);
        ASSERT_GE(child, 0);
        std::string seen;
        EXPECT_TRUE(wait_for(master, "for replay of rasterized images", seen)) << seen;
        type(master, "x");  // the menu again
        EXPECT_TRUE(wait_for(master, "for replay of rasterized images", seen = "")) << seen;
        type(master, key);
        EXPECT_EQ(wait_exit(child), 0);
        stop(child, master);
    }
}

}  // namespace

namespace {

// Every time a thread of process `pid` has gone to sleep so far (its
// voluntary context switches): each one ends in a wake-up.
long sleeps_of(pid_t pid)
{
    long total = 0;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
    }
    return total;
}

}  // namespace

// Paused, the player sleeps until something comes for it: three quiet
// seconds wake it a few times at most, where looking for keys every few
// milliseconds would wake it hundreds of times. A resize and a key still
// wake it.
TEST(ReplayOnTerminal, APausedPlayerSleepsUntilAKey)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-paused-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(3 * 28000, '\x5a');
    int master = -1;
    const pid_t child = start_kinevue(master, {"--fps", "20", movie.string()});
    ASSERT_GE(child, 0);
    std::string seen;
    EXPECT_TRUE(wait_for(master, "20 a second; space pauses", seen)) << seen;
    type(master, " ");
    const std::string paused = " (0-2), paused; arrows step";
    ASSERT_TRUE(wait_for(master, paused, seen = "")) << seen;
    const std::size_t at = seen.find(paused);
    ASSERT_GE(at, 1u);
    const int frame = seen[at - 1] - '0';
    const long before = sleeps_of(child);
    drain(master, 3000);
    const long woken = sleeps_of(child) - before;
    EXPECT_LE(woken, 40) << "wake-ups in three paused seconds";
    // A resize wakes it too: the picture is fitted again, on a cleared screen.
    const winsize larger{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);
    EXPECT_TRUE(wait_for(master, "\x1b[2J", seen = "")) << seen;
    type(master, ".");
    const std::string next = "frame " + std::to_string((frame + 1) % 3) + paused;
    EXPECT_TRUE(wait_for(master, next, seen = "")) << seen;
    type(master, "q");
    EXPECT_EQ(wait_exit(child), 0);
    stop(child, master);
    fs::remove(movie);
}

// Stopped while paused, continued in the background (bg) and brought back
// (fg): the shell's fg gives a running job no signal, and the paused player,
// though it sleeps until something comes for it, still finds out that the
// terminal is its own again and takes the screen back.
TEST(ReplayOnTerminal, APausedPlayerContinuedInTheBackgroundComesBackWithFg)
{
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash to run the jobs";
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-bg-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(3 * 28000, '\x5a');
    int master = -1;
    winsize size{24, 80, 0, 0};
    const pid_t shell = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("PS1", "ready$ ", 1);
        execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(wait_for(master, "ready$ ", seen)) << seen;
    type(master, "WAVEMOVIE_DISPLAY=terminal " KINEVUE_BINARY " --fps 20 " + movie.string() + "\n");
    EXPECT_TRUE(wait_for(master, "20 a second; space pauses", seen = "")) << seen;
    type(master, " ");
    EXPECT_TRUE(wait_for(master, "paused; arrows step", seen = "")) << seen;
    type(master, "\x1a");
    EXPECT_TRUE(wait_for(master, "ready$ ", seen = "")) << "Ctrl-Z gives the shell back: " << seen;
    type(master, "bg\n");
    EXPECT_TRUE(wait_for(master, "ready$ ", seen = "")) << seen;
    type(master, "fg\n");
    EXPECT_TRUE(wait_for(master, "\x1b[?1049h", seen = "")) << "graphics mode comes back: " << seen;
    EXPECT_TRUE(wait_for(master, "paused; arrows step", seen)) << "and the caption with it: " << seen;
    type(master, "q");
    EXPECT_TRUE(wait_for(master, "ready$ ", seen = "")) << "q ends the player: " << seen;
    type(master, "exit\n");
    EXPECT_EQ(wait_exit(shell), 0);
    stop(shell, master);
    fs::remove(movie);
}
