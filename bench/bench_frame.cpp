// One movie frame as the run makes it, for each adapter: clear the active
// page, draw the travelling-wave picture, show the page and capture it (to
// /dev/null, so that the write costs a system call and no disc). And the
// plot mapping set-up on its own.
//
// Each frame is measured against its limit, in turns within the same run:
// a kernel that does only what no way of drawing this frame can skip. It
// clears the page in every plane, sets the frame's lit pixels in each plane
// (taken from a frame the library drew; the pixels of a byte together, one
// write a byte), makes the 200 calls
// of the C library's cos that the curve needs, and writes the same capture.
// The figures: the frame's time (the benchmark's own), limit_ns, and
// frame_per_limit, the ratio of the two totals.
#include "capture.h"
#include "grafsupp.h"
#include "graphics.h"
#include "hardware.h"
#include "lit_bytes.h"
#include "picture.h"
#include "power_on.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int frame_count = 10;

// The frame's samples, owned here as the run owns its own.
float x_values[sample_count];
float y_values[sample_count];

bool start_graphics(benchmark::State &state, int driver, int mode)
{
    if (power_on(driver, mode) == grOk) return true;
    state.SkipWithError("initgraph failed");
    return false;
}

void draw_frame(int null_file, void (*save_raster)(int, int, int))
{
    setactivepage(0);
    cleardevice();
    draw_picture(x_values, y_values);
    setvisualpage(0);
    save_raster(null_file, 0, 1);
    advance_time();
}

// What every way of making a frame must do, for one adapter's page 0.
struct Limit {
    std::vector<std::uint8_t *> planes;  // page 0 of each plane
    std::size_t page_bytes = 0;
    std::vector<LitByte> lit;  // one plane's lit bytes; every plane has them
    int lit_pixels = 0;
    // The curve's cos arguments, frame by frame, as the picture forms them.
    std::vector<double> phases;
    int frame = 0;

    Limit(bool ega)
    {
        machine::Machine &m = machine::machine();
        const int plane_count = ega ? machine::ega_planes : 1;
        for (int k = 0; k < plane_count; ++k)
            planes.push_back(ega ? m.ega.memory.writable_plane(k) : m.herc.memory.writable_plane(0));
        page_bytes = ega ? machine::ega_page_bytes : machine::herc_page_bytes;
        lit = lit_bytes(planes[0], page_bytes);
        lit_pixels = count_lit_pixels(lit);
        float x[sample_count];
        load_array(x, sample_count, 0.0f, 6.2831855f);
        const float step = static_cast<float>(6.2831853 / (3.0L * frame_count));
        float t = 0.0f;
        for (int f = 0; f < frame_count; ++f) {
            for (float xi : x) phases.push_back(static_cast<double>((static_cast<long double>(xi) - t) * 3.0L));
            t = static_cast<float>(static_cast<long double>(t) + step);
        }
    }

    void run(int null_file)
    {
        for (std::uint8_t *plane : planes) std::memset(plane, 0, page_bytes);
        for (std::uint8_t *plane : planes)
            for (const LitByte &p : lit) plane[p.at] = static_cast<std::uint8_t>(plane[p.at] | p.bits);
        const double *phase = phases.data() + sample_count * frame;
        for (int i = 0; i < sample_count; ++i) {
            float y = static_cast<float>(std::cos(phase[i]));
            benchmark::DoNotOptimize(y);
        }
        frame = (frame + 1) % frame_count;
        if (write(null_file, planes[0], page_bytes) < 0) std::abort();
    }
};

void BM_frame(benchmark::State &state, int driver, int mode, void (*save_raster)(int, int, int))
{
    if (!start_graphics(state, driver, mode)) return;
    const int null_file = open("/dev/null", O_WRONLY);
    set_time_step(frame_count);
    prepare_picture(x_values);
    draw_frame(null_file, save_raster);  // the lit pixels of a frame, for the limit
    Limit limit(driver == EGA);
    prepare_picture(x_values);
    using clock = std::chrono::steady_clock;
    clock::duration frames{}, limits{};
    for (auto _ : state) {
        const auto start = clock::now();
        draw_frame(null_file, save_raster);
        const auto drawn = clock::now();
        limit.run(null_file);
        const auto end = clock::now();
        frames += drawn - start;
        limits += end - drawn;
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["lit_pixels"] = limit.lit_pixels;
    state.counters["limit_ns"] = std::chrono::duration<double, std::nano>(limits).count() / iterations;
    state.counters["frame_per_limit"] = static_cast<double>(frames.count()) / static_cast<double>(limits.count());
    close(null_file);
    closegraph();
}
BENCHMARK_CAPTURE(BM_frame, EGA, EGA, EGAHI, save_EGA_raster)->UseManualTime();
BENCHMARK_CAPTURE(BM_frame, Hercules, HERCMONO, HERCMONOHI, save_Herc_raster)->UseManualTime();

void BM_scale(benchmark::State &state)
{
    if (!start_graphics(state, EGA, EGAHI)) return;
    for (auto _ : state) {
        scale(0.0f, 1.0f, 0.25f, 0.75f, 0.0f, 6.2831855f, -1.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    closegraph();
}
BENCHMARK(BM_scale);

}  // namespace

BENCHMARK_MAIN();
