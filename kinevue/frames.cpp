/*
 * Draws movie frames as pictures of one colour number a pixel, and gives the palettes and sizes
 * that go with them. The height is either the movie's own or one corrected for its aspect;
 * rendering then picks a source line for each row.
 */
#include "frames.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "hardware.h"

namespace kinevue {

namespace {

// The EGA's greys from dark to light.
constexpr std::uint8_t ega_greys[4] = {0, 8, 7, 15};

}  // namespace

int picture_height(const Movie &movie, bool exact_pixels)
{
    return exact_pixels ? movie.height : machine::shown_height(movie.height, movie.xasp, movie.yasp);
}

int source_line(int row, int picture_height, int screen_height)
{
    return static_cast<int>((2LL * row + 1) * screen_height / (2LL * picture_height));
}

void render_frame(const Movie &movie, int index, bool exact_pixels, Picture &out)
{
    assert(index >= 0 && index < movie.frame_count);
    const int height = picture_height(movie, exact_pixels);
    const auto width = static_cast<std::size_t>(movie.width);
    out.width = movie.width;
    out.height = height;
    out.pixels.resize(width * static_cast<std::size_t>(height));
    int decoded = -1;
    for (int row = 0; row < height; ++row) {
        const int line = exact_pixels ? row : source_line(row, height, movie.height);
        std::uint8_t *dest = out.pixels.data() + width * static_cast<std::size_t>(row);
        // Source lines never go down from row to row, so a repeat always follows its twin
        // directly. The starting -1 matches no line, which keeps row 0 from copying from before
        // the buffer.
        if (line == decoded)
            std::memcpy(dest, dest - width, width);
        else
            decode_line(movie, index, line, dest);
        decoded = line;
    }
}

std::vector<Rgb> movie_palette(const Movie &movie)
{
    const int count = 1 << movie.colour_bits();
    if (count == 16) {
        const host::Palette ega = host::palette_of(machine::ega_palette);
        return {ega.begin(), ega.end()};
    }
    std::vector<Rgb> palette;
    for (int level = 0; level < count; ++level) {
        // Even steps from black to white: four levels give 0, 85, 170 and 255.
        const auto v = static_cast<std::uint8_t>(level * 255 / (count - 1));
        palette.push_back({v, v, v});
    }
    return palette;
}

std::vector<std::uint8_t> display_colours(const Movie &movie)
{
    const int count = 1 << movie.colour_bits();
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(count));
    // Fewer than 16 levels round to the nearest of four greys: of four levels, level 1 gives (6 +
    // 3) / 6 = 1, colour 8.
    for (int level = 0; level < count; ++level)
        colours[static_cast<std::size_t>(level)] =
            count == 16 ? static_cast<std::uint8_t>(level) : ega_greys[(level * 3 * 2 + (count - 1)) / (2 * (count - 1))];
    return colours;
}

host::DisplayFormat display_format(const Movie &movie)
{
    return {movie.width, movie.height, movie.xasp, movie.yasp, picture_height(movie, false),
            host::palette_of(machine::ega_palette)};
}

}  // namespace kinevue
