/*
 * Drives the command line of the movie player in process: arguments go in as a vector, and what
 * comes back is an exit status, two captured texts and a record of the displays opened. Option
 * tests need no files; the others write generated movies to a scratch folder, run the command
 * there and read back what it wrote. Exported pictures are checked by decoding them, or by
 * comparing them with frames rendered straight from the same movie bytes. Playing runs on a fake
 * clock and a recording display, so it needs neither a screen nor real time.
 */
#include "cli.h"

#include "encoders.h"
#include "frames.h"

#include "fake_clock.h"
#include "fixtures.h"
#include "recording_display.h"
#include "platform/terminal_text.h"
#include "gif_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace kinevue;

namespace {

// The status starts at -1 so that a run that never set it cannot pass for one of the command's
// exit codes.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<test_display::Opened> opened;  // each display opened to play on
    int shows = -1;  // images shown while playing; -1 when no display was opened
};

// The command, with the none display; its texts go to a terminal when
// `terminal`.
Outcome run(const std::vector<std::string> &args, bool terminal = false)
{
    Outcome outcome;
    std::ostringstream out, err;
    // A string stream is no terminal by itself, so the streams are marked before the command
    // writes to them; names in messages are escaped or left raw by this mark.
    host::mark_terminal(out, terminal);
    host::mark_terminal(err, terminal);
    test_clock::FakeClock clock;
    // This display notes the screen it was asked for but shows nothing, so a run that tries to
    // play ends with a "no display" failure instead of waiting for keys.
    test_display::RecordingDisplay none(clock, {}, false);
    outcome.status = run_kinevue(args, out, err, none.opener(), clock);
    outcome.out = out.str();
    outcome.err = err.str();
    outcome.opened = none.opened;
    // Keeps two cases apart: -1 means that playing was never tried, 0 that a display was asked for
    // and no image was shown.
    if (!none.opened.empty()) outcome.shows = static_cast<int>(none.shown.size());
    return outcome;
}

}  // namespace

TEST(ReplayOptions, UsageErrorsExitWithTwo)
{
    // No a.mov is written for these cases. The expected status is still the usage one, so options
    // must be checked before a file is opened. The numeric cases sit just outside the limits or
    // carry stray text: planes 0 and 5, fps 0 and 101, "10x". The PNG patterns fail for a missing
    // frame number, a foreign conversion and an absurd field width.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "a.mov"},
        {"-x", "a.mov"},
        {"--adapter", "vga", "a.mov"},
        {"--adapter"},
        {"--planes", "0", "a.mov"},
        {"--planes", "5", "a.mov"},
        {"--planes=2", "--adapter=hercules", "a.mov"},
        {"--fps", "0", "a.mov"},
        {"--fps", "101", "a.mov"},
        {"--fps", "ten", "a.mov"},
        {"--fps", "10x", "a.mov"},
        {"--frame", "-1", "a.mov"},
        {"--png", "frame.png", "a.mov"},
        {"--png", "%s%d.png", "a.mov"},
        {"--png", "f%0666666666666d.png", "a.mov"},
        {"--gif"},
        {"a.mov", "--html"},
        {"--exact-pixels=yes", "a.mov"},
    };
    // A usage error leaves stdout empty, so a script that reads the output never takes the
    // complaint for data, and it ends before a display is opened.
    for (const auto &args : cases) {
        std::string joined;
        for (const auto &arg : args) joined += arg + " ";
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, exit_usage) << joined;
        EXPECT_EQ(outcome.out, "") << joined;
        EXPECT_TRUE(outcome.err.starts_with("kinevue: ")) << joined << outcome.err;
        EXPECT_NE(outcome.err.find("Try 'kinevue --help'"), std::string::npos) << joined;
        EXPECT_EQ(outcome.shows, -1) << joined;
    }
}

TEST(ReplayOptions, ValuesInBothSpellings)
{
    Options options;
    std::string error;
    // Values are given both after "=" and as the next argument. The "--" ends the options; without
    // it "-movie-" would be read as an option and not as a file.
    ASSERT_TRUE(parse_options({"--adapter=hercules", "--fps", "25", "--gif=out.gif", "--png", "f%03d.png", "--frame=3",
                               "--html=page.html", "--exact-pixels", "--", "-movie-"},
                              options, error))
        << error;
    EXPECT_EQ(options.format.adapter, Adapter::hercules);
    // Naming the adapter alone must not fill in a number of planes; it stays unset.
    EXPECT_FALSE(options.format.planes);
    EXPECT_EQ(options.fps, 25);
    EXPECT_EQ(options.gif_path, "out.gif");
    EXPECT_EQ(options.png_pattern, "f%03d.png");
    EXPECT_EQ(options.html_path, "page.html");
    EXPECT_EQ(options.frame, 3);
    EXPECT_TRUE(options.exact_pixels);
    EXPECT_EQ(options.files, std::vector<std::string>{"-movie-"});
}

TEST(ReplayOptions, HelpAndVersionOnStdout)
{
    // Without a file the command is a usage error, but help and version must succeed without one.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, exit_ok);
    EXPECT_TRUE(help.out.starts_with("Usage: kinevue [OPTION]... FILE...\n"));
    EXPECT_EQ(help.err, "");
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, exit_ok);
    EXPECT_EQ(version.out, "kinevue (wavemovie) 1.0.0\n");
    EXPECT_EQ(version.err, "");
}

// The scratch folder supplies path(), write() and read(); write() returns the full name, which
// goes straight into the arguments.
class ReplayCommand : public fixtures::ScratchDir {};

TEST_F(ReplayCommand, BadInputsExitWithOneNamingTheFile)
{
    const std::string empty = write("empty.mov", {});
    // 1000 bytes are less than one frame of either kind (28000 for EGA with one plane, 32768 for
    // Hercules), so the size fits no movie.
    const std::string odd = write("odd.mov", std::vector<std::uint8_t>(1000, 0));
    const std::string ten = write("ten.mov", fixtures::ega_movie(10));
    // Each message is the start of what is expected after "kinevue: ". Frames count from 0, so a
    // movie of ten refuses 10, the first number past its end. The PNG case names 0.png and not the
    // pattern: the error is about the first file that would have been made.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{path("missing.mov")}, path("missing.mov") + ": No such file or directory\n"},
        {{dir_.string()}, dir_.string() + ": it is a directory\n"},
        {{empty}, empty + ": the file is empty\n"},
        {{"--adapter", "ega", empty}, empty + ": the file is empty\n"},
        {{odd}, odd + ": the size (1000 bytes) is not a whole number"},
        {{"--adapter", "hercules", odd}, odd + ": it holds no complete Hercules frame (1000 bytes; a frame is 32768 bytes)\n"},
        {{"--frame", "10", "--gif", path("x.gif"), ten}, ten + ": there is no frame 10; the movie has frames 0 to 9\n"},
        {{"--gif", path("no/dir/x.gif"), ten},
         path("no/dir/x.gif") + ": cannot create a file in the folder " + path("no/dir") + ": No such file or directory\n"},
        {{"--png", path("no/dir/%d.png"), ten},
         path("no/dir/0.png") + ": cannot create a file in the folder " + path("no/dir") + ": No such file or directory\n"},
    };
    for (const auto &[args, message] : cases) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, exit_failure) << message;
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("kinevue: " + message)) << outcome.err;
        EXPECT_EQ(outcome.shows, -1);
    }
}

// A name that holds a terminal's commands shows them escaped when the
// message goes to a terminal, and byte for byte elsewhere; wherever a name
// appears in a message.
TEST_F(ReplayCommand, NamesInMessagesAreEscapedOnATerminalOnly)
{
    // The escaped form is a backslash and three octal digits: the byte 0x1b becomes \033.
    const std::string bad = path("bad \x1b[?1049h.mov"), shown_bad = path("bad \\033[?1049h.mov");
    write("bad \x1b[?1049h.mov", fixtures::ega_movie(2));
    // The literal is split after 9b because a hex escape takes every hex digit that follows, and
    // the 2 would join it. The byte 0x9b is 233 in octal, so the name shows as \233 followed by
    // its own 2J.
    const std::string herc = write("h\x9b" "2J.mov", fixtures::herc_movie(1)), shown_herc = path("h\\2332J.mov");
    const std::string odd = write("\x1b]0;owned\x07.mov", std::vector<std::uint8_t>(1000, 0));
    const std::string shown_odd = path("\\033]0;owned\\007.mov");
    struct Case {
        std::vector<std::string> args;
        std::string raw, escaped;  // the start of the message
    };
    // Every case fails, so the second run of the same arguments finds the files as the first one
    // did. Several messages hold two names, and both must be escaped.
    const Case cases[] = {
        {{odd}, odd + ": the size", shown_odd + ": the size"},
        {{bad, "--frame", "5", "--gif", path("x.gif")}, bad + ": there is no frame 5", shown_bad + ": there is no frame 5"},
        {{bad, herc}, herc + ": it is a Hercules movie, but " + bad + " is",
         shown_herc + ": it is a Hercules movie, but " + shown_bad + " is"},
        {{bad, "--gif", path("no\x1b[2J/x.gif")},
         path("no\x1b[2J/x.gif") + ": cannot create a file in the folder " + path("no\x1b[2J") + ": No such file",
         path("no\\033[2J/x.gif") + ": cannot create a file in the folder " + path("no\\033[2J") + ": No such file"},
        {{bad, "--gif", bad}, bad + ": the GIF would be written over the movie file " + bad,
         shown_bad + ": the GIF would be written over the movie file " + shown_bad},
        {{bad, "--\x1b[2J"}, "unknown option '--\x1b[2J'", "unknown option '--\\033[2J'"},
    };
    for (const Case &c : cases) {
        const Outcome on_terminal = run(c.args, true);
        EXPECT_TRUE(on_terminal.err.starts_with("kinevue: " + c.escaped)) << on_terminal.err;
        // Searches the whole text, not just its start, so a raw escape byte later in the message
        // is found too.
        EXPECT_EQ(on_terminal.err.find('\x1b'), std::string::npos) << on_terminal.err;
        const Outcome elsewhere = run(c.args);
        EXPECT_TRUE(elsewhere.err.starts_with("kinevue: " + c.raw)) << elsewhere.err;
        // Where the message goes may change its spelling but not the exit status.
        EXPECT_EQ(elsewhere.status, on_terminal.status);
    }
}

// A file cut short while it plays is told once playing is over, on the
// screen as it was; no frame left is a failure.
TEST_F(ReplayCommand, AFileCutShortWhileItPlaysIsToldAtTheEnd)
{
    struct Case {
        int kept;
        int status;
        std::string told;
    };
    const std::string name = path("wave.mov");
    const Case cases[] = {
        {2, exit_ok, "kinevue: " + name + ": the file was cut short while it played\n"},
        {0, exit_failure,
         "kinevue: " + name + ": the file was cut short while it played\nkinevue: " + name + ": no frame is left to play\n"},
    };
    for (const Case &c : cases) {
        // The file is written anew for each case, since the run before has cut it short.
        write("wave.mov", fixtures::ega_movie(4));
        std::ostringstream out, err;
        // Six images, the file cut to `kept` frames at the first.
        test_clock::FakeClock clock;
        test_display::RecordingDisplay display(clock, test_display::ticks(6, 'q'));
        // Set before the command runs. It acts after the first image alone, so the movie is whole
        // when it is opened and short for the images that follow.
        display.after_show = [&](std::size_t shown) {
            // A frame of one plane is 640 x 350 / 8 = 28000 bytes, so the file shrinks from 112000
            // bytes to 56000, or to nothing.
            if (shown == 1) std::filesystem::resize_file(name, static_cast<std::uintmax_t>(c.kept) * 28000);
        };
        const int status = run_kinevue({name}, out, err, display.opener(), clock);
        EXPECT_FALSE(display.stalled);
        EXPECT_EQ(status, c.status) << c.kept;
        // The whole text is compared, so the notice must come once, not again for each later
        // image.
        EXPECT_EQ(err.str(), c.told);
    }
}

TEST_F(ReplayCommand, PartialFrameIsReportedAndTheRestExported)
{
    auto bytes = fixtures::ega_movie(3);
    bytes.resize(2 * 28000 + 1000);  // the disc filled up during the third frame
    const std::string movie = write("cut.mov", bytes);

    // With no adapter named the kind is told from the size, and 57000 bytes are a whole number of
    // neither EGA nor Hercules frames. The run fails and must leave no GIF behind.
    const Outcome guessed = run({"--gif", path("guessed.gif"), movie});
    EXPECT_EQ(guessed.status, exit_failure);
    EXPECT_FALSE(std::filesystem::exists(path("guessed.gif")));

    // Once the adapter is named the size need not fit: 57000 bytes give two frames of 28000 and
    // 1000 bytes over. That is a success with a note on stderr.
    const Outcome named = run({"--adapter", "ega", "--gif", path("cut.gif"), movie});
    EXPECT_EQ(named.status, exit_ok);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "kinevue: " + movie + ": a partial frame at the end (1000 bytes of 28000 bytes) is left out; "
                                              "2 complete frames are used\n");
    const fixtures::DecodedGif gif = fixtures::decode_gif(read(path("cut.gif")));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 2u);
}

TEST_F(ReplayCommand, ExportsGifAndNumberedPngs)
{
    const std::string movie = write("wave.mov", fixtures::herc_movie(3));
    // Both outputs come from one run. At 20 frames a second each frame lasts 100 / 20 = 5
    // hundredths, the unit of GIF delays.
    const Outcome both = run({"--gif", path("wave.gif"), "--png", path("f%02d.png"), "--fps", "20", movie});
    EXPECT_EQ(both.status, exit_ok);
    EXPECT_EQ(both.out + both.err, "");
    EXPECT_EQ(both.shows, -1);  // converting does not play
    const fixtures::DecodedGif gif = fixtures::decode_gif(read(path("wave.gif")));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 3u);
    // The pixels are taller than wide, at 7500 to 10000, so the 348 lines are stretched to 348 /
    // 0.75 = 464.
    EXPECT_EQ(gif.height, 464);
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{5, 5, 5}));
    for (const char *name : {"f00.png", "f01.png", "f02.png"}) EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(path("f03.png")));

    // A single frame keeps its number in the movie: the pattern gives only2.png, not only0.png.
    // With exact pixels the height stays at 348.
    const Outcome one = run({"--frame", "2", "--exact-pixels", "--png", path("only%d.png"), "--gif", path("one.gif"), movie});
    EXPECT_EQ(one.status, exit_ok);
    EXPECT_TRUE(std::filesystem::exists(path("only2.png")));
    EXPECT_FALSE(std::filesystem::exists(path("only0.png")));
    const fixtures::DecodedGif still = fixtures::decode_gif(read(path("one.gif")));
    ASSERT_TRUE(still.ok);
    ASSERT_EQ(still.frames.size(), 1u);
    EXPECT_EQ(still.height, 348);
    Picture frame;
    MovieRead read_back = decode_movie(fixtures::herc_movie(3), {});
    // The true asks for unstretched pixels and has to match --exact-pixels above, or the sizes
    // would differ.
    render_frame(*read_back.movie, 2, true, frame);
    EXPECT_EQ(still.frames[0], frame.pixels);
}

// One frame needs no frame number in its name: the name is the file's. For
// several frames it is a usage error, told before anything is read.
TEST_F(ReplayCommand, OneFrameTakesAPlainPngName)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(5));
    const Outcome one = run({movie, "--frame", "3", "--png", path("three.png")});
    EXPECT_EQ(one.status, exit_ok) << one.err;
    EXPECT_EQ(one.err, "");
    // Lists the whole folder, so that a stray or temporary file would show as well. The names are
    // sorted because a directory is read in no fixed order.
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(dir_)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"three.png", "wave.mov"}));
    Movie decoded;
    // A fatal assertion inside a helper returns from the helper alone; this wrapper stops the test
    // before it renders a movie that was not decoded.
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(5), decoded));
    Picture frame;
    render_frame(decoded, 3, false, frame);
    // Rendered with false, since the run did not ask for exact pixels. The comparison is byte for
    // byte, palette included.
    EXPECT_EQ(read(path("three.png")), write_png_to_mem(frame, movie_palette(decoded)));

    // Five frames would all go to one name. The run is refused, and the folder must look as it did
    // before.
    const Outcome all = run({movie, "--png", path("all.png")});
    EXPECT_EQ(all.status, exit_usage);
    EXPECT_NE(all.err.find("with --frame N it names the one file"), std::string::npos) << all.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"three.png", "wave.mov"}));
}

// The display is opened for the screen of the movie's mode, at its pixels'
// aspect; with nothing to show on, playing fails.
TEST_F(ReplayCommand, PlayingWithoutADisplayFailsAndNamesTheConversions)
{
    const struct {
        const char *what;
        std::vector<std::uint8_t> movie;
        test_display::Opened screen;
    } cases[] = {
        {"EGA", fixtures::ega_movie(4), {640, 350, 7750, 10000}},
        {"Hercules", fixtures::herc_movie(2), {720, 348, 7500, 10000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run({write("wave.mov", c.movie)});
        EXPECT_EQ(outcome.status, exit_failure);
        EXPECT_EQ(outcome.out, "");
        // One opening with exactly these values: width, height, then the two parts of the pixel
        // aspect. For Hercules, 7500 to 10000 is the same ratio that makes the GIF 464 lines high.
        EXPECT_EQ(outcome.opened, std::vector{c.screen});
        EXPECT_EQ(outcome.shows, 0);
        EXPECT_NE(outcome.err.find("no display"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("--gif"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("--png"), std::string::npos) << outcome.err;
    }
}

// Several files are one movie: their frames in the order given.
TEST_F(ReplayCommand, SeveralFilesJoinInOrder)
{
    const auto first = fixtures::ega_movie(10);
    // The marks of the second file are drawn for frames 10 to 19, so that files joined in the
    // wrong order would give different pictures.
    const auto second = fixtures::ega_movie(10, 1, [](int f, int x, int y) { return fixtures::ega_marks(f + 10, x, y); });
    const std::string a = write("a.mov", first), b = write("b.mov", second);

    const Outcome gif_run = run({a, b, "--gif", path("ab.gif"), "--exact-pixels"});
    ASSERT_EQ(gif_run.status, exit_ok) << gif_run.err;
    EXPECT_EQ(gif_run.out + gif_run.err, "");
    const fixtures::DecodedGif gif = fixtures::decode_gif(read(path("ab.gif")));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 20u);
    // The reference is the bytes of both files joined and decoded as one movie; from f = 10 on,
    // its frames are those of the second file.
    auto both = first;
    both.insert(both.end(), second.begin(), second.end());
    Movie joined;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(both, joined));
    Picture picture;
    for (int f = 0; f < 20; ++f) {
        render_frame(joined, f, true, picture);
        EXPECT_EQ(gif.frames[static_cast<std::size_t>(f)], picture.pixels) << "frame " << f;
    }

    // --save writes exactly the frame records, one file after the other; a
    // partial frame at the end of a part is left out of it.
    auto cut = second;
    // Leaves 280000 - 28000 + 5 = 252005 bytes: nine whole frames and five bytes of the tenth.
    cut.resize(cut.size() - 28000 + 5);
    const std::string c = write("c.mov", cut);
    // The adapter is named because the cut file's size fits no whole number of frames. The first
    // file is given twice, and its frames must be saved twice: 10 + 9 + 10 = 29 frames.
    const Outcome saved = run({"--adapter", "ega", a, c, a, "--save", path("joined.mov")});
    ASSERT_EQ(saved.status, exit_ok) << saved.err;
    EXPECT_EQ(saved.shows, -1);  // saving does not play
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 9 * 28000);
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_TRUE(read(path("joined.mov")) == expected);

    // Frames are numbered through all the files: 12 is the third frame of the second file, its
    // bytes 56000 to 84000.
    const Outcome one = run({a, b, "--frame", "12", "--save", path("twelve.mov")});
    ASSERT_EQ(one.status, exit_ok) << one.err;
    EXPECT_TRUE(read(path("twelve.mov")) ==
                std::vector<std::uint8_t>(second.begin() + 2 * 28000, second.begin() + 3 * 28000));
    const Outcome beyond = run({a, b, "--frame", "20", "--save", path("none.mov")});
    EXPECT_EQ(beyond.status, exit_failure);
    // The number is past the end of the joined movie, so the message speaks of the movies and
    // names no single file.
    EXPECT_EQ(beyond.err, "kinevue: the movies: there is no frame 20; they have frames 0 to 19\n");
}

TEST_F(ReplayCommand, FilesOfDifferentKindsAreRefusedNamingTheOddOne)
{
    const std::string ega = write("ega.mov", fixtures::ega_movie(2));
    const std::string herc = write("herc.mov", fixtures::herc_movie(2));
    const std::string planes = write("two.mov", fixtures::ega_movie(2, 2));
    // The first file sets the kind, and the first one that differs from it is blamed. In the first
    // case the second file agrees, so the third is named; swapping the order in the second case
    // swaps the blame.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{ega, ega, herc}, herc + ": it is a Hercules movie, but " + ega + " is an EGA movie of 1 plane;"},
        {{herc, ega}, ega + ": it is an EGA movie of 1 plane, but " + herc + " is a Hercules movie;"},
    };
    for (const auto &[args, message] : cases) {
        // The outputs are added to a copy, so that each refused run also has something it could
        // wrongly have written.
        auto with_outputs = args;
        with_outputs.insert(with_outputs.end(), {"--gif", path("x.gif"), "--save", path("x.mov")});
        const Outcome outcome = run(with_outputs);
        EXPECT_EQ(outcome.status, exit_failure);
        EXPECT_TRUE(outcome.err.starts_with("kinevue: " + message)) << outcome.err;
        EXPECT_EQ(outcome.shows, -1);
        EXPECT_FALSE(std::filesystem::exists(path("x.gif")));
        EXPECT_FALSE(std::filesystem::exists(path("x.mov")));
    }
    // Files of two planes are their own kind once the planes are named.
    EXPECT_EQ(run({"--planes", "2", planes, planes, "--save", path("y.mov")}).status, exit_ok);
    // Unlike a file on disk, which may be given twice, "-" given twice fails.
    EXPECT_EQ(run({"-", "-", "--save", path("z.mov")}).status, exit_failure);
}
