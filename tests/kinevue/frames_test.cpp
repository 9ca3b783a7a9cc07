/*
 * Checks how a decoded movie frame becomes a picture: how tall it is shown, which screen line
 * fills each picture row, and which colours its pixel values stand for. The height tests fix 452
 * rows for 350 lines and 464 for 348, and the row tests build on those sizes. Rendering is then
 * compared with the fixture's marks, once line for line and once stretched through the same row
 * mapping. The palette tests run over one, two and four planes.
 */
#include "frames.h"

#include "fixtures.h"

#include <gtest/gtest.h>

using namespace kinevue;

TEST(Frames, CorrectedSizesOfBothModes)
{
    EXPECT_EQ(machine::shown_height(350, 7750, 10000), 452);  // 451.6
    // 348 * 10000 / 7500 is exactly 464, so nothing is rounded here.
    EXPECT_EQ(machine::shown_height(348, 7500, 10000), 464);
    EXPECT_EQ(machine::shown_height(100, 1, 1), 100);
}

// Each picture row shows the screen line nearest its centre: the rows run
// through every screen line in order, each line once or twice, the first and
// last lines included.
TEST(Frames, StretchShowsEveryScreenLine)
{
    for (const auto &[screen, picture] : {std::pair{350, 452}, std::pair{348, 464}}) {
        std::vector<int> rows_of_line(static_cast<std::size_t>(screen), 0);
        int previous = 0;
        for (int row = 0; row < picture; ++row) {
            const int line = source_line(row, picture, screen);
            // Together these two bounds let the line stay or go up by one, so none is skipped or
            // shown out of order.
            ASSERT_GE(line, previous);
            ASSERT_LE(line, previous + 1);
            const double centre = (row + 0.5) * screen / picture;
            ASSERT_LE(std::abs(line + 0.5 - centre), 0.5) << "row " << row;
            ++rows_of_line[static_cast<std::size_t>(line)];
            previous = line;
        }
        EXPECT_EQ(source_line(0, picture, screen), 0);
        EXPECT_EQ(previous, screen - 1);
        // The counts add up to the picture's rows, so at 452 rows for 350 lines, 102 lines are
        // shown twice.
        for (int count : rows_of_line) ASSERT_TRUE(count == 1 || count == 2);
    }
}

TEST(Frames, RenderedFrameKeepsColumnsAndStretchesRows)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    Picture exact, stretched;
    render_frame(movie, 2, true, exact);
    render_frame(movie, 2, false, stretched);
    // The loops below index with these sizes, so a wrong one has to stop the test here.
    ASSERT_EQ(exact.width, 640);
    ASSERT_EQ(exact.height, 350);
    ASSERT_EQ(stretched.width, 640);
    ASSERT_EQ(stretched.height, 452);
    for (int y = 0; y < exact.height; ++y)
        for (int x = 0; x < exact.width; ++x)
            ASSERT_EQ(exact.pixels[static_cast<std::size_t>(y * 640 + x)], fixtures::ega_marks(2, x, y));
    // Each stretched row is a whole copy of one exact row, with no blending between lines.
    for (int row = 0; row < stretched.height; ++row) {
        const int line = source_line(row, 452, 350);
        ASSERT_TRUE(std::equal(stretched.pixels.begin() + row * 640, stretched.pixels.begin() + (row + 1) * 640,
                               exact.pixels.begin() + line * 640))
            << "row " << row;
    }
    // The one-pixel line on screen line 200 and the bottom-right pixel survive.
    EXPECT_EQ(stretched.pixels[static_cast<std::size_t>(258 * 640 + 150)], 1);  // row 258 centres on line 200
    // Row 451 centres on 349.6, within the last line, 349.
    EXPECT_EQ(stretched.pixels.back(), 1);
}

TEST(Frames, PalettesAreLightOnDark)
{
    Movie one;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1), one));
    EXPECT_EQ(movie_palette(one), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(display_colours(one), (std::vector<std::uint8_t>{0, 15}));

    Movie herc;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(1), herc));
    EXPECT_EQ(movie_palette(herc), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(display_colours(herc), (std::vector<std::uint8_t>{0, 15}));

    Movie two;
    // Its 56000 bytes would also make two one-plane frames, so the choice has to name the planes.
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1, 2), two, fixtures::planes_named(2)));
    EXPECT_EQ(movie_palette(two), (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
    // Ordered by brightness, not by number: dark grey is colour 8 and light grey is 7.
    EXPECT_EQ(display_colours(two), (std::vector<std::uint8_t>{0, 8, 7, 15}));

    Movie four;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1, 4), four, fixtures::planes_named(4)));
    const auto palette = movie_palette(four);
    ASSERT_EQ(palette.size(), 16u);
    EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette[1], (Rgb{0, 0, 0xAA}));
    // Brown: its green is 0x55, not the 0xAA that would make it dark yellow.
    EXPECT_EQ(palette[6], (Rgb{0xAA, 0x55, 0}));
    EXPECT_EQ(palette[15], (Rgb{0xFF, 0xFF, 0xFF}));
    const auto colours = display_colours(four);
    // With four planes a pixel's value is already its colour number.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(colours[static_cast<std::size_t>(c)], c);
}
