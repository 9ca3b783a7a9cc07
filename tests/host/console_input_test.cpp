// The console as the one reader of standard input: keys, words and lines
// taken from one stream, byte for byte, piped and on a terminal.
#include "console.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "child_watch.h"
#include <string>
#include <vector>

namespace {

// Runs the reads that `script` names on the console, in a child whose
// standard input is `input_fd`: k read_key, w read_word, l read_line. What
// they gave: k<code>, w[word] or l[line], w- or l- at the end of the input,
// w! or l! for one too long.
std::string transcript(int input_fd, const std::string &script)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (input_fd != STDIN_FILENO && dup2(input_fd, STDIN_FILENO) < 0) _exit(127);
        std::string said;
        for (const char read : script) {
            said += read;
            std::string text;
            console::Typed got = console::Typed::read;
            if (read == 'k') text = std::to_string(console::read_key());
            if (read == 'w') got = console::read_word(text);
            if (read == 'l') got = console::read_line(text);
            if (read == 'k')
                said += text;
            else if (got == console::Typed::end_of_input)
                said += '-';
            else if (got == console::Typed::too_long)
                said += '!';
            else
                said.append("[").append(text).append("]");
        }
        [[maybe_unused]] const ssize_t n = write(fds[1], said.data(), said.size());
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return said;
}

}  // namespace

TEST(ConsoleInput, PipedKeysWordsAndLinesShareOneStreamByteForByte)
{
    struct Case {
        const char *what;
        std::string input;
        const char *script;
        std::string expected;
    };
    const Case cases[] = {
        {"lines, the last without its line end", "first\n  second  \nlast", "llll", "l[first]l[  second  ]l[last]l-"},
        {"a key, a line, a key", "ywave.mov\nq", "klkk", "k121l[wave.mov]k113k-1"},
        {"a carriage return is kept, an empty line is a line", "a\r\n\nz", "lll", "l[a\r]l[]l[z]"},
        {"a line takes what the word left of its line", "  name rest\nnext\n", "wll", "w[name]l[ rest]l[next]"},
        {"escape sequences and NUL are bytes", std::string("\x1b[A\0x\n", 6), "l", std::string("l[\x1b[A\0x]", 8)},
        {"no input", "", "lk", "l-k-1"},
        // A word or a line is bounded; the longest is whole.
        {"the longest word", " " + std::string(4096, 'w') + " x", "ww", "w[" + std::string(4096, 'w') + "]w[x]"},
        {"a word one byte too long", std::string(4097, 'w') + " x", "w", "w!"},
        {"the longest line", std::string(4096, 'l') + "\nx", "ll", "l[" + std::string(4096, 'l') + "]l[x]"},
        {"the longest last line", std::string(4096, 'l'), "ll", "l[" + std::string(4096, 'l') + "]l-"},
        {"a line one byte too long", std::string(4097, 'l') + "\n", "l", "l!"},
        {"blanks before a word are no part of it", std::string(10000, ' ') + "w", "w", "w[w]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        close(fds[1]);
        EXPECT_EQ(transcript(fds[0], c.script), c.expected);
        close(fds[0]);
    }
}

// Typed ahead at a terminal: the line is read up to its line end only, and
// the key typed after it is still there for read_key().
TEST(ConsoleInput, ALineOnATerminalLeavesTheKeyTypedAfterIt)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(write(master, "name\nq", 6), 6);
    EXPECT_EQ(transcript(slave, "lk"), "l[name]k113");
    close(slave);
    close(master);
}

// Late replies among keys, from a terminal descriptor: only the keys come
// out, in order, each whole, also after a reply cut short by the next key.
TEST(ConsoleInput, LateRepliesOfATerminalArePassedOver)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string esc = "\x1b";
    const std::string typed = "+" + esc + "_Gi=31;OK" + esc + "\\" + "q" + esc + "[?62;4c" + esc + "[A" + esc +
                              "[6;16;8t" + esc + "_Gi=31" + esc + "[B" + "-";
    ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string early = esc + "[?1;2c" + " ";  // read before, during the question
    std::vector<int> keys;
    for (int key; (key = console::poll_key_from(ends[0], early)) != -1;) keys.push_back(key);
    constexpr int ext = console::key_extended;
    EXPECT_EQ(keys, (std::vector<int>{' ', '+', 'q', ext, console::key_up, ext, console::key_down, '-'}));
    close(ends[0]);
    close(ends[1]);
}

// A program that drives another through pipes answers each question once
// it has seen it: a piped read_key() sends out what stdout holds before it
// waits for the key. The question stays in a fully buffered stdout
// otherwise, and the driver waits for it in vain.
TEST(ConsoleInput, APipedKeyIsAskedForWithTheQuestionSent)
{
    int keys[2], shown[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(shown), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(keys[0], STDIN_FILENO);
        dup2(shown[1], STDOUT_FILENO);
        for (const int fd : {keys[0], keys[1], shown[0], shown[1]}) close(fd);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        std::fputs("Which one? ", stdout);
        const int key = console::read_key();
        std::printf("%c\n", key);
        std::fflush(stdout);
        _exit(0);
    }
    close(keys[0]);
    close(shown[1]);
    test_wait::ChildWatch asker(child, shown[0]);
    EXPECT_TRUE(asker.shows("Which one? ", 0, std::chrono::seconds(5))) << "the question before the answer";
    ASSERT_EQ(write(keys[1], "y", 1), 1);
    close(keys[1]);
    EXPECT_EQ(asker.exit_status(), 0);
    close(shown[0]);
    EXPECT_EQ(asker.output, "Which one? y\n");
}
