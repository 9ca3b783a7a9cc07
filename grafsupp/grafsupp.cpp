// grafsupp.cpp — the plotting support. The mapping and its use are described
// in grafsupp.h.
//
// Arithmetic. A point given in floats, world or generic, goes to the screen
// as the truncation of the exact value of x * factor + offset: that is what
// the plot's pixels need (the curve's last point, 544.99998, truncates to
// 544, where float arithmetic would give 545); it takes no wider float than
// double, and it comes out the same on every build, where long double does
// not (the x87's 80 bits natively, 128 bits in software in WebAssembly,
// where it made a curve three times as costly). A single operation on two
// floats stored as a float (a tick's position from the last) is done in
// float: that is its exact result rounded once, as extended precision
// rounded to float gives it too. The points a generic length off the frame
// (the ticks' inner ends, the texts' anchors) and the mapping's set-up are
// computed in long double, rounded to float only where a variable is
// stored, with the lengths 0.02, 0.01 and 0.05 as extended-precision
// constants. That precision shows on the screen: in EGA the y ticks end at
// x 104 and 536 (95 + 450 * 0.02 and 95 + 450 * 0.98, integers in exact
// decimal arithmetic) only with extended constants: a double 0.02 gives 535
// on the right, a float 0.02 gives 103 on the left.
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

// Truncation toward zero to a screen coordinate of a sum known by the double
// nearest to it, `rounded`, held inside the 16-bit range (NaN goes to the
// low end). Rounding can never carry a value past an integer, only onto one:
// a sum just below 104 can round to 104.0. Only then is `side` asked which
// side of it the sum lies on (below: negative, above: positive).
template <class Side>
std::int16_t truncated(double rounded, Side side)
{
    if (!(rounded > -32769.0)) return INT16_MIN;
    if (rounded >= 32768.0) return INT16_MAX;
    int n = static_cast<int>(rounded);
    if (n == rounded) {
        if (rounded > 0 && side() < 0) --n;
        else if (rounded < 0 && side() > 0) ++n;
    }
    return static_cast<std::int16_t>(n);
}

// An extended sum. A plain cast of it switches the x87 rounding mode twice,
// which costs more than the rest of a conversion, so it is rounded to double
// first.
std::int16_t to_screen(ext sum)
{
    const double rounded = static_cast<double>(sum);
    return truncated(rounded, [&] { return sum < rounded ? -1 : sum > rounded ? 1 : 0; });
}

// The exact x * factor + offset. The product of two floats is exact in a
// double (24 + 24 significant bits of 53); its sum with the offset is
// rounded, and what rounding dropped is itself a double, found from the
// rounded sum (Knuth's two-sum): its sign is the side.
std::int16_t to_screen(float x, float factor, float offset)
{
    const double product = static_cast<double>(x) * factor;
    const double sum = product + offset;
    return truncated(sum, [&] {
        const double offset_part = sum - product;
        const double product_part = sum - offset_part;
        return (product - product_part) + (offset - offset_part);
    });
}

std::int16_t world_x(float x) { return to_screen(x, _xscale, _xoffset); }
std::int16_t world_y(float y) { return to_screen(y, _yscale, _yoffset); }
std::int16_t gen_x(float gx) { return to_screen(gx, _xscale_gen, _xoffset_gen); }
std::int16_t gen_y(float gy) { return to_screen(gy, _yscale_gen, _yoffset_gen); }
std::int16_t gen_x(ext gx) { return to_screen(gx * _xscale_gen + _xoffset_gen); }
std::int16_t gen_y(ext gy) { return to_screen(gy * _yscale_gen + _yoffset_gen); }

// A tick mark at generic x on a horizontal edge, `length` long upward
// (negative: downward).
void x_tick(float x, float edge, ext length)
{
    const std::int16_t sx = gen_x(x);
    moveto(sx, gen_y(edge));
    lineto(sx, gen_y(edge + length));
}

// A tick mark at generic y on a vertical edge, `length` long to the right
// (negative: to the left).
void y_tick(float y, float edge, ext length)
{
    const std::int16_t sy = gen_y(y);
    moveto(gen_x(edge), sy);
    lineto(gen_x(edge + length), sy);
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

    // An interval's length is formed in extended precision; the steps from
    // it and the positions are one operation on two floats each (a count
    // below 2^24 is a float), which in float is the exact result rounded
    // once. Extended precision rounded to float gives the same: a format of
    // at least 2 x 24 + 2 bits rounds one operation on floats innocuously
    // when its result is rounded again to float.

    // Along x, down from the top edge and up from the bottom edge: a major
    // tick at each major interval's end, minor ticks inside it.
    const float DX = static_cast<float>((static_cast<ext>(R) - L) / x_major);
    const float dx = DX / x_minor;
    float x = L;
    for (int i = 1; i <= x_major; ++i) {
        float m = x;
        x += DX;
        x_tick(x, T, -major_tick_gen);
        x_tick(x, B, major_tick_gen);
        for (int j = 1; j < x_minor; ++j) {
            m += dx;
            x_tick(m, T, -minor_tick_gen);
            x_tick(m, B, minor_tick_gen);
        }
    }

    // Along y, right from the left edge and left from the right edge: a
    // major tick at each major interval's start, minor ticks inside it.
    const float DY = static_cast<float>((static_cast<ext>(T) - B) / y_major);
    const float dy = DY / y_minor;
    float y = B;
    for (int i = 1; i <= y_major; ++i) {
        const float s = y;
        y += DY;
        y_tick(s, L, major_tick_gen);
        y_tick(s, R, -major_tick_gen);
        float m = s;
        for (int j = 1; j < y_minor; ++j) {
            m += dy;
            y_tick(m, L, minor_tick_gen);
            y_tick(m, R, -minor_tick_gen);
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
    int xs[stretch], ys[stretch];
    for (int first = 0; first < count; first += stretch) {
        const int n = std::min<int>(stretch, count - first);
        for (int i = 0; i < n; ++i) {
            xs[i] = world_x(x_values[first + i]);
            ys[i] = world_y(y_values[first + i]);
        }
        // A line to each point after the first: a polyline, as that many
        // lineto calls draw it.
        const int from = first == 0 ? 1 : 0;
        if (first == 0) moveto(xs[0], ys[0]);
        polylineto(n - from, xs + from, ys + from);
    }
}
