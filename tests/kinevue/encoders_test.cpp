#include "encoders.h"

#include "fixtures.h"
#include "gif_decode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <filesystem>

using namespace kinevue;

namespace {

std::vector<std::uint8_t> rendered(const Movie &movie, int index, bool exact_pixels)
{
    Picture picture;
    render_frame(movie, index, exact_pixels, picture);
    return picture.pixels;
}

// The picture rows that show screen line `line`.
std::pair<int, int> rows_of_line(int line, int picture_height, int screen_height)
{
    int first = -1, count = 0;
    for (int row = 0; row < picture_height; ++row)
        if (source_line(row, picture_height, screen_height) == line) {
            if (first < 0) first = row;
            ++count;
        }
    return {first, count};
}

struct DecodedPng {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

DecodedPng decode_png(const std::vector<std::uint8_t> &bytes)
{
    DecodedPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return result;
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

std::uint32_t big_endian(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

}  // namespace

TEST(GifEncoder, AnimationDecodesToTheFramesAndLoops)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    const fixtures::DecodedGif gif = fixtures::decode_gif(write_gif_to_mem(movie_animation(movie, false, 10, 0, 3)));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 452);
    ASSERT_EQ(gif.colours.size(), 2u);
    EXPECT_EQ(gif.colours[0].Red + gif.colours[0].Green + gif.colours[0].Blue, 0);
    EXPECT_EQ(gif.colours[1].Red & gif.colours[1].Green & gif.colours[1].Blue, 255);
    EXPECT_TRUE(gif.loops_forever);
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{10, 10, 10}));
    ASSERT_EQ(gif.frames.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(gif.frames[static_cast<std::size_t>(f)], rendered(movie, f, false)) << f;

    // Later frames carry only what changed: the bar on line 5 grows by ten
    // pixels a frame.
    const auto [row, rows] = rows_of_line(5, 452, 350);
    EXPECT_EQ(gif.images[0].Width, 640);
    EXPECT_EQ(gif.images[0].Height, 452);
    for (int f = 1; f < 3; ++f) {
        const GifImageDesc &image = gif.images[static_cast<std::size_t>(f)];
        EXPECT_EQ(image.Left, 50 + 10 * (f - 1)) << f;
        EXPECT_EQ(image.Width, 10) << f;
        EXPECT_EQ(image.Top, row) << f;
        EXPECT_EQ(image.Height, rows) << f;
    }
}

TEST(GifEncoder, AllSixteenColoursAndARepeatedFrame)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(2, 4, fixtures::all_colours(4)), movie, fixtures::planes_named(4)));
    Animation animation = movie_animation(movie, true, 25, 0, 2);
    animation.frame_count = 4;  // frames 0, 1, 1, 0
    animation.frame = [&movie](int index, Picture &out) { render_frame(movie, index == 1 || index == 2, true, out); };
    const fixtures::DecodedGif gif = fixtures::decode_gif(write_gif_to_mem(animation));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.height, 350);
    const std::vector<Rgb> palette = movie_palette(movie);
    ASSERT_EQ(gif.colours.size(), 16u);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_EQ((Rgb{gif.colours[c].Red, gif.colours[c].Green, gif.colours[c].Blue}), palette[c]) << c;
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{4, 4, 4, 4}));
    ASSERT_EQ(gif.frames.size(), 4u);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(gif.frames[static_cast<std::size_t>(f)], rendered(movie, f == 1 || f == 2, true)) << f;
    // The repeat is a single pixel.
    EXPECT_EQ(gif.images[2].Width * gif.images[2].Height, 1);
}

TEST(GifEncoder, DelayFromTheFrameRate)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1), movie));
    for (const auto &[fps, delay_cs] : {std::pair{10, 10}, {25, 4}, {3, 33}, {7, 14}, {100, 1}, {1, 100}})
        EXPECT_EQ(movie_animation(movie, false, fps, 0, 1).delay_cs, delay_cs) << fps << " fps";
}

namespace {

// A writer that takes `budget` bytes and then fails, as a full disc does.
WriteFunc limited_writer(std::size_t budget, std::size_t &written)
{
    written = 0;
    return [budget, &written](const std::uint8_t *, std::size_t size) {
        if (written + size > budget) return false;
        written += size;
        return true;
    };
}

}  // namespace

TEST(GifEncoder, StopsWhenTheWriterFails)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(2), movie));
    const Animation animation = movie_animation(movie, false, 10, 0, 2);
    const std::size_t full = write_gif_to_mem(animation).size();
    for (const std::size_t budget : {std::size_t{0}, std::size_t{100}, full / 2, full - 1}) {
        std::size_t written = 0;
        EXPECT_FALSE(write_gif_to_func(animation, limited_writer(budget, written))) << budget;
        EXPECT_LE(written, budget);
    }
    std::size_t written = 0;
    EXPECT_TRUE(write_gif_to_func(animation, limited_writer(full, written)));
    EXPECT_EQ(written, full);
}

TEST(PngEncoder, HeaderAndPixelsOfOnePicture)
{
    struct Case {
        const char *what;
        Movie movie;
        bool exact;
        int depth;
    };
    Movie ega, herc, two_planes, four_planes;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(2), ega));
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(2), herc));
    ASSERT_NO_FATAL_FAILURE(
        fixtures::movie_of(fixtures::ega_movie(2, 2, fixtures::all_colours(2)), two_planes, fixtures::planes_named(2)));
    ASSERT_NO_FATAL_FAILURE(
        fixtures::movie_of(fixtures::ega_movie(2, 4, fixtures::all_colours(4)), four_planes, fixtures::planes_named(4)));
    const Case cases[] = {
        {"ega", ega, false, 1},
        {"hercules", herc, false, 1},
        {"two planes", two_planes, true, 2},
        {"four planes", four_planes, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        render_frame(c.movie, 1, c.exact, picture);
        const std::vector<Rgb> palette = movie_palette(c.movie);
        const std::vector<std::uint8_t> png = write_png_to_mem(picture, palette);
        ASSERT_GT(png.size(), 33u);
        // IHDR right after the signature: size, bit depth, colour type 3
        // (palette), no interlacing.
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(big_endian(png, 16), static_cast<std::uint32_t>(picture.width));
        EXPECT_EQ(big_endian(png, 20), static_cast<std::uint32_t>(picture.height));
        EXPECT_EQ(png[24], c.depth);
        EXPECT_EQ(png[25], 3);
        EXPECT_EQ(png[28], 0);

        const DecodedPng decoded = decode_png(png);
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, picture.width);
        ASSERT_EQ(decoded.height, picture.height);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            const Rgb &want = palette[picture.pixels[i]];
            ASSERT_EQ((Rgb{decoded.rgb[3 * i], decoded.rgb[3 * i + 1], decoded.rgb[3 * i + 2]}), want) << "pixel " << i;
        }
    }
}

TEST(PngEncoder, StopsWhenTheWriterFails)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1), movie));
    Picture picture;
    render_frame(movie, 0, false, picture);
    const std::vector<Rgb> palette = movie_palette(movie);
    const std::size_t full = write_png_to_mem(picture, palette).size();
    for (const std::size_t budget : {std::size_t{0}, std::size_t{40}, full / 2, full - 1}) {
        std::size_t written = 0;
        EXPECT_FALSE(write_png_to_func(picture, palette, limited_writer(budget, written))) << budget;
    }
    std::size_t written = 0;
    EXPECT_TRUE(write_png_to_func(picture, palette, limited_writer(full, written)));
    EXPECT_EQ(written, full);
}

class EncoderFile : public fixtures::ScratchDir {};

TEST_F(EncoderFile, FilesHoldWhatMemoryHolds)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(2), movie));
    const Animation animation = movie_animation(movie, false, 10, 0, 2);
    ASSERT_TRUE(write_gif_file(path("wave.gif"), animation));
    EXPECT_EQ(read(path("wave.gif")), write_gif_to_mem(animation));

    Picture picture;
    render_frame(movie, 1, true, picture);
    ASSERT_TRUE(write_png_file(path("wave.png"), picture, movie_palette(movie)));
    EXPECT_EQ(read(path("wave.png")), write_png_to_mem(picture, movie_palette(movie)));
}

TEST_F(EncoderFile, FailuresSetErrno)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1), movie));
    const Animation animation = movie_animation(movie, false, 10, 0, 1);
    errno = 0;
    EXPECT_FALSE(write_gif_file(path("no/such/dir.gif"), animation));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(write_gif_file(dir_.string(), animation));
    EXPECT_EQ(errno, EISDIR);
    if (std::filesystem::exists("/dev/full")) {
        // A full disc: the device stays where it is.
        errno = 0;
        EXPECT_FALSE(write_gif_file("/dev/full", animation));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

TEST(NamePattern, FrameNumbersInNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"frame%d.png", "frame7.png"},  {"frame%03d.png", "frame007.png"}, {"%3d.png", "  7.png"},
        {"100%%/%d.png", "100%/7.png"}, {"%1d", "7"},                       {"a%02db%%", "a07b%"},
    };
    for (const auto &[text, name] : cases) {
        NamePattern pattern;
        std::string error;
        ASSERT_TRUE(pattern.parse(text, error)) << text << ": " << error;
        EXPECT_EQ(pattern.name(7), name) << text;
    }
    NamePattern wide;
    std::string error;
    ASSERT_TRUE(wide.parse("f%02d", error));
    EXPECT_EQ(wide.name(123), "f123");
}

// Without a frame number a pattern is the one file's plain name, %% still
// a literal %.
TEST(NamePattern, APlainNameIsTheNameOfEveryFrame)
{
    const std::pair<const char *, const char *> cases[] = {
        {"three.png", "three.png"}, {"%%d.png", "%d.png"}, {"100%%.png", "100%.png"}, {"", ""}};
    for (const auto &[text, name] : cases) {
        NamePattern pattern;
        std::string error;
        ASSERT_TRUE(pattern.parse(text, error)) << text << ": " << error;
        EXPECT_FALSE(pattern.numbered()) << text;
        EXPECT_EQ(pattern.name(7), name) << text;
        EXPECT_EQ(pattern.name(0), name) << text;
    }
    NamePattern numbered;
    std::string error;
    ASSERT_TRUE(numbered.parse("f%d.png", error));
    EXPECT_TRUE(numbered.numbered());
}

TEST(NamePattern, RefusesAnythingButOneNumber)
{
    for (const char *text : {"%d%d.png", "%s.png", "%n", "%x.png", "%ld.png", "%5",
                             "%", "f%", "%-3d", "%+d", "% d", "%.3d", "%*d", "%10d", "%0d", "%00d", "%1$d"}) {
        NamePattern pattern;
        std::string error;
        EXPECT_FALSE(pattern.parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}
