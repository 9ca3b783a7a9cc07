// grafsupp.cpp — the plotting support. The mapping and its use are described
// in grafsupp.h. Arithmetic: every expression in long double (x87 extended on
// this platform), rounded to float only where a variable is stored; the
// generic lengths 0.02, 0.01 and 0.05 are extended-precision constants too.
// That precision shows on the screen. In EGA the y ticks end at x 104 and
// 536 (95 + 450 * 0.02 and 95 + 450 * 0.98) only with extended constants: a
// double 0.02 gives 535 on the right, a float 0.02 gives 103 on the left.
// And the curve's last point, 544.99998, truncates to 544, where float
// arithmetic would give 545.
#include "grafsupp.h"

#include "graphics.h"

#include <algorithm>
#include <cstdint>

float _X_left_gen, _X_right_gen;
float _Y_bottom_gen, _Y_top_gen;
float _xscale, _xoffset;
float _yscale, _yoffset;
float _xscale_gen, _xoffset_gen;
float _yscale_gen, _yoffset_gen;
std::int16_t XX_max, YY_max;
std::int16_t XX_width;
float pixel_aspect_ratio;

namespace {

using ext = long double;

constexpr ext major_tick_gen = 0.02L;
constexpr ext minor_tick_gen = 0.01L;
constexpr ext label_gap_gen = 0.05L;

// Truncation toward zero to a screen coordinate, held inside the 16-bit
// range (NaN goes to the low end).
// A plain cast of an extended value switches the x87 rounding mode twice,
// which costs more than the rest of a conversion. So the value is rounded to
// double and that is truncated. Rounding can never carry a value past an
// integer, only onto one: a sum just below 104 can round to 104.0. Only then
// is the extended sum, which is exact, asked which side it lies on.
std::int16_t to_screen(ext sum)
{
    const double rounded = static_cast<double>(sum);
    if (!(rounded > -32769.0)) return INT16_MIN;
    if (rounded >= 32768.0) return INT16_MAX;
    int n = static_cast<int>(rounded);
    if (n == rounded) {
        if (rounded > 0 && sum < rounded) --n;
        else if (rounded < 0 && sum > rounded) ++n;
    }
    return static_cast<std::int16_t>(n);
}

std::int16_t gen_x(ext gx) { return to_screen(gx * _xscale_gen + _xoffset_gen); }
std::int16_t gen_y(ext gy) { return to_screen(gy * _yscale_gen + _yoffset_gen); }
// A world coordinate (a float, as the curve's samples are) on the screen:
// value * scale + offset in extended precision, truncated. Mostly without
// the extended unit: the product of two floats is exact in double, and where
// the double sum with the offset is exact too (its rounding error, found by
// Knuth's two-sum, is zero) it is the extended sum as well, and truncates
// alike. Otherwise the extended sum decides.
std::int16_t world_point(float value, float scale, float offset)
{
    const double product = static_cast<double>(value) * scale;
    const double sum = product + offset;
    const double product_part = sum - offset;
    const double offset_part = sum - product_part;
    if ((product - product_part) + (offset - offset_part) != 0.0)
        return to_screen(static_cast<ext>(value) * scale + offset);
    if (!(sum > -32769.0)) return INT16_MIN;
    if (sum >= 32768.0) return INT16_MAX;
    return static_cast<std::int16_t>(static_cast<int>(sum));
}

void gen_line(ext gx0, ext gy0, ext gx1, ext gy1)
{
    moveto(gen_x(gx0), gen_y(gy0));
    lineto(gen_x(gx1), gen_y(gy1));
}

// World-to-generic factor and offset of one axis: world w0 goes to generic
// g0 and w1 to g1. An empty window puts every world value on the middle.
void world_to_gen(ext g0, ext g1, ext w0, ext w1, float &factor, float &offset)
{
    if (w1 == w0) {
        factor = 0.0f;
        offset = static_cast<float>((g0 + g1) * 0.5L);
        return;
    }
    factor = static_cast<float>((g1 - g0) / (w1 - w0));
    offset = static_cast<float>((w1 * g0 - w0 * g1) / (w1 - w0));
}

}  // namespace

void scale(float X_left_gen, float X_right_gen, float Y_bottom_gen, float Y_top_gen,
           float X_left, float X_right, float Y_bottom, float Y_top)
{
    _Y_top_gen = Y_top_gen;
    _X_left_gen = X_left_gen;
    _X_right_gen = X_right_gen;
    _Y_bottom_gen = Y_bottom_gen;

    world_to_gen(X_left_gen, X_right_gen, X_left, X_right, _xscale, _xoffset);
    world_to_gen(Y_bottom_gen, Y_top_gen, Y_bottom, Y_top, _yscale, _yoffset);

    XX_max = static_cast<std::int16_t>(getmaxx());
    YY_max = static_cast<std::int16_t>(getmaxy());

    int xasp = 0, yasp = 0;
    getaspectratio(&xasp, &yasp);
    pixel_aspect_ratio = static_cast<float>(static_cast<ext>(xasp) / yasp);

    // The square generic area: as wide, physically, as the screen is high.
    XX_width = to_screen(YY_max / static_cast<ext>(pixel_aspect_ratio) + 0.5L);

    // Generic x 0..1 over XX_width pixels centred on the screen; generic y
    // 0..1 over the full height, upward. The +0.5 makes truncation round.
    const ext centring = (XX_max - XX_width) * 0.5L + 0.5L;
    _xscale_gen = XX_width;
    _xoffset_gen = static_cast<float>(centring);
    _yscale_gen = static_cast<float>(YY_max * (-1.0L));
    _yoffset_gen = static_cast<float>(YY_max + 0.5L);

    // World straight to pixels: the generic step folded into the stored
    // world-to-generic factors.
    _xscale = static_cast<float>(XX_width * static_cast<ext>(_xscale));
    _xoffset = static_cast<float>(XX_width * static_cast<ext>(_xoffset) + centring);
    _yscale = static_cast<float>((-YY_max) * static_cast<ext>(_yscale));
    _yoffset = static_cast<float>(YY_max * (1.0L - _yoffset) + 0.5L);
}

void draw_perimeter(std::int16_t x_major, std::int16_t x_minor, std::int16_t y_major,
                    std::int16_t y_minor)
{
    const float L = _X_left_gen, R = _X_right_gen, B = _Y_bottom_gen, T = _Y_top_gen;

    moveto(gen_x(L), gen_y(B));
    lineto(gen_x(R), gen_y(B));
    lineto(gen_x(R), gen_y(T));
    lineto(gen_x(L), gen_y(T));
    lineto(gen_x(L), gen_y(B));

    if (x_major < 2) x_major = 1;
    if (x_minor < 2) x_minor = 1;
    if (y_major < 2) y_major = 1;
    if (y_minor < 2) y_minor = 1;

    // Along x, down from the top edge and up from the bottom edge: a major
    // tick at each major interval's end, minor ticks inside it.
    const float DX = static_cast<float>((static_cast<ext>(R) - L) / x_major);
    const float dx = static_cast<float>(static_cast<ext>(DX) / x_minor);
    float x = L;
    for (int i = 1; i <= x_major; ++i) {
        float m = x;
        x = static_cast<float>(static_cast<ext>(x) + DX);
        gen_line(x, T, x, T - major_tick_gen);
        gen_line(x, B, x, B + major_tick_gen);
        for (int j = 1; j < x_minor; ++j) {
            m = static_cast<float>(static_cast<ext>(m) + dx);
            gen_line(m, T, m, T - minor_tick_gen);
            gen_line(m, B, m, B + minor_tick_gen);
        }
    }

    // Along y, right from the left edge and left from the right edge: a
    // major tick at each major interval's start, minor ticks inside it.
    const float DY = static_cast<float>((static_cast<ext>(T) - B) / y_major);
    const float dy = static_cast<float>(static_cast<ext>(DY) / y_minor);
    float y = B;
    for (int i = 1; i <= y_major; ++i) {
        const float s = y;
        y = static_cast<float>(static_cast<ext>(y) + DY);
        gen_line(L, s, L + major_tick_gen, s);
        gen_line(R, s, R - major_tick_gen, s);
        float m = s;
        for (int j = 1; j < y_minor; ++j) {
            m = static_cast<float>(static_cast<ext>(m) + dy);
            gen_line(L, m, L + minor_tick_gen, m);
            gen_line(R, m, R - minor_tick_gen, m);
        }
    }
}

void label_plot(const char *title, const char *x_label, const char *y_label)
{
    const float L = _X_left_gen, R = _X_right_gen, B = _Y_bottom_gen, T = _Y_top_gen;

    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(gen_x((static_cast<ext>(L) + R) * 0.5L), gen_y(T + label_gap_gen), title);

    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(gen_x(L - label_gap_gen), gen_y(B), y_label);

    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(gen_x(L), gen_y(B - label_gap_gen), x_label);
}

void load_array(float *values, std::int16_t count, float first, float last)
{
    if (count <= 0) return;
    if (count > 1) {
        const float step = static_cast<float>((static_cast<ext>(last) - first) / (count - 1));
        for (int i = 0; i < count - 1; ++i)
            values[i] = static_cast<float>(first + static_cast<ext>(i) * step);
    }
    values[count - 1] = last;
}

void plot_curve(const float *x_values, const float *y_values, std::int16_t count)
{
    if (count <= 0) return;
    // The screen points of a stretch of samples first, then its lines: the
    // conversions do not depend on one another, so they overlap when they
    // run together, where each one alone would wait for the line before.
    constexpr int stretch = 64;
    std::int16_t xs[stretch], ys[stretch];
    for (int first = 0; first < count; first += stretch) {
        const int n = std::min<int>(stretch, count - first);
        for (int i = 0; i < n; ++i) {
            xs[i] = world_point(x_values[first + i], _xscale, _xoffset);
            ys[i] = world_point(y_values[first + i], _yscale, _yoffset);
        }
        int i = 0;
        if (first == 0) moveto(xs[i++], ys[0]);
        for (; i < n; ++i) lineto(xs[i], ys[i]);
    }
}
