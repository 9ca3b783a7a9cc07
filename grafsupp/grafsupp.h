// grafsupp.h — plotting support: one global mapping from data and layout
// coordinates to pixels, a plot frame with tick marks, titles, evenly spaced
// sample grids and polylines, drawn through the graphics library (graphics.h).
//
// USAGE
//   initgraph(&driver, &mode, "");                 // scale asks the library
//   scale(0.0f, 1.0f, 0.25f, 0.75f,                // layout rectangle (generic)
//         0.0f, 6.2831855f, -1.0f, 1.0f);          // world window
//   draw_perimeter(4, 2, 2, 2);                    // box, ticks 4x2 along x, 2x2 along y
//   label_plot("Traveling wave", "x axis", "Wave amplitude");
//   float xs[200], ys[200];
//   load_array(xs, 200, 0.0f, 6.2831855f);
//   for (int i = 0; i < 200; ++i) ys[i] = std::cos(3 * xs[i]);
//   plot_curve(xs, ys, 200);
//
// THREE COORDINATE SYSTEMS
//   Screen   integer pixels of the graphics mode. x grows to the RIGHT from 0
//            to XX_max, y grows DOWNWARD from 0 (top row) to YY_max.
//   Generic  layout units for frames, ticks and titles. y grows UPWARD:
//            generic y 0 is the bottom of the screen and 1 the top, the full
//            height. Generic x 0 to 1 spans XX_width pixels, centred on the
//            screen, where XX_width is chosen from the pixel aspect ratio so
//            that the unit square is physically square on the display. A
//            generic length therefore looks the same horizontally and
//            vertically, though it covers different pixel counts (in EGA
//            640 x 350, 0.02 is 9 px across and 7 px up).
//   World    the units of the plotted data, y UPWARD. scale() maps the world
//            window [X_left, X_right] x [Y_bottom, Y_top] linearly onto the
//            layout rectangle [_X_left_gen, _X_right_gen] x
//            [_Y_bottom_gen, _Y_top_gen]: the data fill the plot frame.
//
// CONVERSION TO THE SCREEN
//   sx = trunc(x * _xscale + _xoffset),         sy = trunc(y * _yscale + _yoffset)
//   sx = trunc(gx * _xscale_gen + _xoffset_gen), sy = trunc(gy * _yscale_gen + _yoffset_gen)
//   A point given in floats, world or generic, is exact: sx is the
//   truncation of the exact value of x * _xscale + _xoffset, whatever the
//   floats. A point a generic length off the layout rectangle (a tick's
//   inner end, a text's anchor), and the arithmetic of scale(), is formed
//   in extended precision (long double).
//   Every stored quantity is single precision (float), rounded only when it
//   is stored.
//   trunc cuts toward zero. Each offset already contains +0.5, so on the
//   screen's non-negative range this rounds half up; a sum between -1 and 0
//   gives 0. Generic y 1 is screen y 0.5 and generic y 0 is YY_max + 0.5.
//   Example, EGA, the call above: world (6.2831855, 0) is 544.99998, 175.0,
//   screen (544, 175), one pixel left of the frame's right edge at 545.
//
// OUT OF RANGE
//   Nothing is clipped here: points outside the world window or the layout
//   rectangle map linearly beyond the frame, and the graphics library clips
//   what falls off the screen. A sum outside the 16-bit range is held at
//   -32768 or 32767 (a NaN gives -32768), so an absurd value draws off the
//   screen instead of wrapping onto it.
//
// STATE
//   The mapping state below is the module's only state. scale() writes all of
//   it, and nothing else writes it; every drawing operation reads it. There
//   is one plot at a time: a second scale() replaces the whole state. Call
//   scale() after initgraph(), because it asks the library for the screen
//   size and aspect ratio.
//
// The operations draw with the library's current colour and line settings
// and leave the current position where their last line or move ended.
// None of them allocates, and none reports errors.
#pragma once

#include <cstdint>

// ---- Mapping state (written by scale only) ----------------------------------

// Layout rectangle, generic units: left, right, bottom and top edges.
extern float _X_left_gen, _X_right_gen;
extern float _Y_bottom_gen, _Y_top_gen;
// World to screen: sx = x * _xscale + _xoffset, sy = y * _yscale + _yoffset
// (before truncation). _yscale is negative: world y grows upward.
extern float _xscale, _xoffset;
extern float _yscale, _yoffset;
// Generic to screen, the same shape. _xscale_gen = XX_width,
// _yscale_gen = -YY_max.
extern float _xscale_gen, _xoffset_gen;
extern float _yscale_gen, _yoffset_gen;
// Largest screen x and y of the mode (getmaxx, getmaxy).
extern std::int16_t XX_max, YY_max;
// Width in pixels of the physically square generic area: YY_max divided by
// pixel_aspect_ratio, rounded half up.
extern std::int16_t XX_width;
// Width of a pixel over its height, from getaspectratio (EGA 0.775,
// Hercules 0.75).
extern float pixel_aspect_ratio;

// ---- Operations ---------------------------------------------------------------

// Fills the whole mapping state: the layout rectangle in generic units
// (X_left_gen .. X_right_gen, Y_bottom_gen .. Y_top_gen) and the world window
// that is mapped onto it (X_left .. X_right, Y_bottom .. Y_top). The world
// edges may be given in either order; a reversed window mirrors the plot.
// An empty world axis (X_right == X_left, or Y_top == Y_bottom) has no
// linear map: every world value on that axis then goes to the middle of the
// layout rectangle on that axis, and the other axis and the generic mapping
// are unaffected.
void scale(float X_left_gen, float X_right_gen, float Y_bottom_gen, float Y_top_gen,
           float X_left, float X_right, float Y_bottom, float Y_top);

// Draws the box around the layout rectangle and tick marks pointing inward
// from all four edges. x_major is the number of major intervals along x and
// x_minor the number of minor intervals in each; y_major and y_minor the
// same along y. Any count below 2 counts as 1. Major ticks are 0.02 generic
// units long, minor ticks 0.01. Along x a major tick marks the END of each
// major interval (the last lies on the right edge); along y it marks the
// START (the first lies on the bottom edge). Minor ticks mark the
// subdivisions inside each major interval. Every line is axis-parallel.
void draw_perimeter(std::int16_t x_major, std::int16_t x_minor, std::int16_t y_major,
                    std::int16_t y_minor);

// Writes three texts in the built-in 8 x 8 font, 0.05 generic units off the
// layout rectangle:
//   title    centred above the top edge, its box's bottom row on
//            generic y _Y_top_gen + 0.05;
//   y_label  reading upward (vertical text), centred on generic x
//            _X_left_gen - 0.05, its first character at the bottom edge;
//   x_label  below the bottom edge, starting at the left edge, its box's top
//            row on generic y _Y_bottom_gen - 0.05.
// EGA anchors for the layout rectangle [0, 1] x [0.25, 0.75]: title (320, 70),
// y label (72, 262), x label (95, 279); Hercules (360, 69), (105, 260),
// (128, 278). Texts are not shortened or wrapped. Leaves the text settings
// at left/top justification, horizontal, built-in font, size 1.
void label_plot(const char *title, const char *x_label, const char *y_label);

// Writes count evenly spaced abscissae from first to last into values[0 ..
// count-1]: element i is first + i * step with step = (last - first) /
// (count - 1), each computed from i (no accumulated error), and the last
// element is exactly `last`. count 1 writes `last` alone; count 0 or below
// writes nothing.
void load_array(float *values, std::int16_t count, float first, float last);

// Draws the polyline through the world points (x_values[i], y_values[i]),
// i = 0 .. count-1: a move to the first point, then a line to each next
// one. Not clipped to the frame. count 1 only moves the current position;
// count 0 or below does nothing.
void plot_curve(const float *x_values, const float *y_values, std::int16_t count);
