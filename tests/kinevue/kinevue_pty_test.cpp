// On a real terminal: the dialogue, and keys typed while the movie plays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_watch.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace {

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

TEST(ReplayOnTerminal, ArrowKeysDoNotQuitButQAndEscapeDo)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    for (const char *quit : {"q", "\x1b"}) {
        SCOPED_TRACE(quit[0] == 'q' ? "q" : "Escape");
        int master = -1;
        const pid_t child = start_kinevue(master, {"--fps", "20", movie.string()});
        ASSERT_GE(child, 0);
        test_wait::ChildWatch player(child, master);
        ASSERT_TRUE(player.shows("20 a second")) << player.output;  // the first frame's caption
        ASSERT_EQ(write(master, "\x1b[A\x1bOP\x1b[15~", 12), 12);     // up arrow, F1, F5
        // "+" after them: once its speed is on show, they have been read.
        const std::size_t typed = player.output.size();
        type(master, "+");
        ASSERT_TRUE(player.shows("30 a second", typed)) << player.output;
        EXPECT_TRUE(player.running()) << "still playing after the extended keys";
        ASSERT_EQ(write(master, quit, 1), 1);
        EXPECT_EQ(player.exit_status(), 0);
        close(master);
    }
    fs::remove(movie);
}

// Replies to the terminal display's questions that come after it stopped
// waiting for them are no keys: not the '=' (faster) and 'q' (quit) inside
// a kitty reply, nor the device attributes. The '-' typed after them is.
TEST(ReplayOnTerminal, LateRepliesOfTheTerminalAreNoKeys)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-late-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    int master = -1;
    const pid_t child = start_kinevue(master, {movie.string()});
    ASSERT_GE(child, 0);
    test_wait::ChildWatch player(child, master);
    ASSERT_TRUE(player.shows("10 a second")) << player.output;
    const std::size_t typed = player.output.size();
    type(master, "\x1b_Gi=31;EINVAL:q=1\x1b\\\x1b[?62;4c\x1b_Gi=31;OK\x1b\\-");
    ASSERT_TRUE(player.shows("8 a second", typed)) << player.output;
    EXPECT_EQ(player.output.find("15 a second", typed), std::string::npos) << player.output;
    EXPECT_TRUE(player.running()) << "still playing";
    type(master, "q");
    EXPECT_EQ(player.exit_status(), 0);
    close(master);
    fs::remove(movie);
}

TEST(DialogueOnTerminal, RThenAMovieThenDoneAndNoPlaysUntilEscape)
{
    const fs::path movie = fs::temp_directory_path() / ("kinevue-pty-dialogue-" + std::to_string(getpid()) + ".mov");
    std::ofstream(movie, std::ios::binary) << std::string(2 * 28000, '\x5a');
    int master = -1;
    const pid_t child = start_dialogue(master);
    ASSERT_GE(child, 0);
    test_wait::ChildWatch viewer(child, master);
    const std::string &seen = viewer.output;
    EXPECT_TRUE(viewer.shows("for replay of rasterized images")) << seen;
    type(master, "r");  // one key, no Enter
    EXPECT_TRUE(viewer.shows("First file: ")) << seen;
    type(master, movie.string() + "\n");
    EXPECT_TRUE(viewer.shows("Second file: ")) << seen;
    type(master, "DONE\n");
    EXPECT_TRUE(viewer.shows("Save the movie?")) << seen;
    type(master, "n");
    // The terminal display takes over the screen, and the movie plays on
    // through the keys that do not quit.
    EXPECT_TRUE(viewer.shows("\x1b[?1049h")) << seen;
    EXPECT_TRUE(viewer.shows("10 a second")) << seen;  // the first frame's caption
    // A space after them plays on: once the speed that "+" set is on show,
    // they have all been read.
    const std::size_t typed = seen.size();
    type(master, " \x1b[C.+ ");
    EXPECT_TRUE(viewer.shows("15 a second", typed)) << seen;
    EXPECT_TRUE(viewer.running()) << "still playing";
    type(master, "\x1b");
    EXPECT_EQ(viewer.exit_status(), 0);
    close(master);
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
    test_wait::ChildWatch viewer(child, master);
    const std::string &seen = viewer.output;
    EXPECT_TRUE(viewer.shows("for replay of rasterized images")) << seen;
    type(master, "r");
    EXPECT_TRUE(viewer.shows("First file: ")) << seen;
    EXPECT_TRUE(viewer.shows("\x1b[?2004h")) << seen;
    // The name with a stray x mended: Left, Delete; and an Alt key.
    type(master, movie.string() + "x\x1b[D\x1b[3~\x1bq\r");
    EXPECT_TRUE(viewer.shows("Second file: ")) << seen;
    EXPECT_EQ(seen.find("Unable to replay"), std::string::npos) << seen;
    type(master, "DONE\r");
    EXPECT_TRUE(viewer.shows("Save the movie?")) << seen;
    type(master, "y");
    EXPECT_TRUE(viewer.shows("hold the movie.\r\n")) << seen;
    const std::string saved = (dir / "pasted.mov").string();
    type(master, "\x1b[200~" + saved.substr(0, 5) + "\x1b\x07\t" + saved.substr(5) + "\n\x1b[201~\r");
    EXPECT_TRUE(viewer.shows("repeated until you hit the Escape key")) << seen;
    EXPECT_TRUE(viewer.shows("\x1b[?1049h")) << seen;
    type(master, "q");
    EXPECT_EQ(viewer.exit_status(), 0);
    close(master);
    EXPECT_EQ(fs::file_size(saved), 2u * 28000);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "pasted.mov"}));
    fs::remove_all(dir);
}

// An export on a terminal says what it wrote, in the terminal's characters;
// with standard error in a file, neither the terminal nor the file hears
// of it.
TEST(ExportOnTerminal, SaysWhatItWroteOnlyWhereSomeoneReads)
{
    const fs::path dir = fs::temp_directory_path() / ("kinevue-pty-export-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "w.mov", std::ios::binary) << std::string(2 * 28000, '\x5a');
    for (const bool err_to_file : {false, true}) {
        SCOPED_TRACE(err_to_file ? "stderr in a file" : "stderr on the terminal");
        const fs::path gif = dir / "w.gif", log = dir / "log";
        int master = -1;
        winsize size{24, 80, 0, 0};
        const pid_t child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (err_to_file) {
                const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, STDERR_FILENO);
            }
            setenv("LANG", "C.UTF-8", 1);
            execl(KINEVUE_BINARY, KINEVUE_BINARY, (dir / "w.mov").c_str(), "--gif", gif.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        test_wait::ChildWatch exporter(child, master);
        EXPECT_EQ(exporter.exit_status(), 0) << exporter.output;
        const std::string summary = kinevue::export_summary(gif, 2, 640, 452, fs::file_size(gif), true) + "\r\n";
        EXPECT_TRUE(summary.starts_with(gif.string() + ": 2 frames, 640\xc3\x97" "452, ")) << summary;
        if (err_to_file) {
            EXPECT_EQ(exporter.output, "");
            EXPECT_EQ(fs::file_size(log), 0u);
        } else {
            EXPECT_TRUE(exporter.output.ends_with(summary)) << exporter.output;
        }
        close(master);
    }
    fs::remove_all(dir);
}

TEST(DialogueOnTerminal, EscapeAndQAtTheMenuLeave)
{
    for (const char *key : {"\x1b", "q"}) {
        SCOPED_TRACE(key[0] == 'q' ? "q" : "Escape");
        int master = -1;
        const pid_t child = start_dialogue(master);
        ASSERT_GE(child, 0);
        test_wait::ChildWatch viewer(child, master);
        EXPECT_TRUE(viewer.shows("for replay of rasterized images")) << viewer.output;
        const std::size_t typed = viewer.output.size();
        type(master, "x");  // the menu again
        EXPECT_TRUE(viewer.shows("for replay of rasterized images", typed)) << viewer.output;
        type(master, key);
        EXPECT_EQ(viewer.exit_status(), 0);
        close(master);
    }
}

// The program's own streams: a name with a terminal's commands in it shows
// them escaped on the terminal, in a message; in the dialogue, a name typed
// with them has them dropped by the line editor, neither echoed nor kept.
TEST(NamesOnTerminal, AreShownEscaped)
{
    const std::string name = "gone \x1b[?1049h.mov", escaped = "gone \\033[?1049h.mov";
    int master = -1;
    pid_t child = start_kinevue(master, {name});
    ASSERT_GE(child, 0);
    {
        test_wait::ChildWatch run(child, master);
        EXPECT_TRUE(run.shows("kinevue: " + escaped + ": No such file or directory")) << run.output;
        EXPECT_EQ(run.exit_status(), 1);
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    }
    close(master);

    child = start_dialogue(master);
    ASSERT_GE(child, 0);
    test_wait::ChildWatch dialogue(child, master);
    ASSERT_TRUE(dialogue.shows("for replay of rasterized images")) << dialogue.output;
    type(master, "r");
    ASSERT_TRUE(dialogue.shows("First file: ")) << dialogue.output;
    type(master, name + "\n");
    EXPECT_TRUE(dialogue.shows("Unable to replay gone .mov: No such file")) << dialogue.output;
    EXPECT_EQ(dialogue.output.find("\x1b[?1049h"), std::string::npos) << "neither in the text nor in the echo";
    type(master, "\x1b");
    close(master);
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
    test_wait::ChildWatch player(child, master);
    const std::string &seen = player.output;
    EXPECT_TRUE(player.shows("20 a second; space pauses")) << seen;
    std::size_t typed = seen.size();
    type(master, " ");
    const std::string paused = " (0-2), paused; arrows step";
    ASSERT_TRUE(player.shows(paused, typed)) << seen;
    const std::size_t at = seen.find(paused, typed);
    ASSERT_GE(at, 1u);
    const int frame = seen[at - 1] - '0';
    const long before = sleeps_of(child);
    // Three seconds of what the terminal shows: the time the wake-ups are
    // counted over.
    player.until([] { return false; }, std::chrono::seconds(3));
    const long woken = sleeps_of(child) - before;
    EXPECT_LE(woken, 40) << "wake-ups in three paused seconds";
    // A resize wakes it too: the picture is fitted again, on a cleared screen.
    const winsize larger{30, 100, 0, 0};
    typed = seen.size();
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);
    EXPECT_TRUE(player.shows("\x1b[2J", typed)) << seen;
    typed = seen.size();
    type(master, ".");
    const std::string next = "frame " + std::to_string((frame + 1) % 3) + paused;
    EXPECT_TRUE(player.shows(next, typed)) << seen;
    type(master, "q");
    EXPECT_EQ(player.exit_status(), 0);
    close(master);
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
    test_wait::ChildWatch bash(shell, master);
    const std::string &seen = bash.output;
    // Each step waits for what it brings, in what came after it.
    std::size_t from = 0;
    const auto step = [&](const std::string &keys) {
        from = seen.size();
        type(master, keys);
    };
    ASSERT_TRUE(bash.shows("ready$ ")) << seen;
    step("WAVEMOVIE_DISPLAY=terminal " KINEVUE_BINARY " --fps 20 " + movie.string() + "\n");
    EXPECT_TRUE(bash.shows("20 a second; space pauses", from)) << seen;
    step(" ");
    EXPECT_TRUE(bash.shows("paused; arrows step", from)) << seen;
    step("\x1a");
    EXPECT_TRUE(bash.shows("ready$ ", from)) << "Ctrl-Z gives the shell back: " << seen;
    step("bg\n");
    EXPECT_TRUE(bash.shows("ready$ ", from)) << seen;
    step("fg\n");
    EXPECT_TRUE(bash.shows("\x1b[?1049h", from)) << "graphics mode comes back: " << seen;
    EXPECT_TRUE(bash.shows("paused; arrows step", from)) << "and the caption with it: " << seen;
    step("q");
    EXPECT_TRUE(bash.shows("ready$ ", from)) << "q ends the player: " << seen;
    step("exit\n");
    EXPECT_EQ(bash.exit_status(), 0);
    close(master);
    fs::remove(movie);
}
