// picture.cpp — the travelling wave y = cos(k (x - c t)) with k = 3 and
// c = 1 over one period of 2 pi: three wavelengths across the frame. Each
// frame advances t by time_step, chosen so that the wave moves exactly one
// wavelength over the whole movie and the last frame leads back into the
// first when the movie repeats.
#include "picture.h"

#include "grafsupp.h"

#include <cmath>

namespace {

constexpr float wave_number = 3.0f;
constexpr float wave_speed = 1.0f;
// 2 pi as the single-precision world window edge (6.2831853 rounds to it).
constexpr float two_pi_single = 6.2831853f;
static_assert(two_pi_single == 6.2831855f);

float time_step;
float wave_time;

}  // namespace

void set_time_step(int frame_count)
{
    // One wavelength, 2 pi / k, travelled at speed c in frame_count steps.
    const long double divisor = static_cast<long double>(wave_number) * wave_speed * frame_count;
    time_step = static_cast<float>(6.2831853 / divisor);
}

void prepare_picture(float (&x_values)[sample_count])
{
    // World window x 0..2 pi, y -1..1, on the generic layout rectangle
    // x 0..1, y 0.25..0.75: the middle half of the screen's height.
    scale(0.0f, 1.0f, 0.25f, 0.75f, 0.0f, two_pi_single, -1.0f, 1.0f);
    load_array(x_values, sample_count, 0.0f, two_pi_single);
    wave_time = 0.0f;
}

void draw_picture(const float (&x_values)[sample_count], float (&y_values)[sample_count])
{
    draw_perimeter(4, 2, 2, 2);
    label_plot("Traveling wave", "x axis", "Wave amplitude");
    // The phase k (x - c t) is exact in a double: x and c t (c is 1) are
    // floats of at most 2 pi, and neither is nearer zero than 2 pi / 199 (the
    // grid's first step) or 2 pi / 30 (the first time step) unless it is
    // zero, so x - c t is a multiple of 2^-28 below 8 (31 bits), and three
    // times it takes 33 of a double's 53 bits. cos sees the same phase as
    // when it was computed in extended precision.
    const double distance = static_cast<double>(wave_speed) * wave_time;
    for (int i = 0; i < sample_count; ++i) {
        const double phase = (static_cast<double>(x_values[i]) - distance) * wave_number;
        y_values[i] = static_cast<float>(std::cos(phase));
    }
    plot_curve(x_values, y_values, sample_count);
}

// A float sum of two floats, as extended precision rounded to float gives it
// too (a format of at least 2 x 24 + 2 bits rounds one operation on floats
// innocuously).
void advance_time() { wave_time += time_step; }
