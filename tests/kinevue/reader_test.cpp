/*
 * Checks how raw movie bytes become pixels and how a movie's adapter and frame count follow from
 * its size. Most tests pass bytes straight to decode_movie, while the last group goes through
 * read_movie_file to cover what the file system can answer. Pixels are read back a line at a time
 * and compared with hand-set bits or with the colour function that made the bytes. A result holds
 * either a movie, perhaps with a warning, or an error, so the tests check for the movie before
 * they use it.
 */
#include "movie_reader.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

using namespace kinevue;

namespace {

std::vector<std::uint8_t> line_of(const Movie &movie, int frame, int y)
{
    // decode_line writes one byte a pixel, so the buffer needs the movie's full width before the
    // call.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(movie.width));
    decode_line(movie, frame, y, line.data());
    return line;
}

// Every pixel of every frame against the colour function the file was made from.
void expect_pixels(const Movie &movie, const fixtures::ColourFunc &colour)
{
    for (int f = 0; f < movie.frame_count; ++f)
        for (int y = 0; y < movie.height; ++y) {
            // A mismatch in this line leaves the helper at once, so a wrong layout gives one
            // message rather than one for each of the 640 x 350 pixels of a frame.
            const auto line = line_of(movie, f, y);
            for (int x = 0; x < movie.width; ++x)
                ASSERT_EQ(line[static_cast<std::size_t>(x)], colour(f, x, y)) << "frame " << f << " x " << x << " y " << y;
        }
}

}  // namespace

TEST(MovieReader, EgaBitOrderFollowsTheFormat)
{
    // Byte 0 covers x 0-7 of line 0 and byte 27999 x 632-639 of line 349,
    // most significant bit leftmost.
    std::vector<std::uint8_t> bytes(machine::ega_page_bytes, 0);
    bytes[0] = 0x80;
    bytes[81] = 0x01;      // line 1, x 15
    bytes[27999] = 0x03;   // line 349, x 638 and 639
    const MovieRead read = decode_movie(bytes, {});
    ASSERT_TRUE(read.movie) << read.error;
    const Movie &movie = *read.movie;
    EXPECT_EQ(movie.adapter, Adapter::ega);
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 350);
    // The pixel beside each set one is checked too, so reversed bits or a shift by one would be
    // noticed.
    const auto top = line_of(movie, 0, 0), second = line_of(movie, 0, 1), bottom = line_of(movie, 0, 349);
    EXPECT_EQ(top[0], 1);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(second[15], 1);
    EXPECT_EQ(second[14], 0);
    EXPECT_EQ(bottom[637], 0);
    EXPECT_EQ(bottom[638], 1);
    EXPECT_EQ(bottom[639], 1);
}

TEST(MovieReader, HerculesEveryScanLineFromItsBank)
{
    // Line y holds its own number in its first two bytes; the bank tails are
    // all ones and must not show.
    auto bytes = fixtures::herc_movie(1, [](int, int x, int y) { return x < 16 ? (y >> (15 - x)) & 1 : 0u; });
    // Each of the four banks holds 348 / 4 = 87 lines of 90 bytes, 7830 of its 8192 bytes. The
    // tail that remains must never be read as a line.
    const MovieRead read = decode_movie(bytes, {});
    ASSERT_TRUE(read.movie) << read.error;
    ASSERT_EQ(read.movie->adapter, Adapter::hercules);
    EXPECT_EQ(read.movie->width, 720);
    EXPECT_EQ(read.movie->height, 348);
    for (int y = 0; y < machine::herc_height; ++y) {
        const auto line = line_of(*read.movie, 0, y);
        int number = 0;
        // The leftmost pixel is the highest bit, so shifting left while reading rebuilds the
        // number. Two bytes are enough, as the last line is 347.
        for (int x = 0; x < 16; ++x) number = number << 1 | line[static_cast<std::size_t>(x)];
        ASSERT_EQ(number, y);
        ASSERT_EQ(std::count(line.begin() + 16, line.end(), 1), 0) << "line " << y;
    }
    // Line 1 starts at byte 8192 and line 4 at byte 90.
    EXPECT_EQ(bytes[8192 + 1], 1);
    // The added 1 selects the low byte of the two-byte line number; the high byte is 0 for lines
    // this small.
    EXPECT_EQ(bytes[90 + 1], 4);
}

TEST(MovieReader, FramesOfBothAdaptersInOrder)
{
    // No adapter is named, so the size has to decide: 84000 bytes are whole EGA frames only, and
    // the 98304 below are whole Hercules frames only.
    const MovieRead ega = decode_movie(fixtures::ega_movie(3), {});
    ASSERT_TRUE(ega.movie) << ega.error;
    EXPECT_EQ(ega.movie->frame_count, 3);
    expect_pixels(*ega.movie, fixtures::ega_marks);

    const MovieRead herc = decode_movie(fixtures::herc_movie(3), {});
    ASSERT_TRUE(herc.movie) << herc.error;
    EXPECT_EQ(herc.movie->frame_count, 3);
    expect_pixels(*herc.movie, fixtures::herc_marks);
}

class MovieReaderPlanes : public ::testing::TestWithParam<int> {};

TEST_P(MovieReaderPlanes, ColourNumbersFromThePlanes)
{
    const int planes = GetParam();
    // The plane count must be named because the size cannot tell it: two frames of two planes are
    // 112000 bytes, which is also four frames of one plane.
    const MovieRead read = decode_movie(fixtures::ega_movie(2, planes, fixtures::all_colours(planes)), fixtures::planes_named(planes));
    ASSERT_TRUE(read.movie) << read.error;
    EXPECT_EQ(read.movie->planes, planes);
    EXPECT_EQ(read.movie->frame_bytes, 28000u * static_cast<unsigned>(planes));
    EXPECT_EQ(read.movie->frame_count, 2);
    EXPECT_TRUE(read.warning.empty());
    expect_pixels(*read.movie, fixtures::all_colours(planes));
}

INSTANTIATE_TEST_SUITE_P(OneToFour, MovieReaderPlanes, ::testing::Values(1, 2, 3, 4));

// For a rejected size the adapter and frame count are placeholders that the test does not look at.
struct SizeCase {
    const char *what;
    std::size_t size;
    FormatChoice choice;
    bool accepted;
    Adapter adapter;
    int frames;
    const char *message;  // part of the error or of the warning
};
// GoogleTest finds this overload through the namespace of SizeCase and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.what; }

class MovieReaderSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MovieReaderSize, AdapterAndFramesFromTheSize)
{
    const SizeCase &c = GetParam();
    const MovieRead read = decode_movie(std::vector<std::uint8_t>(c.size, 0), c.choice);
    // Has to stop the test on a mismatch, because the accepted branch dereferences the optional
    // movie.
    ASSERT_EQ(read.movie.has_value(), c.accepted) << read.error;
    if (c.accepted) {
        EXPECT_EQ(read.movie->adapter, c.adapter);
        EXPECT_EQ(read.movie->frame_count, c.frames);
        // The last counted frame must be complete, so bytes left over at the end may not be
        // counted as a frame.
        EXPECT_EQ(read.movie->frame_record(c.frames - 1).size(), read.movie->frame_bytes);
        if (*c.message == '\0')
            EXPECT_EQ(read.warning, "");
        else
            EXPECT_NE(read.warning.find(c.message), std::string::npos) << read.warning;
    } else {
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
    }
}

constexpr Adapter ega = Adapter::ega;
constexpr Adapter herc = Adapter::hercules;

// 28672000 is both 1024 * 28000 and 875 * 32768, so only a named adapter can settle it. A forced
// adapter keeps the whole frames and warns about the rest: 327680 - 11 * 28000 = 19680, and 280000
// - 8 * 32768 = 17856.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovieReaderSize,
    ::testing::Values(
        SizeCase{"ega_movie", 280000, {}, true, ega, 10, ""},
        SizeCase{"herc_movie", 327680, {}, true, herc, 10, ""},
        SizeCase{"one_ega_frame", 28000, {}, true, ega, 1, ""},
        SizeCase{"one_herc_frame", 32768, {}, true, herc, 1, ""},
        SizeCase{"empty", 0, {}, false, ega, 0, "empty"},
        SizeCase{"empty_with_adapter", 0, fixtures::adapter_named(herc), false, ega, 0, "empty"},
        SizeCase{"fits_neither", 280001, {}, false, ega, 0, "280001 bytes"},
        SizeCase{"fits_both", 28672000, {}, false, ega, 0, "both EGA and Hercules"},
        SizeCase{"fits_both_named", 28672000, fixtures::adapter_named(herc), true, herc, 875, ""},
        SizeCase{"ega_forced_on_herc_size", 327680, fixtures::adapter_named(ega), true, ega, 11, "19680 bytes"},
        SizeCase{"herc_forced_on_ega_size", 280000, fixtures::adapter_named(herc), true, herc, 8, "17856 bytes"},
        SizeCase{"partial_third_frame", 2 * 28000 + 1234, fixtures::adapter_named(ega), true, ega, 2, "1234 bytes of 28000"},
        SizeCase{"partial_herc_frame", 32768 + 1, fixtures::adapter_named(herc), true, herc, 1, "(1 byte of 32768 bytes) is left out; 1 complete frame is used"},
        SizeCase{"less_than_a_frame", 27999, fixtures::adapter_named(ega), false, ega, 0, "no complete EGA frame"},
        SizeCase{"planes_imply_ega", 3 * 56000, fixtures::planes_named(2), true, ega, 3, ""},
        SizeCase{"planes_partial", 56000 + 28000, fixtures::planes_named(2), true, ega, 1, "28000 bytes of 56000"}),
    [](const auto &info) { return std::string(info.param.what); });

class MovieFile : public fixtures::ScratchDir {};

TEST_F(MovieFile, ReadsARegularFile)
{
    const MovieRead read = read_movie_file(write("wave.mov", fixtures::herc_movie(2)), {});
    ASSERT_TRUE(read.movie) << read.error;
    EXPECT_EQ(read.movie->adapter, Adapter::hercules);
    EXPECT_EQ(read.movie->frame_count, 2);
    expect_pixels(*read.movie, fixtures::herc_marks);
}

TEST_F(MovieFile, ErrorsNameTheReason)
{
    EXPECT_EQ(read_movie_file(path("missing.mov"), {}).error, "No such file or directory");
    EXPECT_EQ(read_movie_file(dir_.string(), {}).error, "it is a directory");
    EXPECT_EQ(read_movie_file(write("empty.mov", {}), {}).error, "the file is empty");
    // The path goes on below a regular file, which the system reports differently from a missing
    // name.
    EXPECT_EQ(read_movie_file(write("file", {1}) + "/below", {}).error, "Not a directory");
    EXPECT_EQ(read_movie_file("/dev/null", {}).error, "it is not a regular file");
}

TEST_F(MovieFile, UnreadableFile)
{
    // Permission bits do not stop root from reading, so the expected error would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    // The file must be written before its mode is cleared, since the mode would then refuse the
    // writing as well.
    const std::string file = write("locked.mov", fixtures::ega_movie(1));
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(read_movie_file(file, {}).error, "Permission denied");
}
