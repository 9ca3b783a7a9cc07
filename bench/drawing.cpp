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
// of runs (the browser's clock ticks in tenths of a millisecond). One line of
// JSON a figure on stdout.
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
constexpr int batch_runs = 20;
constexpr int samples = 15;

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
    for (int i = 0; i < batch_runs; ++i) run();  // warm: caches, the page's compiler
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
