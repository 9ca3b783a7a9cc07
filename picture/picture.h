// picture.h — the travelling-wave picture that every frame of the movie shows:
// a framed, titled plot of cos(3 (x - t)) that moves one wavelength over the
// whole movie, so that the movie loops without a jump.
#pragma once

// Before graphics: the time step that moves the wave one wavelength in
// frame_count frames.
void set_time_step(int frame_count);

// The curve's samples: the run owns both arrays and hands them to each call.
constexpr int sample_count = 200;

// After graphics initialisation, before the first frame: the plot mapping,
// the sample grid in x_values, and the time back to 0.
void prepare_picture(float (&x_values)[sample_count]);

// On the freshly cleared active page: frame, ticks, titles and the curve at
// the current time, its heights computed into y_values.
void draw_picture(const float (&x_values)[sample_count], float (&y_values)[sample_count]);

// After the frame has been shown and captured: one time step on.
void advance_time();
