// run.h — the movie maker's whole run: the dialogue, the movie file, graphics
// mode and the ten-frame schedule.
#pragma once

// A frame of the movie is about 235 drawing calls: the live screen holds the
// last one up as long as the others took to draw.
constexpr int drawing_calls_per_frame = 235;

// Returns the exit status: 0 after a normal run or Escape at the question,
// 1 when the input ends before the dialogue is answered. Other failures end
// the program with status 1 where they happen.
int movie_main();

// The frames of the movie, in graphics mode: the picture is prepared, then
// the first half drawn on the visual page 0, the second half on the hidden
// page, alternately 1 and 0, then shown whole. Each page is
// captured by save_raster into movie_file as soon as it is shown.
void make_frames(int movie_file, void (*save_raster)(int, int, int));
