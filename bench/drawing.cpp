// drawing.cpp — the drawing of the movie's ten frames, as the run draws them
// (make_frames) but with no display, no pacing and no capture, timed. The
// same source is built natively (bin/bench_drawing) and as WebAssembly for
// headless Chromium (bench_drawing.html of the browser build);
// bench/web_bench.py runs both and gives the ratio.
//
// Besides the ten frames, the parts of the picture on their own, ten times
// each, made as picture.cpp makes them: the frame with its ticks and titles,
// the curve's heights (the phases and cos), and the curve
// drawn; what the frames take beyond the three is the clears, the page flips
// and the loop. The figures are per ten frames, in microseconds:
// the median and the least of the samples, each sample the mean of a batch
// of runs that lasts at least a few milliseconds (the browser's clock ticks
// in tenths of a millisecond). One line of JSON a figure on stdout.
//
// Each part is first run for a quarter of a second before it is measured.
// The browser first compiles the WebAssembly quickly into slow code and
// then, on threads of its own, each function that runs often into fast
// code, which replaces the slow code when it is ready: on a busy machine
// that can take longer than the measurement, which then times the slow code
// (4 to 6 times the native time where the fast code takes 2).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "capture.h"
#include "grafsupp.h"
#include "graphics.h"
#include "picture.h"
#include "power_on.h"
#include "run.h"

namespace {

constexpr int frame_count = 10;
constexpr int samples = 15;
constexpr std::chrono::milliseconds warm_up{250};
constexpr std::chrono::milliseconds batch_time{5};

float x_values[sample_count];
float y_values[sample_count];

void no_capture(int, int, int) {}

void ten_frames() { make_frames(-1, no_capture); }

void ten_boxes()
{
    for (int frame = 0; frame < frame_count; ++frame) {
        draw_perimeter(4, 2, 2, 2);
        label_plot("Traveling wave", "x axis", "Wave amplitude");
    }
}

// Read and written by each run of the heights, so that none can be left out.
volatile float time_seen = 0.0f;

// The heights as draw_picture computes them, at each frame's time.
void ten_heights()
{
    float wave_time = time_seen;
    float seen = 0.0f;
    for (int frame = 0; frame < frame_count; ++frame) {
        for (int i = 0; i < sample_count; ++i) {
            const double phase = (static_cast<double>(x_values[i]) - wave_time) * 3.0;
            y_values[i] = static_cast<float>(std::cos(phase));
        }
        seen += y_values[(frame * 37) % sample_count];
        wave_time += 0.2f;
    }
    time_seen = seen * 0.0f;
}

void ten_curves()
{
    for (int frame = 0; frame < frame_count; ++frame) plot_curve(x_values, y_values, sample_count);
}

void measure(const char *adapter, const char *part, void (*run)())
{
    using Clock = std::chrono::steady_clock;
    // Warm: the caches, and the browser's fast code (see above). The runs
    // it takes give the batch its size.
    const Clock::time_point warming = Clock::now();
    int warm_runs = 0;
    while (Clock::now() - warming < warm_up) {
        run();
        ++warm_runs;
    }
    const double run_us = std::chrono::duration<double, std::micro>(Clock::now() - warming).count() / warm_runs;
    const int batch_runs = std::max(20, static_cast<int>(std::chrono::duration<double, std::micro>(batch_time).count() / run_us));
    std::vector<double> us;
    for (int sample = 0; sample < samples; ++sample) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < batch_runs; ++i) run();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch_runs);
    }
    std::sort(us.begin(), us.end());
    std::printf("{\"adapter\": \"%s\", \"part\": \"%s\", \"median_us\": %.1f, \"min_us\": %.1f}\n", adapter, part,
                us[us.size() / 2], us.front());
}

}  // namespace

int main()
{
    set_time_step(frame_count);
    const struct {
        const char *name;
        int driver, mode;
    } adapters[] = {{"ega", EGA, EGAHI}, {"herc", HERCMONO, HERCMONOHI}};
    for (const auto &adapter : adapters) {
        if (power_on(adapter.driver, adapter.mode) != grOk) return 1;
        measure(adapter.name, "ten frames", ten_frames);
        prepare_picture(x_values);
        measure(adapter.name, "frame and titles", ten_boxes);
        measure(adapter.name, "curve heights", ten_heights);
        measure(adapter.name, "curve drawn", ten_curves);
        closegraph();
    }
    std::puts("{\"done\": true}");
    std::fflush(stdout);
    return 0;
}
