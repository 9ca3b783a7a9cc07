// player.h — playing a movie on a display, double-buffered: each frame is
// made whole off-screen, then shown at once.
//
// The frames repeat, first to last, at `fps` frames a second, until Escape
// (27), 'q' or 'Q' is typed at the display. A display that shows nothing
// (the none display) gets each frame once, without pacing, as nobody could
// watch it or stop it.
#pragma once

#include "movie_reader.h"

#include "display.h"

#include <optional>

namespace kinevue {

struct PlayOptions {
    int fps = 10;
    std::optional<int> frame;  // show this frame only, as a still
};

void play_movie(const Movie &movie, Display &display, const PlayOptions &options);

}  // namespace kinevue
