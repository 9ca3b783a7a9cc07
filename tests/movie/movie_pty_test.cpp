// The dialogue on a real terminal: a pseudo-terminal in front of the movie maker.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_watch.h"

namespace fs = std::filesystem;

namespace {

class MoviePty : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("wavemovie-pty-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        winsize size{24, 80, 0, 0};
        child = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("WAVEMOVIE_DISPLAY", "none", 1);
            setenv("TERM", "xterm", 1);
            execl(MOVIE_BINARY, MOVIE_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
        movie = std::make_unique<test_wait::ChildWatch>(child, master);
    }
    void TearDown() override
    {
        movie.reset();  // a movie still running is killed
        close(master);
        fs::remove_all(dir);
    }
    void send(const std::string &keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Reads the terminal until `text` has been seen `times` times in all, or 10 s pass.
    bool wait_for(const std::string &text, int times = 1)
    {
        return movie->until([&] {
            int seen = 0;
            for (auto at = screen().find(text); at != std::string::npos; at = screen().find(text, at + 1)) ++seen;
            return seen >= times;
        });
    }
    // What the terminal has shown so far.
    const std::string &screen() const { return movie->output; }
    // -1 when the movie has not ended within 10 s.
    int exit_status() { return movie->exit_status(); }
    bool terminal_is_cooked()
    {
        termios modes{};
        return tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
    }
    fs::path dir;
    pid_t child = -1;
    int master = -1;
    std::unique_ptr<test_wait::ChildWatch> movie;
};

const std::string prompt_end = "abort this program.\r\n";

TEST_F(MoviePty, KeysAreReadRawAndAnArrowKeyOnlyRepeatsThePrompt)
{
    ASSERT_TRUE(wait_for(prompt_end));
    EXPECT_EQ(screen().rfind("\x1b[H\x1b[2J", 0), 0u) << "the text screen is cleared first";
    EXPECT_FALSE(terminal_is_cooked()) << "keys are raw before the prompt shows";
    send("#");
    ASSERT_TRUE(wait_for(prompt_end, 2));
    EXPECT_EQ(screen().find('#'), std::string::npos) << "keys are not echoed";
    send("\x1b[A");  // up arrow: an extended key, two codes
    ASSERT_TRUE(wait_for(prompt_end, 4));
    send("y");  // no Enter needed
    ASSERT_TRUE(wait_for("about 300 kilobytes.\r\n"));
    // The name is a line that the program edits and echoes itself.
    EXPECT_FALSE(terminal_is_cooked()) << "the name's keys are read raw";
    send("pty.mov\r");
    ASSERT_TRUE(wait_for("pty.mov\r")) << "the name is echoed as it is typed";
    ASSERT_TRUE(wait_for("start making the movie.\r\n"));
    send("\x1b");  // Escape here is a key like any other
    ASSERT_TRUE(wait_for("Good luck!"));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(fs::file_size(dir / "pty.mov"), 280000u);
    EXPECT_TRUE(terminal_is_cooked());
}

// Echo is off before the prompt goes out: a key sent the moment the prompt
// is seen is read raw, never echoed as type-ahead.
TEST_F(MoviePty, AKeySentAsThePromptAppearsIsNotEchoed)
{
    for (int round = 1; round <= 50; ++round) {
        ASSERT_TRUE(wait_for(prompt_end, round));
        EXPECT_FALSE(terminal_is_cooked()) << "round " << round;
        send("#");
    }
    ASSERT_TRUE(wait_for(prompt_end, 51));
    EXPECT_EQ(screen().find('#'), std::string::npos) << "keys are not echoed";
    send("\x1b");
    EXPECT_EQ(exit_status(), 0);
}

// The name is edited where it is typed: arrows move in it, Backspace and
// Delete take from it, Home and End, Ctrl-U, a bracketed paste goes in at
// the cursor; an Alt key and the other keys' sequences land nowhere.
// Bracketed paste is asked for while the prompt is open only.
TEST_F(MoviePty, TheNameIsEditedAndNoKeysSequenceLandsInIt)
{
    ASSERT_TRUE(wait_for(prompt_end));
    EXPECT_EQ(screen().find("\x1b[?2004h"), std::string::npos) << "no bracketed paste at a single key";
    send("y");
    ASSERT_TRUE(wait_for("about 300 kilobytes.\r\n"));
    ASSERT_TRUE(wait_for("\x1b[?2004h")) << "bracketed paste while the name is asked for";
    EXPECT_GT(screen().find("\x1b[?2004h"), screen().find("about 300 kilobytes.")) << "after the prompt";
    send("junk\x15");                                             // Ctrl-U: away with it
    send("wavf.mov\x1b[D\x1b[D\x1b[D\x1b[D\x7f" "e");           // four Left, Backspace, e
    send("\x1b[H\x1b[3~w\x1b[F\x1bx\x1b[A\x1bOP\x1b[15~\t");   // Home, Delete, w, End; Alt-x, up, F1, F5, Tab
    send("\x1b[D\x1b[D\x1b[D\x1b[D\x1b[200~new\x1b[201~\r");      // into the middle: a paste
    ASSERT_TRUE(wait_for("\x1b[?2004l")) << "bracketed paste off once the name is in";
    ASSERT_TRUE(wait_for("start making the movie.\r\n"));
    send(" ");
    ASSERT_TRUE(wait_for("Good luck!"));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(fs::file_size(dir / "wavenew.mov"), 280000u);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"wavenew.mov"});
    EXPECT_NE(screen().find("Enter  wavenew.mov  as the first file."), std::string::npos);
    EXPECT_TRUE(terminal_is_cooked());
}

// A blank line is passed over, and the name is the first word of its line.
TEST_F(MoviePty, TheNameIsTheFirstWordOfTheFirstLineThatHasOne)
{
    ASSERT_TRUE(wait_for(prompt_end));
    send("n");
    ASSERT_TRUE(wait_for("\x1b[?2004h"));
    send("   \r  two words\r");
    ASSERT_TRUE(wait_for("start making the movie.\r\n"));
    send("x");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(fs::file_size(dir / "two"), 327680u);
}

// Ctrl-C while the name is edited: the terminal as it was, bracketed paste
// off.
TEST_F(MoviePty, CtrlCAtTheNameRestoresTheTerminalWithPasteModeOff)
{
    ASSERT_TRUE(wait_for(prompt_end));
    send("y");
    ASSERT_TRUE(wait_for("\x1b[?2004h"));
    send("half\x03");
    EXPECT_EQ(exit_status(), 128 + SIGINT);
    ASSERT_TRUE(wait_for("\x1b[?2004l"));
    EXPECT_GT(screen().rfind("\x1b[?2004l"), screen().rfind("\x1b[?2004h"));
    EXPECT_TRUE(terminal_is_cooked());
    EXPECT_TRUE(fs::is_empty(dir));
}

// A name longer than any line, pasted, is refused as a piped one is: no
// file, status 1, the terminal as it was.
TEST_F(MoviePty, ANamePastedBeyondALinesRoomIsRefused)
{
    ASSERT_TRUE(wait_for(prompt_end));
    send("y");
    ASSERT_TRUE(wait_for("\x1b[?2004h"));
    send("\x1b[200~" + std::string(5000, 'w') + "\x1b[201~\r");
    ASSERT_TRUE(wait_for("longer than 4096 bytes"));
    EXPECT_EQ(exit_status(), 1);
    EXPECT_TRUE(terminal_is_cooked());
    EXPECT_GT(screen().rfind("\x1b[?2004l"), screen().rfind("\x1b[?2004h"));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(MoviePty, ALoneEscapeAborts)
{
    ASSERT_TRUE(wait_for(prompt_end));
    send("\x1b");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(terminal_is_cooked());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(MoviePty, CtrlCAtTheQuestionRestoresTheTerminal)
{
    ASSERT_TRUE(wait_for(prompt_end));
    send("\x03");
    EXPECT_EQ(exit_status(), 128 + SIGINT);
    EXPECT_TRUE(terminal_is_cooked());
}

}  // namespace
