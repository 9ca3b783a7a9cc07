// picture.h — the travelling-wave picture that every frame of the movie shows:
// a framed, titled plot of cos(3 (x - t)) that moves one wavelength over the
// whole movie, so that the movie loops without a jump.
#pragma once

// Before graphics: the time step that moves the wave one wavelength in
// frame_count frames.
void set_time_step(int frame_count);

// After graphics initialisation, before the first frame: the plot mapping,
// the sample grid, and the time back to 0.
void prepare_picture();

// On the freshly cleared active page: frame, ticks, titles and the curve at
// the current time.
void draw_picture();

// After the frame has been shown and captured: one time step on.
void advance_time();
