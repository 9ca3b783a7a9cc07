// One movie frame as the run makes it, for each adapter: clear the active
// page, draw the travelling-wave picture, show the page and capture it (to
// /dev/null, so that the write costs a system call and no disc). And the
// plot mapping set-up on its own.
#include "capture.h"
#include "grafsupp.h"
#include "graphics.h"
#include "picture.h"
#include "power_on.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool start_graphics(benchmark::State &state, int driver, int mode)
{
    if (power_on(driver, mode) == grOk) return true;
    state.SkipWithError("initgraph failed");
    return false;
}

void BM_frame(benchmark::State &state, int driver, int mode, void (*save_raster)(int, int, int))
{
    if (!start_graphics(state, driver, mode)) return;
    const int null_file = open("/dev/null", O_WRONLY);
    set_time_step(10);
    prepare_picture();
    for (auto _ : state) {
        setactivepage(0);
        cleardevice();
        draw_picture();
        setvisualpage(0);
        save_raster(null_file, 0, 1);
        advance_time();
    }
    close(null_file);
    closegraph();
}
BENCHMARK_CAPTURE(BM_frame, EGA, EGA, EGAHI, save_EGA_raster);
BENCHMARK_CAPTURE(BM_frame, Hercules, HERCMONO, HERCMONOHI, save_Herc_raster);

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
