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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_watch.h"
#include "movie_fixture.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace {

// A program on a pseudo-terminal of 80 x 24 of its own, started in a
// scratch folder that holds a.mov, a movie of three EGA frames (its name is
// short, so that the caption has room for the speed).
class OnTerminal : public fixtures::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        write(movie, fixtures::ega_movie(3));
    }
    void TearDown() override
    {
        stop();
        ScratchDir::TearDown();
    }

    // Starts `program` with `args` (after any earlier one has been stopped),
    // TERM=xterm-256color; `in_child` runs in the child before the program
    // starts. Its output is watched by `child`.
    void start(const char *program, std::vector<std::string> args = {}, const std::function<void()> &in_child = {})
    {
        stop();
        winsize size{24, 80, 0, 0};
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            if (in_child) in_child();
            std::vector<char *> argv{const_cast<char *>(program)};
            for (std::string &arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        ASSERT_GE(pid, 0);
        child = std::make_unique<test_wait::ChildWatch>(pid, master);
    }
    // kinevue with `args` (none: the dialogue), with the terminal display.
    void start_kinevue(std::vector<std::string> args = {})
    {
        start(KINEVUE_BINARY, std::move(args), [] { setenv("WAVEMOVIE_DISPLAY", "terminal", 1); });
    }
    // Ends the program if it still runs, and closes its terminal.
    void stop()
    {
        child.reset();
        if (master >= 0) close(master);
        master = -1;
    }

    void type(const std::string &text)
    {
        ASSERT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Types `keys`, then waits for `text` in what comes after them.
    bool type_and_see(const std::string &keys, const std::string &text)
    {
        const std::size_t from = child->output.size();
        type(keys);
        return child->shows(text, from);
    }
    // The dialogue to the movie playing: r, a.mov, DONE, no saving.
    void dialogue_to_playing()
    {
        ASSERT_TRUE(child->shows("for replay of rasterized images")) << child->output;
        ASSERT_TRUE(type_and_see("r", "First file: ")) << child->output;  // one key, no Enter
        ASSERT_TRUE(type_and_see(movie + "\n", "Second file: ")) << child->output;
        ASSERT_TRUE(type_and_see("DONE\n", "Save the movie?")) << child->output;
        // The terminal display takes over the screen.
        ASSERT_TRUE(type_and_see("n", "\x1b[?1049h")) << child->output;
    }

    const std::string movie = "a.mov";
    int master = -1;
    std::unique_ptr<test_wait::ChildWatch> child;
};

class ReplayOnTerminal : public OnTerminal {};
class DialogueOnTerminal : public OnTerminal {};

}  // namespace

// Keys that do not quit leave the player playing, and its replies are no
// keys; each case types them and then a speed key, whose speed on show says
// that they have all been read. Then the quit key ends it, with status 0.
TEST_F(ReplayOnTerminal, KeysThatDoNotQuitAndTheKeysThatDo)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;  // none: through the dialogue
        const char *playing;            // the first frame's caption
        std::string typed;              // then a key of speed
        const char *speed;              // the speed it sets
        const char *never;              // a speed that would be a key in a reply
        const char *quit;
    };
    const Case cases[] = {
        {"up arrow, F1, F5; q", {"--fps", "20", "a.mov"}, "20 a second", "\x1b[A\x1bOP\x1b[15~+", "30 a second", nullptr,
         "q"},
        {"up arrow, F1, F5; Escape", {"--fps", "20", "a.mov"}, "20 a second", "\x1b[A\x1bOP\x1b[15~+", "30 a second",
         nullptr, "\x1b"},
        // Replies to the terminal display's questions that come after it
        // stopped waiting for them: not the '=' (faster) and 'q' (quit)
        // inside a kitty reply, nor the device attributes.
        {"late replies of the terminal", {"a.mov"}, "10 a second",
         "\x1b_Gi=31;EINVAL:q=1\x1b\\\x1b[?62;4c\x1b_Gi=31;OK\x1b\\-", "8 a second", "15 a second", "q"},
        // Space pauses, the right arrow and '.' step, space plays on.
        {"the dialogue's movie: pause, steps, play on", {}, "10 a second", " \x1b[C.+ ", "15 a second", nullptr,
         "\x1b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_kinevue(c.args);
        if (c.args.empty()) {
            ASSERT_NO_FATAL_FAILURE(dialogue_to_playing());
        }
        ASSERT_TRUE(child->shows(c.playing)) << child->output;
        const std::size_t typed = child->output.size();
        ASSERT_TRUE(type_and_see(c.typed, c.speed)) << child->output;
        if (c.never) {
            EXPECT_EQ(child->output.find(c.never, typed), std::string::npos) << child->output;
        }
        EXPECT_TRUE(child->running()) << "still playing";
        type(c.quit);
        EXPECT_EQ(child->exit_status(), 0);
    }
}

// The file names and the name to save as are edited lines: an arrow lands
// nowhere in a name, and a bracketed paste goes in whole, its control bytes
// (line end, escape, bell, tab) left out.
TEST_F(DialogueOnTerminal, NamesAreEditedAndAPastedNameGoesInWhole)
{
    start_kinevue();
    const std::string &seen = child->output;
    EXPECT_TRUE(child->shows("for replay of rasterized images")) << seen;
    type("r");
    EXPECT_TRUE(child->shows("First file: ")) << seen;
    EXPECT_TRUE(child->shows("\x1b[?2004h")) << seen;
    // The name with a stray x mended: Left, Delete; and an Alt key.
    EXPECT_TRUE(type_and_see(movie + "x\x1b[D\x1b[3~\x1bq\r", "Second file: ")) << seen;
    EXPECT_EQ(seen.find("Unable to replay"), std::string::npos) << seen;
    EXPECT_TRUE(type_and_see("DONE\r", "Save the movie?")) << seen;
    EXPECT_TRUE(type_and_see("y", "hold the movie.\r\n")) << seen;
    const std::string saved = path("pasted.mov");
    type("\x1b[200~" + saved.substr(0, 5) + "\x1b\x07\t" + saved.substr(5) + "\n\x1b[201~\r");
    EXPECT_TRUE(child->shows("repeated until you hit the Escape key")) << seen;
    EXPECT_TRUE(child->shows("\x1b[?1049h")) << seen;
    type("q");
    EXPECT_EQ(child->exit_status(), 0);
    EXPECT_EQ(read(saved), read(path(movie)));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "pasted.mov"}));
}

TEST_F(DialogueOnTerminal, EscapeAndQAtTheMenuLeave)
{
    for (const char *key : {"\x1b", "q"}) {
        SCOPED_TRACE(key[0] == 'q' ? "q" : "Escape");
        start_kinevue();
        EXPECT_TRUE(child->shows("for replay of rasterized images")) << child->output;
        EXPECT_TRUE(type_and_see("x", "for replay of rasterized images")) << "the menu again: " << child->output;
        type(key);
        EXPECT_EQ(child->exit_status(), 0);
    }
}

// An export on a terminal says what it wrote, in the terminal's characters;
// with standard error in a file, neither the terminal nor the file hears
// of it.
TEST_F(OnTerminal, AnExportSaysWhatItWroteOnlyWhereSomeoneReads)
{
    for (const bool err_to_file : {false, true}) {
        SCOPED_TRACE(err_to_file ? "stderr in a file" : "stderr on the terminal");
        const std::string gif = path("a.gif"), log = path("log");
        start(KINEVUE_BINARY, {movie, "--gif", gif}, [&] {
            if (err_to_file) dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            setenv("LANG", "C.UTF-8", 1);
        });
        EXPECT_EQ(child->exit_status(), 0) << child->output;
        const std::string summary = kinevue::export_summary(gif, 3, 640, 452, fs::file_size(gif), true) + "\r\n";
        EXPECT_TRUE(summary.starts_with(gif + ": 3 frames, 640\xc3\x97" "452, ")) << summary;
        if (err_to_file) {
            EXPECT_EQ(child->output, "");
            EXPECT_EQ(fs::file_size(log), 0u);
        } else {
            EXPECT_TRUE(child->output.ends_with(summary)) << child->output;
        }
    }
}

// The program's own streams: a name with a terminal's commands in it shows
// them escaped on the terminal, in a message; in the dialogue, a name typed
// with them has them dropped by the line editor, neither echoed nor kept.
TEST_F(OnTerminal, NamesAreShownEscaped)
{
    const std::string name = "gone \x1b[?1049h.mov", escaped = "gone \\033[?1049h.mov";
    start_kinevue({name});
    EXPECT_TRUE(child->shows("kinevue: " + escaped + ": No such file or directory")) << child->output;
    EXPECT_EQ(child->exit_status(), 1);
    EXPECT_EQ(child->output.find('\x1b'), std::string::npos) << child->output;

    start_kinevue();
    ASSERT_TRUE(child->shows("for replay of rasterized images")) << child->output;
    ASSERT_TRUE(type_and_see("r", "First file: ")) << child->output;
    EXPECT_TRUE(type_and_see(name + "\n", "Unable to replay gone .mov: No such file")) << child->output;
    EXPECT_EQ(child->output.find("\x1b[?1049h"), std::string::npos) << "neither in the text nor in the echo";
    type("\x1b");
}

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
// seconds wake it a few times at most (none or one, measured with every
// processor busy under stress-ng, in both builds), where looking for keys
// every few milliseconds would wake it hundreds of times (every 10 ms, 300
// times; even every quarter of a second, 12). A resize and a key still wake
// it.
TEST_F(ReplayOnTerminal, APausedPlayerSleepsUntilAKey)
{
    start_kinevue({"--fps", "20", movie});
    const std::string &seen = child->output;
    EXPECT_TRUE(child->shows("20 a second; space pauses")) << seen;
    const std::size_t typed = seen.size();
    const std::string paused = " (0-2), paused; arrows step";
    ASSERT_TRUE(type_and_see(" ", paused)) << seen;
    const std::size_t at = seen.find(paused, typed);
    ASSERT_GE(at, 1u);
    const int frame = seen[at - 1] - '0';
    const long before = sleeps_of(child->pid());
    // Three seconds of what the terminal shows: the time the wake-ups are
    // counted over.
    child->until([] { return false; }, std::chrono::seconds(3));
    const long woken = sleeps_of(child->pid()) - before;
    EXPECT_LE(woken, 10) << "wake-ups in three paused seconds";
    // A resize wakes it too: the picture is fitted again, on a cleared screen.
    const winsize larger{30, 100, 0, 0};
    const std::size_t resized = seen.size();
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);
    EXPECT_TRUE(child->shows("\x1b[2J", resized)) << seen;
    EXPECT_TRUE(type_and_see(".", "frame " + std::to_string((frame + 1) % 3) + paused)) << seen;
    type("q");
    EXPECT_EQ(child->exit_status(), 0);
}

// Stopped while paused, continued in the background (bg) and brought back
// (fg): the shell's fg gives a running job no signal, and the paused player,
// though it sleeps until something comes for it, still finds out that the
// terminal is its own again and takes the screen back.
TEST_F(ReplayOnTerminal, APausedPlayerContinuedInTheBackgroundComesBackWithFg)
{
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash to run the jobs";
    start("/bin/bash", {"--norc", "--noprofile", "-i"}, [] { setenv("PS1", "ready$ ", 1); });
    const std::string &seen = child->output;
    // Each step waits for what it brings, in what came after it.
    ASSERT_TRUE(child->shows("ready$ ")) << seen;
    EXPECT_TRUE(type_and_see("WAVEMOVIE_DISPLAY=terminal " KINEVUE_BINARY " --fps 20 " + movie + "\n",
                             "20 a second; space pauses"))
        << seen;
    EXPECT_TRUE(type_and_see(" ", "paused; arrows step")) << seen;
    EXPECT_TRUE(type_and_see("\x1a", "ready$ ")) << "Ctrl-Z gives the shell back: " << seen;
    EXPECT_TRUE(type_and_see("bg\n", "ready$ ")) << seen;
    const std::size_t fg = seen.size();
    type("fg\n");
    EXPECT_TRUE(child->shows("\x1b[?1049h", fg)) << "graphics mode comes back: " << seen;
    EXPECT_TRUE(child->shows("paused; arrows step", fg)) << "and the caption with it: " << seen;
    EXPECT_TRUE(type_and_see("q", "ready$ ")) << "q ends the player: " << seen;
    type("exit\n");
    EXPECT_EQ(child->exit_status(), 0);
}
