/*
 * Runs the built movie maker as a separate process and checks what a user would notice: its texts,
 * its exit status and the size of the file it leaves. The fixture gives each test its own folder,
 * and run() feeds a whole scripted input through run_program, which returns once the program has
 * ended. The expected texts are constants joined in the order of the dialogue: introduction,
 * prompt, file prompt, notes, closing, with a failure text in place of whatever would have
 * followed. One test forks the program itself, because it must act while the program is still
 * running.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "child_watch.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Kept apart from the prompt because the program prints it once, while the prompt comes again
// after every key that is no answer.
const std::string introduction =
    "This program demonstrates two things:\n"
    "1. using Morvex to make a rasterized movie\n"
    "   that can be viewed with KINEVUE, and\n"
    "2. single versus double buffering of video images.\n"
    "After the movie has been made, it can be viewed using KINEVUE.EXE.\n"
    "\nDo you want the movie to be made using EGA graphics?\n"
    "(If not, we'll use Hercules graphics.)\n";
const std::string prompt =
    "Type 'y' or 'Y' for yes, 'n' or 'N' for no.\n"
    "Hit the Escape key if you want to abort this program.\n";
const std::string file_prompt =
    "\nName the file you want to hold the rasterized images.\n"
    "The file will occupy about 300 kilobytes.\n";
// Goes out only after the movie file has been opened: a failed open prints open_failure in its
// place, while a failed save comes after it.
const std::string notes =
    "The first half of the pictures will be drawn without double buffering,\n"
    "so you will see the drawing as it takes place.\n"
    "The second half of the movie will be created using double buffering.\n"
    "The motion will look smoother because\n"
    "you will not see an image until it is complete.\n\nNotes:\n"
    "1. The movie that is stored to disc is not affected by whether the images\n"
    "   are created by single or double buffering.\n"
    "   When you create a movie, you will probably prefer single buffering,\n"
    "   because then you see everything as it is drawn,\n"
    "   and that can help with debugging.\n"
    "   When you view a finished movie, though, you will certainly want\n"
    "   double buffering, such as is offered by KINEVUE.\n"
    "2. For Hercules graphics users only:\n"
    "   When double buffering starts, you will see that Borland\n"
    "   has a bug in its graphics screen clear command.\n"
    "   This does not affect the images that are stored to disc, though,\n"
    "   so your movie will look fine when viewed with KINEVUE.\n\n"
    "Hit any key to start making the movie.\n";
// Takes the name as it should appear in the output, so a terminal test passes the escaped form and
// a piped one the raw bytes.
std::string closing(const std::string &name)
{
    return "To view the movie you have just made, type KINEVUE and hit the Enter key.\n"
           "Select 'r' for replay of rasterized images.\n"
           "Enter  " + name + "  as the first file.\n"
           "Enter DONE as the second file.\n"
           "Answer no to the question about saving the movie.\n"
           "Then watch the movie.\n"
           "Note that the motion will look endless because the movie\n"
           "will be repeated until you hit the Escape key.\n\nGood luck!\n";
}
const std::string open_failure =
    "Unable to open the file.\nPerhaps you typed an illegal file name or your disc is full.\n";
const std::string disc_full = "Can't save image.  Disc is probably full.\n";

// The EGA size is ten times the 28000 bytes per frame that the file size limit test counts with.
// The two sizes differ, so the size alone tells which adapter was chosen.
constexpr std::uintmax_t ega_movie_bytes = 280000, herc_movie_bytes = 327680;

class Movie : public ::testing::Test {
protected:
    // The folder is named after the test and the process id, so tests run in parallel processes do
    // not share one.
    void SetUp() override { dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void TearDown() override { fs::remove_all(dir); }
    // run_program keeps the three standard streams in hidden files in this same folder and removes
    // them before it returns, so files() then lists only what the program left.
    ProgramRun run(const std::string &input, RunOptions options = {}) { return run_program(MOVIE_BINARY, input, dir, options); }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_F(Movie, ANormalRunPrintsEveryTextByteForByteAndExitsZero)
{
    // No key is scripted for the notes text; whatever is left after the name, or the end of input,
    // has to serve.
    const ProgramRun r = run("y\nwave.mov\n");
    // The whole output is compared, so a text that is missing, doubled or out of order fails as
    // well as a changed byte.
    EXPECT_EQ(r.out, introduction + prompt + file_prompt + notes + closing("wave.mov"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir / "wave.mov"), ega_movie_bytes);
}

TEST_F(Movie, BothAnswersInBothCasesChooseTheAdapter)
{
    const struct {
        const char *key;
        std::uintmax_t bytes;
    } cases[] = {{"y", ega_movie_bytes}, {"Y", ega_movie_bytes}, {"n", herc_movie_bytes}, {"N", herc_movie_bytes}};
    for (const auto &c : cases) {
        // Every run writes the same name, but the sizes never shrink from one case to the next, so
        // this loop proves nothing about truncation; a later test does that.
        const ProgramRun r = run(std::string(c.key) + "\nm.mov\n");
        EXPECT_EQ(r.status, 0) << c.key;
        EXPECT_EQ(fs::file_size(dir / "m.mov"), c.bytes) << c.key;
    }
}

TEST_F(Movie, OtherKeysRepeatThePromptLineOnly)
{
    // Enter, a digit, a blank, and an extended key (a 0 then its scan code):
    // each of the five keys prints the prompt line again, the question never.
    const ProgramRun r = run(std::string("\n7 \0H", 5) + "n\nh.mov\n");
    std::string expected = introduction;
    // Six prompts: the first one and a repeat for each of the five keys. The file prompt must
    // follow directly, so the n that answers the question adds no seventh.
    for (int i = 0; i < 6; ++i) expected += prompt;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(r.out.substr(expected.size(), file_prompt.size()), file_prompt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir / "h.mov"), herc_movie_bytes);
}

TEST_F(Movie, EscapeAtTheQuestionEndsAtOnceWithNoFile)
{
    // The q brings the second prompt and Escape ends the run. The y and the name behind it must
    // stay unread, or a file would appear.
    const ProgramRun r = run("q\x1by\nwave.mov\n");
    EXPECT_EQ(r.out, introduction + prompt + prompt);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(Movie, ANameEndsAtABlankAndIsTakenWholeHoweverLong)
{
    // The line end after y, the blank line and the leading tab are all skipped; the name is then
    // "my", ended by the blank before "movie.mov".
    ProgramRun r = run("y\n  \n\t my movie.mov\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir / "my"), ega_movie_bytes);
    EXPECT_NE(r.out.find(closing("my")), std::string::npos);

    // 154 characters, far beyond an old-style short name yet within the 255 bytes that common
    // Linux file systems allow for one.
    const std::string long_name = std::string(150, 'w') + ".mov";
    r = run("n\n" + long_name + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir / long_name), herc_movie_bytes);
    EXPECT_NE(r.out.find(closing(long_name)), std::string::npos);
}

TEST_F(Movie, AnExistingFileIsTruncatedAndANewOneHonoursTheUmask)
{
    // Longer than either kind of movie, so an open that did not truncate would leave the size at
    // 500000. The temporary stream is closed at the end of this statement, before the program
    // starts.
    std::ofstream(dir / "old.mov") << std::string(500000, 'x');
    EXPECT_EQ(run("y\nold.mov\n").status, 0);
    EXPECT_EQ(fs::file_size(dir / "old.mov"), ega_movie_bytes);

    // Umask 027 takes group write and all rights of others from 0666, which leaves 0640, the three
    // permissions expected below.
    EXPECT_EQ(run("y\nnew.mov\n", {.umask_value = 027}).status, 0);
    EXPECT_EQ(fs::status(dir / "new.mov").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Movie, FailuresPrintTheirTextAndExitOne)
{
    // The folder is missing, so the open itself fails and the notes are never reached.
    ProgramRun r = run("y\nno/such/dir.mov\n");
    EXPECT_EQ(r.out, introduction + prompt + file_prompt + open_failure);
    EXPECT_EQ(r.status, 1);

    // This device opens normally but refuses every write, so the notes appear first and the
    // failure comes while saving.
    r = run("y\n/dev/full\n");
    EXPECT_EQ(r.out, introduction + prompt + file_prompt + notes + disc_full);
    EXPECT_EQ(r.status, 1);
}

// Texts that cannot be written are told once on stderr, and the run ends
// with status 1: before the movie file exists, at once and with no file.
TEST_F(Movie, TextsThatCannotBeWrittenEndTheRunAtOnceWithNoFile)
{
    // The last input is a lone Escape, which exits with 0 when the texts can be written; here the
    // failed output has to win and give 1.
    for (const char *input : {"y\nw.mov\n", "n\nw.mov\n", "\x1b"}) {
        const ProgramRun r = run(input, {.stdout_path = "/dev/full"});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.err, "wavemovie: standard output: No space left on device\n") << input;
        EXPECT_TRUE(files().empty()) << input;
    }
}

// Once the movie file exists the movie is made whole and closed, and only
// then is the failure told. Standard output is a pipe whose reader leaves
// after the question for the name, with SIGPIPE ignored, as a program that
// runs the maker may leave it: the notes text then fails to go out.
TEST_F(Movie, TextsThatCannotBeWrittenOnceTheFileExistsEndTheRunAfterTheMovie)
{
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // Standard error goes to a file, so the test can read it after the end and need not drain a
    // second pipe meanwhile.
    const fs::path err_path = dir / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        // The child must not keep the original pipe ends. With in[1] open it would never see the
        // end of its input, and with out[0] open the pipe would still have a reader and the write
        // would not fail.
        for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
        // An ignored signal stays ignored across exec, so the program gets a write error instead
        // of being killed.
        signal(SIGPIPE, SIG_IGN);
        setenv("WAVEMOVIE_DISPLAY", "none", 1);
        execl(MOVIE_BINARY, MOVIE_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    // The parent drops the child's ends, so that each pipe is closed as soon as its one real user
    // lets go.
    close(in[0]);
    close(out[1]);
    // The name without its line end: the program waits for the rest of it.
    ASSERT_EQ(write(in[1], "y\nlate.mov", 10), 10);
    test_wait::ChildWatch maker(pid, out[0]);
    EXPECT_TRUE(maker.shows(file_prompt));
    EXPECT_EQ(maker.output, introduction + prompt + file_prompt);
    // The reader leaves; the watch finds its descriptor gone and waits for
    // the end alone.
    close(out[0]);
    // The line end is sent only after the reader has gone. In the other order the notes could slip
    // into the pipe's buffer and the write would succeed.
    ASSERT_EQ(write(in[1], "\n", 1), 1);
    // The end of input then stands for the key that the notes text asks for.
    close(in[1]);
    EXPECT_EQ(maker.exit_status(std::chrono::seconds(30)), 1);
    EXPECT_EQ(read_file(err_path), "wavemovie: standard output: Broken pipe\n");
    EXPECT_EQ(fs::file_size(dir / "late.mov"), ega_movie_bytes);
}

TEST_F(Movie, AFileSizeLimitInTheThirdFrameLeavesTwoFramesAndAPart)
{
    // The comma operator runs the program first and then reads the file, so only the contents are
    // kept as the reference.
    const std::string whole = (run("y\nwhole.mov\n"), read_file(dir / "whole.mov"));
    // The limit is 68345 bytes: two frames of 28000 and 12345 bytes of the third. It holds for the
    // files behind stdout and stderr too, but their texts are far shorter.
    const ProgramRun r = run("y\ncut.mov\n", {.file_size_limit = 2 * 28000 + 12345});
    // Passing the limit raises SIGXFSZ, which by default kills the process and would show here as
    // 128 plus the signal number; a status of 1 means the program met a failed write and reported
    // it.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(disc_full));
    const std::string cut = read_file(dir / "cut.mov");
    EXPECT_EQ(cut.size(), 2u * 28000 + 12345);
    // What was saved before the limit has to be the exact beginning of the full movie.
    EXPECT_EQ(cut, whole.substr(0, cut.size()));
}

TEST_F(Movie, TheEndOfInputNeverHangsAndCreatesNoFileBeforeTheName)
{
    // Each message is a word that stderr must contain, naming the point where the input ran out:
    // at the question, even after keys that are no answer, or at the name, even after blank lines.
    const struct {
        const char *input;
        const char *message;
    } cases[] = {
        {"", "question"},
        {"xz", "question"},
        {"y", "file name"},
        {"n\n  \n\n", "file name"},
    };
    for (const auto &c : cases) {
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(files().empty()) << c.input;
    }
    // At the notes text the end of input is a key like any other.
    const ProgramRun r = run("y\nlast.mov");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir / "last.mov"), ega_movie_bytes);
}

TEST_F(Movie, AClosedStandardStreamNeverTakesTheMovieFile)
{
    // Without stdout the movie would be opened as descriptor 1 and the notes
    // and closing texts would be written into it.
    const struct {
        std::vector<int> closed;
        const char *input;
        std::uintmax_t bytes;
    } cases[] = {
        {{1}, "y\nc.mov\n", ega_movie_bytes},
        {{1}, "n\nc.mov\n", herc_movie_bytes},
        {{2}, "y\nc.mov\n", ega_movie_bytes},
        {{1, 2}, "y\nc.mov\n", ega_movie_bytes},
    };
    for (const auto &c : cases) {
        const ProgramRun r = run(c.input, {.closed_fds = c.closed});
        EXPECT_EQ(r.status, 0) << c.input << " closed " << c.closed.size();
        // Any text written into the movie's descriptor would make the file longer than the movie,
        // so the exact size is the check.
        EXPECT_EQ(fs::file_size(dir / "c.mov"), c.bytes) << c.input << " closed " << c.closed.size();
    }
    // With no stdin the input has simply ended.
    fs::remove(dir / "c.mov");
    // The loop's last movie was removed just before, since it would otherwise pass for a file made
    // by this run.
    const ProgramRun r = run("y\nc.mov\n", {.closed_fds = {0}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("question"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "c.mov"));
}

TEST_F(Movie, ANameWithANulByteNamesNoFile)
{
    // The explicit lengths keep the NULs in the strings. Cut at the NUL, the names would be "a",
    // nothing and "ab.mov", and the first and last of these could be created.
    for (const std::string &name : {std::string("a\0b.mov", 7), std::string("\0", 1), std::string("ab.mov\0", 7)}) {
        const ProgramRun r = run("y\n" + name + "\n");
        EXPECT_EQ(r.out, introduction + prompt + file_prompt + open_failure);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(files().empty()) << "no file, not even the part before the NUL";
    }
}

TEST_F(Movie, ControlCharactersOfTheNameAreEscapedOnATerminalOnly)
{
    // Each case pairs the raw name with its terminal form, where a control byte becomes a
    // backslash and three octal digits: 0x07 turns into \007 and 0x9b into \233. Some literals are
    // split because a hex escape would otherwise swallow the 2 that follows.
    const struct {
        const char *what;
        std::string name;
        std::string on_terminal;
    } cases[] = {
        {"window title", "\x1b]0;owned\x07w.mov", "\\033]0;owned\\007w.mov"},
        {"backspaces", "ab\x08\x08\x01.mov", "ab\\010\\010\\001.mov"},
        {"delete", "x\x7f.mov", "x\\177.mov"},
        {"C1 as UTF-8", "a\xc2\x9b" "2J.mov", "a\\302\\2332J.mov"},
        {"C1 as a byte", "a\x9b" "2J.mov", "a\\2332J.mov"},
        {"printable UTF-8", "caf\xc3\xa9\xe2\x82\xac.mov", "caf\xc3\xa9\xe2\x82\xac.mov"},
        {"Latin-1 letter", "caf\xe9.mov", "caf\xe9.mov"},
        {"backslash", "a\\033.mov", "a\\033.mov"},
    };
    for (const auto &c : cases) {
        ProgramRun r = run("y\n" + c.name + "\n", {.stdout_terminal = true});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_NE(r.out.find(closing(c.on_terminal)), std::string::npos) << c.what << ": " << r.out;
        // Escaping touches the display only: the file on disc carries the raw bytes.
        EXPECT_EQ(fs::file_size(dir / c.name), ega_movie_bytes) << c.what;

        // The same name again with stdout on a plain file, where nothing may be escaped.
        r = run("y\n" + c.name + "\n");
        EXPECT_EQ(r.out, introduction + prompt + file_prompt + notes + closing(c.name)) << c.what << ": byte for byte";
        fs::remove(dir / c.name);
    }
}

TEST_F(Movie, APipedRunWritesNoControlSequences)
{
    // The scripted name holds no ESC, so one found in either stream would come from the program
    // itself.
    const ProgramRun r = run("n\nwave.mov\n");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
