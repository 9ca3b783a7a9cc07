// On a real terminal: the dialogue, and keys typed while the movie plays.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_watch.h"

namespace fs = std::filesystem;

namespace {

void type(int master, const std::string &text)
{
    ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// kinevue without arguments on a fresh pseudo-terminal, with the terminal
// display.
pid_t start_dialogue(int &master)
{
    winsize size{24, 80, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("WAVEMOVIE_DISPLAY", "terminal", 1);
        setenv("TERM", "xterm-256color", 1);
        execl(KINEVUE_BINARY, KINEVUE_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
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

}  // namespace
