// The dialogue of a kinevue started without a movie file, fed as a pipe
// feeds it: each byte a key, a line a name.
#include "dialogue.h"

#include "frames.h"

#include "console.h"
#include "platform/terminal_text.h"

#include "fake_clock.h"
#include "fixtures.h"
#include "recording_display.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace kinevue;
namespace fs = std::filesystem;

namespace {

// Keys and lines come from one string and share one position, so a key read takes a single byte
// and the rest of its line is left for whichever read comes next.
class StringInput : public DialogueInput {
public:
    explicit StringInput(std::string text) : text_(std::move(text)) {}
    int read_key() override
    {
        // The cast keeps bytes of 0x80 and up from turning negative where char is signed. At the
        // end pos_ stays put, so every further call reports the end again.
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : console::key_end_of_input;
    }
    console::Typed read_line(std::string &line) override
    {
        // The end is reported only when nothing at all is left. A last line without a line end
        // still counts as a line: from "ab\ncd" the calls give "ab", then "cd", then the end.
        if (pos_ == text_.size()) return console::Typed::end_of_input;
        const std::size_t end = text_.find('\n', pos_);
        line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
        pos_ = end == std::string::npos ? text_.size() : end + 1;
        // The length is judged after pos_ has moved on, so a line that is too long is used up
        // whole and the next read starts on the line after it.
        return line.size() > console::longest_line ? console::Typed::too_long : console::Typed::read;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

struct Outcome {
    // -1 is neither of the statuses that the tests expect, 0 and 1.
    int status = -1;
    std::string out, err;
    bool opened = false;  // a display was opened to play on
    std::vector<std::vector<std::uint8_t>> shown;
};

std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t count = 0;
    // The search goes on one byte after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// What the display is handed for each frame of the movie that `bytes` make;
// none, and a failure, where they make no movie.
std::vector<std::vector<std::uint8_t>> screens_of(const std::vector<std::uint8_t> &bytes)
{
    Movie movie;
    fixtures::movie_of(bytes, movie);
    // A fatal failure in a helper returns from that helper only, so it has to be looked for here
    // before the movie is used.
    if (::testing::Test::HasFatalFailure()) return {};
    const std::vector<std::uint8_t> colours = display_colours(movie);
    std::vector<std::vector<std::uint8_t>> screens;
    for (int f = 0; f < movie.frame_count; ++f) {
        Picture picture;
        render_frame(movie, f, true, picture);
        // The rendered pixels are colour indices; each is replaced in place by its entry in the
        // movie's display colours, which is the form the recorded images are compared in.
        for (auto &pixel : picture.pixels) pixel = colours[pixel];
        screens.push_back(picture.pixels);
    }
    return screens;
}

class Dialogue : public fixtures::ScratchDir {
protected:
    // The dialogue on `input`; the display types q once it has shown
    // `shows` images (none: it is never typed at). Its texts go to a
    // terminal when `terminal`.
    Outcome run(const std::string &input, bool visible = true, std::optional<int> shows = {}, bool terminal = false)
    {
        Outcome outcome;
        StringInput keys(input);
        std::ostringstream out, err;
        host::mark_terminal(out, terminal);
        host::mark_terminal(err, terminal);
        // The display and the dialogue get the same clock, so both go by one fake time.
        test_clock::FakeClock clock;
        test_display::RecordingDisplay display(clock, shows ? test_display::ticks(*shows, 'q') : std::vector<int>{},
                                               visible);
        outcome.status = run_dialogue(keys, out, err, display.opener(), clock);
        outcome.out = out.str();
        outcome.err = err.str();
        outcome.opened = !display.opened.empty();
        for (const test_display::Shown &shown : display.shown) outcome.shown.push_back(shown.pixels);
        // An EXPECT and not an ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_FALSE(display.stalled) << "the player did not stop at the q";
        return outcome;
    }

    void SetUp() override
    {
        ScratchDir::SetUp();
        ega2 = fixtures::ega_movie(2);
        // Frames 0, 1 and 2 of this movie get the marks of frames 5, 6 and 7.
        ega3 = fixtures::ega_movie(3, 1, [](int frame, int x, int y) { return fixtures::ega_marks(frame + 5, x, y); });
        write("a.mov", ega2);
        write("b.mov", ega3);
        write("herc.mov", fixtures::herc_movie(1));
        // A file of no bytes and one of 1000 equal bytes: both can be opened, but the dialogue
        // must refuse them as movies.
        write("empty.mov", {});
        write("odd.mov", std::vector<std::uint8_t>(1000, 1));
    }

    std::vector<std::uint8_t> ega2, ega3;
};

}  // namespace

TEST_F(Dialogue, MenuKeys)
{
    struct Case {
        const char *input;
        int status;
        std::size_t menus;  // times the menu was shown
    };
    // In "x\n q" the x, the line end and the blank each bring the menu back, which makes four with
    // the first showing. "xy" makes three, and then the input ends with status 1.
    const Case cases[] = {
        {"\x1b", 0, 1},
        {"q", 0, 1},
        {"Q", 0, 1},
        {"x\n q", 0, 4},  // every other key shows the menu again
        {"", 1, 1},       // the input ended
        {"xy", 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        const Outcome outcome = run(c.input);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(count_of(outcome.out, "Type 'r' or 'R' for replay"), c.menus);
        EXPECT_EQ(outcome.out.find("First file"), std::string::npos);
        EXPECT_FALSE(outcome.opened);
        // The error text must be there exactly when the status is not 0.
        EXPECT_EQ(outcome.err.empty(), c.status == 0) << outcome.err;
    }
}

TEST_F(Dialogue, OneFilePlaysUntilQ)
{
    // 'R' too; the line end after it and blank lines are passed over.
    const Outcome outcome = run("R\n\n  " + path("a.mov") + "  \nDONE\nn\n", true, 5);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(count_of(outcome.out, "Save the movie?"), 1u);
    const auto screens = screens_of(ega2);
    // Five images from a movie of two frames: play starts over after the last frame until the q
    // comes.
    const std::vector<std::vector<std::uint8_t>> expected = {screens[0], screens[1], screens[0], screens[1], screens[0]};
    EXPECT_EQ(outcome.shown, expected);
}

TEST_F(Dialogue, NamesThatAreNoMovieAreToldAndAskedAgain)
{
    // Each bad name is followed by a good one, so a run can only end with status 0 if the dialogue
    // goes on after the refusal.
    for (const std::string bad : {"missing.mov", "empty.mov", "odd.mov", ""}) {
        SCOPED_TRACE(bad);
        const std::string name = path(bad);  // "" is the scratch directory itself
        const Outcome outcome = run("r\n" + name + "\n" + path("a.mov") + "\ndone\nn\n", true, 2);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("Unable to replay " + name + ": "), std::string::npos) << outcome.out;
        // The refused name leaves the count of files at none, so the first file is asked for
        // twice; the second is asked for once, where "done" is typed.
        EXPECT_EQ(count_of(outcome.out, "First file: "), 2u);
        EXPECT_EQ(count_of(outcome.out, "Second file: "), 1u);
        EXPECT_EQ(outcome.shown.size(), 2u);
    }
}

TEST_F(Dialogue, FilesFromAnotherAdapterAreRefused)
{
    const Outcome outcome = run("r\n" + path("a.mov") + "\n" + path("herc.mov") + "\nDone\nn\n", true, 2);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(path("herc.mov") + " holds Hercules images, the first file EGA images.\n"
                               "All the files of a movie must come from one adapter.\n"),
              std::string::npos)
        << outcome.out;
    // The refused file does not take the second place: the question comes again, and only the two
    // frames of a.mov are played.
    EXPECT_EQ(count_of(outcome.out, "Second file: "), 2u);
    EXPECT_EQ(outcome.shown, screens_of(ega2));
}

// A typed name shows as the user typed it in a pipe's output, and with its
// control bytes escaped on a terminal, so that it cannot switch the screen.
TEST_F(Dialogue, NamesInItsTextsAreEscapedOnATerminalOnly)
{
    // This file has to exist and be a sound movie, so that it is refused for its adapter and its
    // name appears in that message. The other name has no file and appears in the message about
    // opening.
    write("bad \x1b[?1049h.mov", fixtures::herc_movie(1));
    const std::string missing = path("gone \x1b[2J.mov"), bad = path("bad \x1b[?1049h.mov");
    // No line end follows the r here: the menu takes that one byte as its key, and the rest of the
    // line is the first name.
    const std::string input = "r" + path("a.mov") + "\n" + missing + "\n" + bad + "\n\x1b";
    const Outcome on_terminal = run(input, true, {}, true);
    // The escape byte has become four characters, a backslash and 033, while the printable rest of
    // the name is unchanged.
    EXPECT_NE(on_terminal.out.find("Unable to replay " + path("gone \\033[2J.mov") + ": No such file"), std::string::npos)
        << on_terminal.out;
    EXPECT_NE(on_terminal.out.find(path("bad \\033[?1049h.mov") + " holds Hercules images"), std::string::npos)
        << on_terminal.out;
    // No raw escape byte may be left anywhere in the output, not just in the two names.
    EXPECT_EQ(on_terminal.out.find('\x1b'), std::string::npos) << on_terminal.out;
    const Outcome piped = run(input);
    EXPECT_NE(piped.out.find("Unable to replay " + missing + ": No such file"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find(bad + " holds Hercules images"), std::string::npos) << piped.out;
}

TEST_F(Dialogue, DoneNeedsAFileFirst)
{
    const Outcome outcome = run("r\nDONE\n" + path("a.mov") + "\nDONE\nn\n", true, 1);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Name at least one file before DONE.\n"), std::string::npos);
    // The first DONE adds no file, so the first file is asked for again; the second DONE, after
    // a.mov, is accepted.
    EXPECT_EQ(count_of(outcome.out, "First file: "), 2u);
}

TEST_F(Dialogue, TheSaveQuestionTakesYOrNOrEscape)
{
    // Other keys ask again; Escape leaves without playing.
    Outcome outcome = run("r\n" + path("a.mov") + "\nDONE\nxN", true, 1);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The x brings the question a second time. The N is the last byte of the input, so the answer
    // is taken as a key without waiting for a line end.
    EXPECT_EQ(count_of(outcome.out, "Type 'y' or 'Y' for yes"), 2u);
    EXPECT_EQ(outcome.shown.size(), 1u);

    // Escape at the question is a normal way out with status 0, unlike an input that ends there.
    outcome = run("r\n" + path("a.mov") + "\nDONE\n\x1b");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(outcome.opened);
}

TEST_F(Dialogue, TheEndOfTheInputEndsIt)
{
    // The four inputs stop one question later each time: at the first name, at the second name, at
    // the save question and at the name to save under.
    for (const std::string &input : std::vector<std::string>{"r\n", "r\n" + path("a.mov") + "\n", "r\n" + path("a.mov") + "\nDONE\n",
                                    "r\n" + path("a.mov") + "\nDONE\ny\n"}) {
        SCOPED_TRACE(input);
        const Outcome outcome = run(input);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("kinevue: the input ended before "), std::string::npos) << outcome.err;
        EXPECT_FALSE(outcome.opened);
    }
}

TEST_F(Dialogue, TwoFilesSavedAsOneAndPlayedInOrder)
{
    const std::string input = "r\n" + path("a.mov") + "\n" + path("b.mov") + "\nDONE\ny\n" + path("ab.mov") + "\n";
    const Outcome outcome = run(input, true, 6);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The saved movie is the bytes of the two files one after the other, with nothing between
    // them.
    std::vector<std::uint8_t> joined = ega2;
    joined.insert(joined.end(), ega3.begin(), ega3.end());
    EXPECT_EQ(read(path("ab.mov")), joined);
    auto expected = screens_of(joined);
    // The joined movie has 2 + 3 = 5 frames, so the sixth image shown is the first frame again.
    expected.push_back(expected.front());
    EXPECT_EQ(outcome.shown, expected);
}

TEST_F(Dialogue, ASaveThatFailsAsksForAnotherName)
{
    // The first name lies in a directory that does not exist, so saving fails; the second name
    // must then be asked for and used.
    const std::string input = "r\n" + path("a.mov") + "\nDONE\ny\n" + path("no/such/dir/x.mov") + "\n" +
                              path("x.mov") + "\n";
    const Outcome outcome = run(input, true, 1);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(count_of(outcome.out, "Unable to save the movie.\n"), 1u);
    EXPECT_EQ(count_of(outcome.out, "Name the file you want to hold the movie.\n"), 2u);
    EXPECT_EQ(read(path("x.mov")), ega2);
}

TEST_F(Dialogue, WithoutADisplayItStillSavesAndThenPlayingFails)
{
    const std::string input = "r\n" + path("a.mov") + "\n" + path("b.mov") + "\nDONE\ny\n" + path("ab.mov") + "\n";
    // The display is not visible here. Saving comes before playing, so the joined file must be
    // complete although the run ends with status 1.
    const Outcome outcome = run(input, false);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("--gif"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("--png"), std::string::npos) << outcome.err;
    EXPECT_EQ(read(path("ab.mov")).size(), ega2.size() + ega3.size());
}

TEST_F(Dialogue, AFileNamedMinusIsAFileNotTheInput)
{
    const std::string input = "r\n" + path("a.mov") + "\n-\nDONE\nn\n";
    write("-", ega3);
    const fs::path was = fs::current_path();
    // The "-" is typed without a directory, so it is looked up in the working directory, which has
    // to be the scratch directory for the run. The setting holds for the whole process and is put
    // back right after.
    fs::current_path(dir_);
    const Outcome outcome = run(input, true, 5);
    fs::current_path(was);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::uint8_t> joined = ega2;
    joined.insert(joined.end(), ega3.begin(), ega3.end());
    EXPECT_EQ(outcome.shown, screens_of(joined));
}

TEST(DialogueOrdinal, Words)
{
    // The cases from 1 to 10 are words, those from 11 on are digits with an ending. 11, 12, 13 and
    // 111 take "th" although 21, 22, 23 and 101 go by their last digit.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "first"}, {2, "second"}, {3, "third"}, {10, "tenth"}, {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"},
    };
    for (const auto &[number, word] : cases) EXPECT_EQ(ordinal(number), word) << number;
}
