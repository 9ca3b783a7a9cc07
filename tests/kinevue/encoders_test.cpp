/*
 * Checks the GIF and PNG writers by decoding their output with giflib and libpng and comparing it,
 * pixel by pixel, with the pictures that went in. Movies from the fixtures are turned into an
 * Animation or a rendered Picture, encoded to memory, to a callback or to a file, and decoded
 * again. The output in memory is the measure for the others: its size sets the budgets of the
 * failing writers, and its bytes are what the files must hold. For hard pictures the GIF's size is
 * also held against giflib's own. The last tests, on file name patterns with a frame number, stand
 * apart and need no movie.
 */
#include "encoders.h"

#include "fixtures.h"
#include "gif_decode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <filesystem>

using namespace kinevue;

namespace {

// The expected pixels come from render_frame itself, so comparing with them tests the encoding and
// not the drawing.
std::vector<std::uint8_t> rendered(const Movie &movie, int index, bool exact_pixels)
{
    Picture picture;
    render_frame(movie, index, exact_pixels, picture);
    return picture.pixels;
}

// The picture rows that show screen line `line`.
std::pair<int, int> rows_of_line(int line, int picture_height, int screen_height)
{
    // Gives {-1, 0} for a line that no row shows. The count describes one block from `first` on
    // only if the rows of a line lie next to each other.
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
    // `ok` stays false on both ways to fail, and callers must look at it before they use the
    // pixels.
    DecodedPng result;
    png_image image{};
    // libpng refuses the image unless the version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return result;
    // Set between the two calls, this makes libpng turn palette images of every depth into three
    // bytes a pixel. PNG_IMAGE_SIZE depends on it, so the buffer is sized only afterwards.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 stands for rows packed without gaps, which lets the tests find pixel i
    // at byte 3 * i.
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}

std::uint32_t big_endian(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    // The highest byte comes first, as PNG stores its numbers: 00 00 02 80 gives 640. Each byte is
    // widened before the shift, since an int could not hold a byte of 0x80 or more moved up by 24
    // bits. The caller makes sure that four bytes are there.
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

}  // namespace

TEST(GifEncoder, AnimationDecodesToTheFramesAndLoops)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    // Not exact pixels, so the 350 screen lines are stretched to 452 rows; 10 frames a second,
    // frames 0 to 2.
    const fixtures::DecodedGif gif = fixtures::decode_gif(write_gif_to_mem(movie_animation(movie, false, 10, 0, 3)));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 452);
    ASSERT_EQ(gif.colours.size(), 2u);
    // The sum is 0 only for black, and the three parts ANDed give 255 only for white.
    EXPECT_EQ(gif.colours[0].Red + gif.colours[0].Green + gif.colours[0].Blue, 0);
    EXPECT_EQ(gif.colours[1].Red & gif.colours[1].Green & gif.colours[1].Blue, 255);
    EXPECT_TRUE(gif.loops_forever);
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{10, 10, 10}));
    ASSERT_EQ(gif.frames.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(gif.frames[static_cast<std::size_t>(f)], rendered(movie, f, false)) << f;

    // Later frames carry only what changed: the bar on line 5 grows by ten
    // pixels a frame.
    const auto [row, rows] = rows_of_line(5, 452, 350);
    // The first image has to cover the whole screen, since there is nothing before it to build on.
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
    // The movie has two frames only; the count and the function below are replaced together so
    // that the animation repeats one of them.
    animation.frame_count = 4;  // frames 0, 1, 1, 0
    // The comparison serves as the frame number, true being frame 1. The movie is held by
    // reference and must outlive the animation.
    animation.frame = [&movie](int index, Picture &out) { render_frame(movie, index == 1 || index == 2, true, out); };
    const fixtures::DecodedGif gif = fixtures::decode_gif(write_gif_to_mem(animation));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.height, 350);
    const std::vector<Rgb> palette = movie_palette(movie);
    ASSERT_EQ(gif.colours.size(), 16u);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_EQ((Rgb{gif.colours[c].Red, gif.colours[c].Green, gif.colours[c].Blue}), palette[c]) << c;
    EXPECT_EQ(gif.delays_cs, (std::vector<int>{4, 4, 4, 4}));
    // Frames 1 and 2 are equal but are not merged: the repeat keeps an image and a delay of its
    // own, so the timing stays as asked.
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
    // GIF counts delays in hundredths of a second, so the delay is 100 / fps as a whole number: 3
    // frames a second give 33 from 33.3, and 7 give 14 from 14.3.
    for (const auto &[fps, delay_cs] : {std::pair{10, 10}, {25, 4}, {3, 33}, {7, 14}, {100, 1}, {1, 100}})
        EXPECT_EQ(movie_animation(movie, false, fps, 0, 1).delay_cs, delay_cs) << fps << " fps";
}

namespace {

// A writer that takes `budget` bytes and then fails, as a full disc does.
ByteSink limited_writer(std::size_t budget, std::size_t &written)
{
    // The count lives with the caller and is held by reference, so the writer must not be used
    // after that variable is gone.
    written = 0;
    return [budget, &written](const std::uint8_t *, std::size_t size) {
        // A block that would pass the budget is refused whole and not counted: with 90 of 100
        // bytes written, a block of 20 leaves the count at 90.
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
    // The budgets fail the first write, one early in the file, one in the middle and the very
    // last. With one byte too few, only an encoder that heeds the result of its last write reports
    // the failure.
    for (const std::size_t budget : {std::size_t{0}, std::size_t{100}, full / 2, full - 1}) {
        std::size_t written = 0;
        EXPECT_FALSE(write_gif_to_func(animation, limited_writer(budget, written))) << budget;
        EXPECT_LE(written, budget);
    }
    std::size_t written = 0;
    // Exactly enough room must succeed, which shows that the failures above come from the budget
    // alone.
    EXPECT_TRUE(write_gif_to_func(animation, limited_writer(full, written)));
    EXPECT_EQ(written, full);
}

namespace {

// Pictures that work the LZW encoder hard, `frames` of them, each
// width x height with `colours` colours.
struct Pictures {
    const char *what;
    int width, height, colours, frames;
    // Must give the same colour for the same arguments, because a frame is drawn once for the
    // encoder and again for the comparison. The result has to stay below `colours`.
    std::function<std::uint8_t(int frame, int x, int y)> colour;
};

Animation animation_of(const Pictures &p)
{
    Animation animation;
    animation.frame_count = p.frames;
    animation.width = p.width;
    animation.height = p.height;
    // Red and green both change with the index, so no two entries are alike and a mixed-up palette
    // would show. The index must fit a byte, which allows 256 colours at most.
    for (int c = 0; c < p.colours; ++c)
        animation.palette.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c), 7});
    // The description is copied into the function, so the animation does not depend on `p`
    // afterwards.
    animation.frame = [p](int index, Picture &out) {
        out.width = p.width;
        out.height = p.height;
        out.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] =
                    p.colour(index, x, y);
    };
    return animation;
}

// The same GIF as giflib writes it: the size that ours may not exceed.
std::vector<std::uint8_t> giflib_gif(const Animation &animation)
{
    std::vector<std::uint8_t> bytes;
    // giflib takes a plain function pointer, so the lambda captures nothing and finds the vector
    // through UserData. It returns the full size, since giflib takes a different number for a
    // failed write.
    auto output = [](GifFileType *gif, const GifByteType *data, int size) {
        auto *out = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
        out->insert(out->end(), data, data + size);
        return size;
    };
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, output, &error);
    // Extensions belong to GIF89a, and the version goes out with the header, so this has to come
    // before the screen description.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours;
    for (const Rgb &c : animation.palette) colours.push_back({c.r, c.g, c.b});
    // giflib makes a colour map only for a power of two and returns null otherwise; the cases
    // below have 2, 4, 8, 16 or 256 colours.
    ColorMapObject *map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifPutScreenDesc(gif, animation.width, animation.height, map->BitsPerPixel, 0, map);
    static const GifByteType app_id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The 1 marks the loop block, and the two bytes after it are the repeat count, low byte first,
    // where 0 means without end.
    static const GifByteType loop_forever[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof app_id, app_id);
    EGifPutExtensionBlock(gif, sizeof loop_forever, loop_forever);
    EGifPutExtensionTrailer(gif);
    // Each frame whole: the same images for both encoders.
    for (int index = 0; index < animation.frame_count; ++index) {
        Picture picture;
        animation.frame(index, picture);
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = animation.delay_cs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        // The call inside packs the control block into the four bytes of `extension` and returns
        // their number.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&control, extension)), extension);
        // Without a colour map of its own the image uses the global one; `false` stands for no
        // interlacing.
        EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
        for (int y = 0; y < picture.height; ++y)
            EGifPutLine(gif, picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width),
                        picture.width);
    }
    // giflib keeps its own copy of the map, so this one is ours to free.
    GifFreeMapObject(map);
    // Closing writes the byte that ends a GIF, so `bytes` is complete only after it.
    EGifCloseFile(gif, &error);
    return bytes;
}

}  // namespace

// Noise fills the code table again and again (clear codes, 12-bit codes);
// long runs of one colour, across rows too, and runs that stop one short of
// a known length take the encoder's short cut through runs; 256 colours are
// the widest palette; a picture one pixel wide or one row high has the
// shortest rows. Each decodes with giflib to what went in, and is no larger
// than giflib's own GIF of the same frames.
TEST(GifEncoder, HardPicturesDecodeAndAreNoLargerThanGiflibs)
{
    // A hash of the place and the frame instead of a random generator, so each call and each run
    // give the same pixels. The remainder stays within a byte because `colours` is 256 at most.
    const auto noise = [](int frame, int x, int y, unsigned colours) {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                          static_cast<std::uint32_t>(frame) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        return static_cast<std::uint8_t>((h ^ h >> 15) % colours);
    };
    // In the growing runs, row 0 changes colour every 97 pixels, while row 36 multiplies x by 37
    // and changes every two or three. In the runs across rows, 613 pixels of one colour on rows of
    // 97 go on for more than six rows.
    const Pictures cases[] = {
        {"two-colour noise", 640, 350, 2, 2, [&](int f, int x, int y) { return noise(f, x, y, 2); }},
        {"sixteen-colour noise", 320, 200, 16, 2, [&](int f, int x, int y) { return noise(f, x, y, 16); }},
        {"256-colour noise", 200, 100, 256, 1, [&](int f, int x, int y) { return noise(f, x, y, 256); }},
        {"runs of growing length", 720, 348, 4, 2,
         [](int f, int x, int y) { return static_cast<std::uint8_t>((x * (y % 37 + 1) / 97 + f) % 4); }},
        {"runs across rows", 97, 300, 2, 1,
         [](int, int x, int y) { return static_cast<std::uint8_t>((y * 97 + x) / 613 % 2); }},
        {"one colour", 640, 452, 2, 2, [](int, int, int) { return std::uint8_t{0}; }},
        {"runs and noise", 640, 200, 8, 2,
         [&](int f, int x, int y) { return x % 160 < 100 ? static_cast<std::uint8_t>(y / 3 % 8) : noise(f, x, y, 8); }},
        {"one pixel wide", 1, 500, 2, 1, [](int, int, int y) { return static_cast<std::uint8_t>(y / 7 % 2); }},
        {"one row high", 3000, 1, 4, 1, [](int, int x, int) { return static_cast<std::uint8_t>(x / 11 % 4); }},
    };
    for (const Pictures &c : cases) {
        SCOPED_TRACE(c.what);
        const Animation animation = animation_of(c);
        const std::vector<std::uint8_t> ours = write_gif_to_mem(animation);
        const fixtures::DecodedGif gif = fixtures::decode_gif(ours);
        ASSERT_TRUE(gif.ok);
        // The number of colours is a power of two in each case, so the GIF's colour table has no
        // padding entries and the sizes can be compared directly.
        ASSERT_EQ(gif.colours.size(), static_cast<std::size_t>(c.colours));
        EXPECT_TRUE(gif.loops_forever);
        ASSERT_EQ(gif.frames.size(), static_cast<std::size_t>(c.frames));
        for (int f = 0; f < c.frames; ++f) {
            Picture picture;
            animation.frame(f, picture);
            EXPECT_EQ(gif.frames[static_cast<std::size_t>(f)], picture.pixels) << "frame " << f;
        }
        // giflib's GIF holds every frame whole; ours the changed rectangle
        // after the first, so the first frame alone compares like with like.
        Animation first = animation;
        first.frame_count = 1;
        EXPECT_LE(write_gif_to_mem(first).size(), giflib_gif(first).size());
    }
}

TEST(PngEncoder, HeaderAndPixelsOfOnePicture)
{
    // The expected bit depth is the number of planes: one plane needs 1 bit a pixel, two need 2
    // and four need 4.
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
        // 33 bytes are the signature of 8 and the whole IHDR chunk of 25: length 4, name 4, data
        // 13 and checksum 4. The reads below go no further than byte 28.
        ASSERT_GT(png.size(), 33u);
        // IHDR right after the signature: size, bit depth, colour type 3
        // (palette), no interlacing.
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        // The IHDR data starts at byte 16, after the signature, the length and the name: width at
        // 16, height at 20, bit depth at 24, colour type at 25 and interlacing at 28.
        EXPECT_EQ(big_endian(png, 16), static_cast<std::uint32_t>(picture.width));
        EXPECT_EQ(big_endian(png, 20), static_cast<std::uint32_t>(picture.height));
        EXPECT_EQ(png[24], c.depth);
        EXPECT_EQ(png[25], 3);
        EXPECT_EQ(png[28], 0);

        // The frame's own PNG, too: a one-plane page's lines are handed
        // over as they are, more planes go through the picture.
        const std::vector<std::uint8_t> frame_png = [&] {
            std::vector<std::uint8_t> bytes;
            const bool ok = write_frame_png_to_func(c.movie, 1, c.exact, [&](const std::uint8_t *data, std::size_t size) {
                bytes.insert(bytes.end(), data, data + size);
                return true;
            });
            // A failed write leaves nothing to decode, so it shows up below as a PNG that does not
            // decode.
            if (!ok) bytes.clear();
            return bytes;
        }();
        // Both ways of writing must decode to the same picture, though their bytes need not be
        // equal.
        for (const std::vector<std::uint8_t> *bytes : {&png, &frame_png}) {
            const DecodedPng decoded = decode_png(*bytes);
            ASSERT_TRUE(decoded.ok);
            ASSERT_EQ(decoded.width, picture.width);
            ASSERT_EQ(decoded.height, picture.height);
            for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
                // The decoder gives colours and the picture holds indices, so the index is looked
                // up in the palette first.
                const Rgb &want = palette[picture.pixels[i]];
                ASSERT_EQ((Rgb{decoded.rgb[3 * i], decoded.rgb[3 * i + 1], decoded.rgb[3 * i + 2]}), want) << "pixel " << i;
            }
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
    // 40 bytes have room for the signature and the IHDR chunk, 33 together, but for little of what
    // follows.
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
    // Writing to a file must give the same bytes as writing to memory, so the decoding tests above
    // hold for files too.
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
    // errno is cleared before each call, so that a value left by an earlier failure cannot pass
    // for this one.
    errno = 0;
    EXPECT_FALSE(write_gif_file(path("no/such/dir.gif"), animation));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // The scratch directory itself is the name here: it exists but cannot be written as a file.
    EXPECT_FALSE(write_gif_file(dir_.string(), animation));
    EXPECT_EQ(errno, EISDIR);
    // On Linux this device takes no data and reports a full disc on each write. Systems without it
    // skip this part.
    if (std::filesystem::exists("/dev/full")) {
        // A full disc: the device stays where it is.
        errno = 0;
        EXPECT_FALSE(write_gif_file("/dev/full", animation));
        EXPECT_EQ(errno, ENOSPC);
        // A writer that cleans up after a failure must not delete or replace a device it was
        // pointed at.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

TEST(NamePattern, FrameNumbersInNames)
{
    // A width with a leading 0 pads with zeros, without it with blanks, so 7 becomes "007" or "
    // 7"; %% gives one % and takes no number.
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
    // The width is a minimum: 123 does not fit two digits and is written in full instead of being
    // cut.
    EXPECT_EQ(wide.name(123), "f123");
}

// Without a frame number a pattern is the one file's plain name, %% still
// a literal %.
TEST(NamePattern, APlainNameIsTheNameOfEveryFrame)
{
    // In "%%d.png" the two percent signs are read first as a literal %, so the d after them is
    // plain text and no frame number. The empty pattern is accepted and gives the empty name.
    const std::pair<const char *, const char *> cases[] = {
        {"three.png", "three.png"}, {"%%d.png", "%d.png"}, {"100%%.png", "100%.png"}, {"", ""}};
    for (const auto &[text, name] : cases) {
        NamePattern pattern;
        std::string error;
        ASSERT_TRUE(pattern.parse(text, error)) << text << ": " << error;
        // numbered() is how a caller can tell that all frames would get this same name.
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
    // One %d may stand in a pattern, with at most a single 0 and one digit from 1 to 9 as its
    // width: "%3d" and "%03d" pass above, while "%10d", "%0d" and "%00d" are refused here. Other
    // printf features and a % left unfinished are refused as well.
    for (const char *text : {"%d%d.png", "%s.png", "%n", "%x.png", "%ld.png", "%5",
                             "%", "f%", "%-3d", "%+d", "% d", "%.3d", "%*d", "%10d", "%0d", "%00d", "%1$d"}) {
        NamePattern pattern;
        std::string error;
        EXPECT_FALSE(pattern.parse(text, error)) << text;
        // A refusal has to come with a text that can be shown to the user.
        EXPECT_FALSE(error.empty()) << text;
    }
}
