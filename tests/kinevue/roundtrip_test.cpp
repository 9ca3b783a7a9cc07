// The viewer as a user runs it, and round trips through the movie
// maker's own files for both adapters.
#include "fixtures.h"
#include "gif_decode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <png.h>

#include <cmath>
#include <sys/wait.h>

namespace {

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class ReplayProgram : public fixtures::ScratchDir {
protected:
    struct Outcome {
        int status = -1;
        std::string out, err;
    };

    // Runs a shell command line in the scratch directory, with the none
    // display, collecting its output and exit status.
    Outcome shell(const std::string &command_line) const
    {
        const std::string command = "cd " + quoted(dir_.string()) + " && WAVEMOVIE_DISPLAY=none " + command_line + " >" +
                                    quoted(path(".out")) + " 2>" + quoted(path(".err"));
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto out = read(path(".out")), err = read(path(".err"));
        outcome.out.assign(out.begin(), out.end());
        outcome.err.assign(err.begin(), err.end());
        return outcome;
    }

    Outcome kinevue(const std::vector<std::string> &args) const
    {
        std::string command_line = quoted(KINEVUE_BINARY);
        for (const std::string &arg : args) {
            command_line += ' ';
            command_line += quoted(arg);
        }
        command_line += " </dev/null";
        return shell(command_line);
    }
};

TEST_F(ReplayProgram, ExitStatusesAndStreams)
{
    const Outcome version = kinevue({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kinevue (wavemovie) 1.0.0\n");
    EXPECT_EQ(version.err, "");

    const Outcome usage = kinevue({"--fps", "fast", "wave.mov"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err, "");

    const Outcome missing = kinevue({"missing.mov"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "kinevue: missing.mov: No such file or directory\n");

    write("wave.mov", fixtures::ega_movie(2));
    // Nowhere to play it: that is a failure, and says what would work.
    const Outcome played = kinevue({"wave.mov"});
    EXPECT_EQ(played.status, 1);
    EXPECT_EQ(played.out, "");
    EXPECT_EQ(played.err, "kinevue: there is no display to show the movie on; --gif or --png convert it to pictures\n");
}

// Standard input as a movie, from a pipe or a redirected file, and the GIF
// to standard output; a full standard output is a failure.
TEST_F(ReplayProgram, StandardStreams)
{
    const auto a = fixtures::ega_movie(10);
    auto ab = a;
    const auto b = fixtures::ega_movie(10, 1, [](int f, int x, int y) { return fixtures::ega_marks(f + 10, x, y); });
    ab.insert(ab.end(), b.begin(), b.end());
    write("a.mov", a);
    write("b.mov", b);
    write("ab.mov", ab);
    const std::string k = quoted(KINEVUE_BINARY);
    struct Case {
        const char *command;  // after the program's name
        int frames;           // of x.gif
    };
    const Case cases[] = {
        {"- --gif x.gif < a.mov", 10},
        {"- --gif x.gif < /dev/null; cat a.mov | K - --gif x.gif", 10},
        {"a.mov - --gif - < b.mov > x.gif", 20},
        {"- --gif - < ab.mov | cat > x.gif", 20},
        {"--adapter ega - --gif x.gif < /dev/null; cat b.mov a.mov | K - --gif x.gif", 20},
        // A redirected file is read from where standard input stands.
        {"--gif x.gif - < ab.mov; (dd bs=28000 count=1 of=/dev/null 2>/dev/null; K - --gif x.gif) < ab.mov", 19},
    };
    for (const Case &c : cases) {
        std::string command = c.command;
        for (std::size_t at; (at = command.find(" K ")) != std::string::npos;) command.replace(at, 3, " " + k + " ");
        std::filesystem::remove(path("x.gif"));
        const Outcome outcome = shell("true; { " + k + " " + command + "; }");
        EXPECT_EQ(outcome.status, 0) << c.command << "\n" << outcome.err;
        const fixtures::DecodedGif gif = fixtures::decode_gif(read(path("x.gif")));
        ASSERT_TRUE(gif.ok) << c.command << "\n" << outcome.err;
        EXPECT_EQ(gif.frames.size(), static_cast<std::size_t>(c.frames)) << c.command;
    }
    const Outcome piped = shell("cat b.mov | " + k + " a.mov - --save j.mov");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(read(path("j.mov")) == ab);

    for (const char *option : {"--help", "--version"}) {
        const Outcome full = shell("sh -c " + quoted(k + " " + option + " >/dev/full"));
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_NE(full.err, "") << option;
    }
    const Outcome gif_full = shell("sh -c " + quoted(k + " a.mov --gif - >/dev/full"));
    EXPECT_EQ(gif_full.status, 1);
    EXPECT_EQ(gif_full.err, "kinevue: standard output: No space left on device\n");
}

struct AdapterCase {
    const char *name;
    const char *answer;  // to the movie maker's question "EGA graphics?"
    std::size_t file_bytes;
    int width, height, corrected_height;
    std::size_t png_budget;  // the ten PNGs together, at most
};
void PrintTo(const AdapterCase &c, std::ostream *os) { *os << c.name; }

class RoundTrip : public ReplayProgram, public ::testing::WithParamInterface<AdapterCase> {
protected:
    // Whether pixel (x, y) of frame f is drawn, straight from the bytes by
    // the file format: EGA plane 0 at 80 bytes a line; Hercules line y at
    // 8192 (y mod 4) + 90 (y div 4).
    static bool drawn(const std::vector<std::uint8_t> &file, bool ega, int f, int x, int y)
    {
        const std::size_t at = ega ? 28000u * f + 80u * y + x / 8 : 32768u * f + 8192u * (y % 4) + 90u * (y / 4) + x / 8;
        return (file[at] >> (7 - x % 8)) & 1;
    }
};

TEST_P(RoundTrip, GifAndPngShowTheMovieMakersFrames)
{
    const AdapterCase &c = GetParam();
    const bool ega = c.width == 640;
    const Outcome made = shell("printf '" + std::string(c.answer) + "\\nwave.mov\\n' | " + quoted(MOVIE_BINARY));
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::vector<std::uint8_t> movie = read(path("wave.mov"));
    ASSERT_EQ(movie.size(), c.file_bytes);

    const Outcome gif_run = kinevue({"wave.mov", "--gif", "wave.gif"});
    ASSERT_EQ(gif_run.status, 0) << gif_run.err;
    EXPECT_EQ(gif_run.out + gif_run.err, "");

    const fixtures::DecodedGif gif = fixtures::decode_gif(read(path("wave.gif")));
    ASSERT_TRUE(gif.ok);
    EXPECT_TRUE(gif.loops_forever);
    EXPECT_EQ(gif.width, c.width);
    EXPECT_EQ(gif.height, c.corrected_height);
    ASSERT_EQ(gif.frames.size(), 10u);
    EXPECT_EQ(gif.delays_cs, std::vector<int>(10, 10));
    ASSERT_EQ(gif.colours.size(), 2u);
    ASSERT_EQ(gif.colours[1].Red, 255);  // drawn pixels are white
    for (int f = 0; f < 10; ++f)
        for (int row = 0; row < gif.height; ++row) {
            // The screen line nearest the row's centre.
            const int line = static_cast<int>(std::floor((row + 0.5) * c.height / gif.height));
            for (int x = 0; x < gif.width; ++x)
                ASSERT_EQ(gif.frames[static_cast<std::size_t>(f)][static_cast<std::size_t>(row * gif.width + x)],
                          drawn(movie, ega, f, x, line))
                    << "frame " << f << " row " << row << " x " << x;
        }
    // The wave moves: frames hold drawing and differ from each other.
    EXPECT_GT(std::count(gif.frames[0].begin(), gif.frames[0].end(), 1), 1000);
    EXPECT_NE(gif.frames[0], gif.frames[1]);

    // A PNG as its grey levels, and its size.
    auto grey_of = [](const std::vector<std::uint8_t> &png, int width, int height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint8_t> grey;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return grey;
        image.format = PNG_FORMAT_GRAY;
        grey.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) || static_cast<int>(image.width) != width ||
            static_cast<int>(image.height) != height)
            grey.clear();
        return grey;
    };
    const Outcome png_run = kinevue({"wave.mov", "--frame", "7", "--exact-pixels", "--png", "frame%02d.png"});
    ASSERT_EQ(png_run.status, 0) << png_run.err;
    const std::vector<std::uint8_t> grey = grey_of(read(path("frame07.png")), c.width, c.height);
    ASSERT_FALSE(grey.empty());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(grey[static_cast<std::size_t>(y * c.width + x)], drawn(movie, ega, 7, x, y) ? 255 : 0)
                << "x " << x << " y " << y;

    // Every frame in the screen's shape shows what the GIF shows, and the
    // ten files stay within their budget.
    const Outcome pngs_run = kinevue({"wave.mov", "--png", "shaped%d.png"});
    ASSERT_EQ(pngs_run.status, 0) << pngs_run.err;
    std::size_t png_bytes = 0;
    for (int f = 0; f < 10; ++f) {
        const std::vector<std::uint8_t> png = read(path("shaped" + std::to_string(f) + ".png"));
        png_bytes += png.size();
        const std::vector<std::uint8_t> shaped = grey_of(png, c.width, c.corrected_height);
        ASSERT_EQ(shaped.size(), gif.frames[static_cast<std::size_t>(f)].size()) << "frame " << f;
        for (std::size_t i = 0; i < shaped.size(); ++i)
            ASSERT_EQ(shaped[i], gif.frames[static_cast<std::size_t>(f)][i] * 255) << "frame " << f << " pixel " << i;
    }
    EXPECT_LE(png_bytes, c.png_budget);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, RoundTrip,
                         // The PNG budgets: 10 % over what zlib's default
                         // compression of the unfiltered rows makes.
                         ::testing::Values(AdapterCase{"EGA", "y", 280000, 640, 350, 452, 17324 * 11 / 10},
                                           AdapterCase{"Hercules", "n", 327680, 720, 348, 464, 17616 * 11 / 10}),
                         [](const auto &info) { return std::string(info.param.name); });


}  // namespace
