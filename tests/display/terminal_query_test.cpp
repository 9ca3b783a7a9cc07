// Asking the terminal what it can draw: the reply parser on its own, the
// choice it leads to, and fake terminals on a pseudo-terminal that answer
// like a sixel terminal, like kitty, or not at all. Also what the user is
// told when WAVEMOVIE_DISPLAY is unknown or a display module is missing.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_watch.h"
#include "display.h"
#include "display_format.h"
#include "terminal_query.h"

namespace {

using terminal_query::Picture;
using terminal_query::ReplyParser;

// The first number, 63, is the terminal's class; the 4 further on is what says sixel. The rows
// below and the fake sixel terminal share this reply.
constexpr const char *vt340_attributes = "\x1b[?63;1;2;4;6;9;15;16;22;28c";

// One row of the table: the chunks fed in order, then the state the parser must be in once
// finish() was called.
struct Feed {
    const char *name;
    std::vector<std::string> reads;  // what each read() returned
    // Whether a complete device attributes reply was accepted. It can be true with neither sixel
    // nor kitty, as in KittyError.
    bool done;
    bool sixel;
    bool kitty;
    // The bytes handed back as the user's keystrokes, in the order they came.
    std::string typed;
};
// GoogleTest finds this by argument-dependent lookup and so prints a failing row by its name
// instead of dumping its bytes.
void PrintTo(const Feed &c, std::ostream *os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<Feed> {};

// Each chunk is a separate feed() call, so a sequence cut between two reads must be resumed from
// what the parser remembers.
TEST_P(Replies, AreReadStrictlyAndKeysAreKeptInOrder)
{
    const Feed f = GetParam();
    ReplyParser parser;
    for (const std::string &bytes : f.reads) parser.feed(bytes);
    // No more bytes will come. A lone ESC at the end could still be the start of a sequence; after
    // this call the row EscapeKeyLast expects it in typed() as a key.
    parser.finish();
    EXPECT_EQ(parser.done(), f.done);
    EXPECT_EQ(parser.replies().sixel, f.sixel);
    EXPECT_EQ(parser.replies().kitty, f.kitty);
    EXPECT_EQ(parser.typed(), f.typed);
}

// Malformed replies end in two ways. One with a stray byte goes to typed() whole, as in
// StrayByteInTheNumbers, while one with an overlong number is swallowed, as in TooManyDigits. In
// CutShortByAnother the unfinished first reply becomes typed bytes and the second still counts.
// The numbers are compared whole: 14, 24, 42 and 40 contain a 4 but do not mean sixel.
INSTANTIATE_TEST_SUITE_P(
    Table, Replies,
    ::testing::Values(
        Feed{"Vt340", {vt340_attributes}, true, true, false, ""},
        Feed{"SplitAcrossReads", {"\x1b", "[?63;1;", "2;4", "c"}, true, true, false, ""},
        Feed{"KittyThenAttributes", {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"}, true, false, true, ""},
        Feed{"KittySplitInItsTerminator", {"\x1b_Gi=31;OK\x1b", "\\", "\x1b[?62c"}, true, false, true, ""},
        Feed{"KittyError", {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c"}, true, false, false, ""},
        Feed{"KittyReplyForAnotherImage", {"\x1b_Gi=7;OK\x1b\\\x1b[?62c"}, true, false, false, ""},
        Feed{"KeyBeforeAndAfterTheReply", {"q\x1b[?12;4cx"}, true, true, false, "qx"},
        Feed{"ArrowKeyInsideTheWait", {"\x1b[A", "\x1b[?1;2c"}, true, false, false, "\x1b[A"},
        Feed{"EscapeKeyLast", {"\x1b[?1;2c\x1b"}, true, false, false, "\x1b"},
        Feed{"EscapeKeyJustBeforeTheReply", {"\x1b\x1b[?62;4c"}, true, true, false, "\x1b"},
        Feed{"AttributesAreWholeNumbers", {"\x1b[?14;24;42;40c"}, true, false, false, ""},
        Feed{"TheClassIsNotAnAttribute", {"\x1b[?4;1c"}, true, false, false, ""},
        Feed{"TooManyDigits", {"\x1b[?62;0000000004c"}, false, false, false, ""},
        Feed{"StrayByteInTheNumbers", {"\x1b[?62;4x;4c"}, false, false, false, "\x1b[?62;4x;4c"},
        Feed{"CutShortByAnother", {"\x1b[?62;4\x1b[?62;4c"}, true, true, false, "\x1b[?62;4"},
        Feed{"NoQuestionMarkIsNotTheReply", {"\x1b[62;4c"}, false, false, false, "\x1b[62;4c"},
        Feed{"ControlByteInside", {"\x1b[?62\n;4c"}, false, false, false, "\x1b[?62\n;4c"},
        Feed{"NothingAtAll", {}, false, false, false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Both reports give the height before the width: 4;480;800 is a text area 800 wide and 480 high,
// 6;20;10 a cell 10 wide and 20 high. The two that follow, one with a zero and one with an
// overlong number, must leave these values as they are and must not turn up as typed keys.
TEST(Replies, SizesAreTakenOnlyWhenWellFormed)
{
    ReplyParser parser;
    parser.feed("\x1b[4;480;800t\x1b[6;20;10t\x1b[6;0;10t\x1b[4;1;99999999999t");
    EXPECT_EQ(parser.replies().text_width, 800);
    EXPECT_EQ(parser.replies().text_height, 480);
    EXPECT_EQ(parser.replies().cell_width, 10);
    EXPECT_EQ(parser.replies().cell_height, 20);
    EXPECT_EQ(parser.typed(), "");
}

// The three floods go into one parser with no terminator between them, so whatever state one
// leaves behind is what the next one meets. Only the upper limit of typed() is checked, not which
// bytes are kept.
TEST(Replies, BuffersStayBounded)
{
    ReplyParser parser;
    parser.feed("\x1b_G" + std::string(100000, 'x'));  // a string that never ends
    parser.feed(std::string(100000, 'k'));
    parser.feed("\x1b[" + std::string(100000, '1'));
    parser.finish();
    EXPECT_LE(parser.typed().size(), ReplyParser::max_typed);
    EXPECT_FALSE(parser.replies().kitty_answered);
}

// One row: the replies that came, three values from the environment, and the picture that must
// follow. A null pointer stands for a variable that is not set.
struct Hint {
    const char *name;
    bool sixel_reply;
    bool kitty_reply;
    const char *term;
    const char *term_program;
    const char *kitty_window_id;
    Picture expected;
};
void PrintTo(const Hint &c, std::ostream *os) { *os << c.name; }

class Choice : public ::testing::TestWithParam<Hint> {};

// device_attributes is set for all rows, so a row with both replies false is a terminal that
// answered but named no picture type; the environment then decides.
TEST_P(Choice, RepliesFirstThenTheEnvironment)
{
    const Hint h = GetParam();
    terminal_query::Replies replies;
    replies.device_attributes = true;
    replies.sixel = h.sixel_reply;
    replies.kitty = replies.kitty_answered = h.kitty_reply;
    EXPECT_EQ(terminal_query::choose_picture(replies, {h.term, h.term_program, h.kitty_window_id}), h.expected);
}

// KittyByWindowId and TmuxIgnoresKittyHints carry the same window id "3" but differ in TERM: under
// tmux the hint is dropped and symbols are chosen. A sixel reply under tmux still counts, because
// replies go before hints.
INSTANTIATE_TEST_SUITE_P(
    Table, Choice,
    ::testing::Values(Hint{"SixelReplyUnderPlainXterm", true, false, "xterm", nullptr, nullptr, Picture::sixel},
                      Hint{"KittyReplyWinsOverSixel", true, true, "xterm", nullptr, nullptr, Picture::kitty},
                      Hint{"KittyByWindowId", false, false, "xterm-256color", nullptr, "3", Picture::kitty},
                      Hint{"KittyByTerm", false, false, "xterm-kitty", nullptr, nullptr, Picture::kitty},
                      Hint{"Iterm", false, false, "xterm-256color", "iTerm.app", nullptr, Picture::iterm},
                      Hint{"FootBySixelName", false, false, "foot", nullptr, nullptr, Picture::sixel},
                      Hint{"TmuxIgnoresKittyHints", false, false, "tmux-256color", nullptr, "3", Picture::symbols},
                      Hint{"TmuxWithSixelSaysSo", true, false, "tmux-256color", nullptr, nullptr, Picture::sixel},
                      Hint{"NothingKnown", false, false, "xterm", nullptr, nullptr, Picture::symbols},
                      Hint{"NoTermAtAll", false, false, nullptr, nullptr, nullptr, Picture::symbols}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- fake terminals on a pseudo-terminal ----

enum class Answer { sixel_terminal, kitty_terminal, silent };

struct FakeTerminal {
    const char *name;
    Answer answer;
    // ESC P opens a sixel image and ESC _G a kitty one. The bytes E2 A0 begin the UTF-8 form of
    // the braille characters U+2800 to U+283F.
    const char *marker;  // what the first picture starts with
};
void PrintTo(const FakeTerminal &c, std::ostream *os) { *os << c.name; }

// Collects what arrives on fd until ms have passed, the other end is closed, or a call fails. The
// deadline is fixed at the start, so a steady trickle of bytes cannot prolong the wait.
std::string read_for(int fd, int ms)
{
    std::string out;
    char buf[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The rest is cut to whole milliseconds, so less than one counts as over.
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// A short write fails the test too. ASSERT_EQ returns from this function alone, which must
// therefore be void, and the caller carries on after a failure.
void write_text(int fd, const std::string &text) { ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

// Runs in the child, on the pseudo-terminal: opens the display, shows a page
// with a few lines, reports the display and the first key typed.
[[noreturn]] void display_child(int report, bool stdin_from_null)
{
    // Standard input stops being a terminal here, but the pseudo-terminal remains the controlling
    // one, so /dev/tty still reaches it.
    if (stdin_from_null) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    // A plain xterm gives no hint of a picture type, so the choice rests on the replies. The UTF-8
    // locale lets the silent terminal get braille instead of ASCII cells.
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Values inherited from whoever runs the tests could change the choice: a KITTY_WINDOW_ID, for
    // one, leads to kitty without any reply.
    for (const char *name : {"TERM_PROGRAM", "KITTY_WINDOW_ID", "DISPLAY", "WAYLAND_DISPLAY", "WAVEMOVIE_DISPLAY"})
        unsetenv(name);
    auto display = host::open_display(ega_display_format(640, 350, 7750, 10000));
    std::vector<std::uint8_t> page(640 * 350);
    // A diagonal from corner to corner. The division comes before the multiplication by 640, which
    // gives a whole row number: x = 320 gives 111680 / 639 = 174, hence index 174 * 640 + 320.
    for (int x = 0; x < 640; ++x) page[static_cast<std::size_t>(x * 349 / 639 * 640 + x)] = 15;
    for (int y = 0; y < 350; ++y) page[static_cast<std::size_t>(y * 640 + 100)] = 15;
    display->show(host::DisplayImage{640, 350, page.data()});
    // The key, waited for in poll() on the terminal for at most 3 s; one
    // typed during the question is already waiting in the display.
    const int terminal = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Asked before the first poll(): a key taken in along with the replies is no longer on the
    // terminal, and poll() would wait for it in vain. A negative result means no key yet.
    int key = display->poll_key();
    for (auto left = give_up - std::chrono::steady_clock::now(); key < 0 && left.count() > 0;
         left = give_up - std::chrono::steady_clock::now()) {
        pollfd p{terminal, POLLIN, 0};
        // Rounded up, since a rest below one millisecond would otherwise become a timeout of 0 and
        // make the loop spin.
        poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        key = display->poll_key();
    }
    const std::string result = std::string(display->name()) + " " + std::to_string(key);
    // Closed before the report is written, because the parent stops its main loop at the report
    // and then reads the screen only briefly. The name had to be taken first, and _exit() would
    // not run the destructor.
    display.reset();
    if (write(report, result.data(), result.size()) < 0) _exit(2);
    // _exit() skips the exit handlers and the stdio buffers this child inherited from the test
    // program.
    _exit(0);
}

struct ChildRun {
    std::string screen;  // everything written to the terminal
    std::string report;  // "name key"
};

// The parent plays the terminal: answers the questions as `answer` says,
// types `early` before its answers and `later` once a picture came. The
// answers are typed ahead, before the child starts: they wait on the
// terminal for the display to read them when it asks, so that however busy
// the machine is, none can come after the display stopped waiting for them
// (it waits at most 200 ms).
ChildRun run_on_fake_terminal(Answer answer, const std::string &early, const std::string &later, bool stdin_from_null)
{
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    int master = -1, terminal = -1;
    // 24 rows and 80 columns; the pixel sizes are left at 0, so the display has to ask for them.
    winsize size{24, 80, 0, 0};
    EXPECT_EQ(openpty(&master, &terminal, nullptr, nullptr, &size), 0);
    // Written ahead of the answers, so the display meets the key first while it looks for replies.
    write_text(master, early);
    if (answer == Answer::sixel_terminal) write_text(master, std::string("\x1b[4;480;800t\x1b[6;20;10t") + vt340_attributes);
    if (answer == Answer::kitty_terminal) write_text(master, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(report[0]);
        // Starts a new session with the pseudo-terminal as controlling terminal and as stdin,
        // stdout and stderr; /dev/tty in the child depends on it.
        if (login_tty(terminal) != 0) _exit(3);
        display_child(report[1], stdin_from_null);
    }
    close(terminal);
    // With this copy of the write end left open, the read of the report below would see no end of
    // file and would last its full 5 seconds.
    close(report[1]);
    ChildRun run;
    bool typed_later = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reading the screen and looking for the report take turns, so the child does not get stuck on
    // a full terminal buffer while the parent waits for it.
    while (std::chrono::steady_clock::now() < give_up) {
        run.screen += read_for(master, 20);
        // This sequence ends a synchronized update, so a whole picture has arrived. The search
        // covers all the output so far and finds the sequence even when two reads split it.
        if (!typed_later && run.screen.find("\x1b[?2026l") != std::string::npos) {
            typed_later = true;
            write_text(master, later);
        }
        pollfd p{report[0], POLLIN, 0};
        // poll() also returns 1 on a hang-up, so a child that died without a report ends the loop
        // as well.
        if (poll(&p, 1, 0) == 1) break;
    }
    run.report = read_for(report[0], 5000);
    run.screen += read_for(master, 100);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    close(report[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

class FakeTerminals : public ::testing::TestWithParam<FakeTerminal> {};

TEST_P(FakeTerminals, GetThePictureTheirAnswersAskFor)
{
    const FakeTerminal t = GetParam();
    const ChildRun run = run_on_fake_terminal(t.answer, "", "q", false);
    // The place of the question divides the output: the queries must lie before it, and pictures
    // are looked for after it. A query that is missing gives npos, the largest value, and so fails
    // the comparisons too.
    const std::size_t asked = run.screen.find("\x1b[c");
    ASSERT_NE(asked, std::string::npos) << "the device attributes are asked";
    EXPECT_LT(run.screen.find("\x1b_Gi=31,"), asked) << "the kitty query comes first";
    EXPECT_LT(run.screen.find("\x1b[14t\x1b[16t"), asked) << "no pixel size from TIOCGWINSZ: the sizes are asked";
    const std::size_t picture = run.screen.find(t.marker, asked);
    EXPECT_NE(picture, std::string::npos) << t.name;
    // The other two picture types must not appear. The markers are compared as strings, since
    // equal literals need not share an address.
    for (const char *other : {"\x1bP", "\x1b_Ga=T", "\xe2\xa0"})
        if (std::string(other) != t.marker) {
            EXPECT_EQ(run.screen.find(other, asked), std::string::npos) << other;
        }
    // "terminal <key>": the key typed after the picture is read; without
    // any answer, once the wait for one has ended by itself.
    EXPECT_EQ(run.report, "terminal " + std::to_string('q'));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FakeTerminals,
                         ::testing::Values(FakeTerminal{"LikeXtermVt340", Answer::sixel_terminal, "\x1bP"},
                                           FakeTerminal{"LikeKitty", Answer::kitty_terminal, "\x1b_Ga=T"},
                                           FakeTerminal{"Silent", Answer::silent, "\xe2\xa0"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing is typed after the picture, so the 'x' can only be the one that lay in front of the
// answers. The part after the last space is compared, here "120".
TEST(FakeTerminal, AKeyTypedDuringTheQuestionIsKeptForTheReader)
{
    const ChildRun run = run_on_fake_terminal(Answer::sixel_terminal, "x", "", false);
    EXPECT_EQ(run.report.substr(run.report.rfind(' ') + 1), std::to_string('x')) << run.report;
}

TEST(FakeTerminal, KeysComeFromTheControllingTerminalWhenStdinIsNot)
{
    const ChildRun run = run_on_fake_terminal(Answer::sixel_terminal, "", "q", true);
    EXPECT_NE(run.screen.find("\x1bP"), std::string::npos) << "the replies were read from /dev/tty as well";
    EXPECT_EQ(run.report.substr(run.report.rfind(' ') + 1), std::to_string('q')) << run.report;
}

// ---- what the user is told ----

// Runs `body` in a child with stderr on a pipe; returns what it wrote there.
template <typename Body>
std::string stderr_of(Body body)
{
    // The text is read to its end before waitpid(), so a child with much to say cannot block on a
    // full pipe. A body that calls _exit() with another status fails the check below.
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        body();
        _exit(0);
    }
    close(err[1]);
    const std::string text = read_for(err[0], 5000);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

TEST(Telling, AnUnknownValueIsToldOnceWithTheValidOnesAndTheUsualChoiceIsMade)
{
    const std::string text = stderr_of([] {
        setenv("WAVEMOVIE_DISPLAY", "sixels\x1b]0;x", 1);
        // stdout is the test's pipe or file: the usual choice is none.
        for (int i = 0; i < 3; ++i)
            if (std::string(host::open_display(ega_display_format(640, 350, 1, 1))->name()) != "none") _exit(3);
    });
    // The ESC in the value has to come out as '?', so that the message cannot send a control
    // sequence to the user's terminal.
    EXPECT_NE(text.find("WAVEMOVIE_DISPLAY=sixels?]0;x is not known"), std::string::npos) << text;
    // The search starts at the word "valid", because "sixel" also occurs in the rejected value
    // "sixels" before it.
    for (const char *valid : {"none", "terminal", "window", "symbols", "sixel", "kitty", "iterm"})
        EXPECT_NE(text.find(valid, text.find("valid")), std::string::npos) << valid;
    // The first and last occurrence are the same one; that there is one at all was checked above.
    EXPECT_EQ(text.find("not known"), text.rfind("not known")) << "once";
}

TEST(Telling, AMissingModuleIsToldOnceWithThePathAndTheReasonAndTheRunGoesOn)
{
    // A copy of the maker without lib/wavemovie beside it.
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("wm_nomodule_" + std::to_string(getpid()));
    fs::create_directories(dir / "bin");
    fs::copy_file(MOVIE_BINARY, dir / "bin" / "wavemovie", fs::copy_options::overwrite_existing);
    int err[2], answers[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(answers), 0);
    // Both answers fit in the pipe, so they can be written before there is a reader. Closing the
    // write end before the fork lets the program see end of file after them.
    write_text(answers[1], "y\nm.mov\n");
    close(answers[1]);
    int master = -1;
    winsize size{24, 80, 0, 0};
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        // forkpty() put all three standard streams on the pseudo-terminal. Input and errors move
        // to the pipes and stdout stays, so the program still has a terminal to draw on while its
        // messages can be read apart.
        dup2(answers[0], STDIN_FILENO);
        dup2(err[1], STDERR_FILENO);
        // m.mov is a relative name, so it lands in the temporary directory, where its size is
        // checked below.
        if (chdir(dir.c_str()) != 0) _exit(4);
        setenv("TERM", "xterm", 1);
        setenv("WAVEMOVIE_DISPLAY", "terminal", 1);
        execl((dir / "bin" / "wavemovie").c_str(), "wavemovie", static_cast<char *>(nullptr));
        // Reached only if the program could not be started; the status 5 then fails the check for
        // 0.
        _exit(5);
    }
    close(err[1]);
    close(answers[0]);
    test_wait::ChildWatch movie(child, master);
    const int status = movie.exit_status(std::chrono::seconds(30));
    const std::string &screen = movie.output;
    EXPECT_EQ(status, 0) << screen;
    const std::string text = read_for(err[0], 1000);
    close(err[0]);
    close(master);
    // The ".." stays in the path: operator/ does not simplify it, and the message is compared
    // letter by letter.
    const std::string path = (dir / "bin" / ".." / "lib" / "wavemovie" / "wm_display_terminal.so").string();
    EXPECT_NE(text.find("cannot load the terminal display from " + path + ": "), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
    EXPECT_EQ(text.find("cannot load"), text.rfind("cannot load")) << "once";
    EXPECT_EQ(fs::file_size(dir / "m.mov"), 280000u) << "the movie is made all the same";
    fs::remove_all(dir);
}

}  // namespace
