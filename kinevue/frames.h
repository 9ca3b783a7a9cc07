// frames.h — a movie frame as a picture: colour numbers one byte a pixel,
// optionally stretched so that it looks as the screen did.
//
// Both modes have pixels taller than wide (EGA 7750:10000, Hercules
// 7500:10000 width over height). Correcting the aspect keeps the width and
// stretches the height to height * yasp / xasp, rounded: EGA 640 x 350
// becomes 640 x 452, Hercules 720 x 348 becomes 720 x 464. Each picture row
// is the screen line nearest its centre. The stretch is more than 1, so
// every screen line lands on one or two picture rows: a one-pixel line never
// vanishes and no line is blended with its neighbour.
//
// Colours: drawn pixels are light on a dark background, as on the screen.
// A four-plane EGA frame holds the whole colour number and gets the EGA's
// default sixteen colours. With fewer planes (the movie maker stores one)
// and on Hercules the colour number is a level from black (0) to white
// (every stored plane set).
#pragma once

#include "movie_reader.h"

#include "platform/display.h"

#include <cstdint>
#include <vector>

namespace kinevue {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, top row first
};

using host::Rgb;

// Height of the picture of the movie's frames: the screen's lines with
// `exact_pixels`, else the rows at the screen's shape
// (machine::shown_height).
int picture_height(const Movie &movie, bool exact_pixels);

// The screen line shown on row `row` of a picture `picture_height` rows high.
int source_line(int row, int picture_height, int screen_height);

// Frame `index` of the movie, aspect-corrected unless `exact_pixels`.
void render_frame(const Movie &movie, int index, bool exact_pixels, Picture &out);

// One colour per colour number: 2^colour_bits entries.
std::vector<Rgb> movie_palette(const Movie &movie);

// The colour number (0-15) that a display shows for each of the movie's
// colour numbers: the number itself on four planes; otherwise the EGA
// greys black, dark grey, light grey and white by level.
std::vector<std::uint8_t> display_colours(const Movie &movie);

// What a display is opened with for the movie's frames: their size, at the
// screen's shape, in the EGA's colours (which display_colours() picks).
host::DisplayFormat display_format(const Movie &movie);

}  // namespace kinevue
