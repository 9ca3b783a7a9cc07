// Exporting the movie maker's own 10-frame movie, for each adapter: the
// animated GIF (the goal is under 10 ms) and one PNG. The movie is made
// once, as the run makes it: ten frames of the travelling wave, each page
// captured into an in-memory file.
#include "capture.h"
#include "encoders.h"
#include "graphics.h"
#include "picture.h"
#include "power_on.h"
#include "run.h"

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int frame_count = 10;

// An empty vector means failure: either graphics did not start, or the read returned a different
// number of bytes than the file holds.
std::vector<std::uint8_t> make_movie(int driver, int mode, void (*save_raster)(int, int, int))
{
    if (power_on(driver, mode) != grOk) return {};
    const int file = memfd_create("movie", 0);
    set_time_step(frame_count);
    make_frames(file, save_raster);
    closegraph();
    // Seeking to the end gives the movie's size: ten EGA pages of 28000 bytes come to 280000. The
    // read below passes its own offset of 0, so the position left at the end does not matter.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(lseek(file, 0, SEEK_END)));
    if (pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
    close(file);
    return bytes;
}

// The first call makes and decodes both movies, whichever adapter it asks for. Later calls reuse
// them, and the pointer stays valid because the array is static. Null means that decoding gave no
// movie.
const kinevue::Movie *movie_for(bool ega)
{
    static const kinevue::MovieRead movies[2] = {
        kinevue::decode_movie(make_movie(HERCMONO, HERCMONOHI, save_Herc_raster), {}),
        kinevue::decode_movie(make_movie(EGA, EGAHI, save_EGA_raster), {}),
    };
    // The bool is the index, so Hercules must stay at 0 and EGA at 1.
    return movies[ega].movie ? &*movies[ega].movie : nullptr;
}

void BM_gif_export(benchmark::State &state, bool ega)
{
    // Fetched before the loop, so that making the movie is not timed.
    const kinevue::Movie *movie = movie_for(ega);
    if (movie == nullptr || movie->frame_count != frame_count) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Building the animation is timed along with the encoding.
        const std::vector<std::uint8_t> gif =
            kinevue::write_gif_to_mem(kinevue::movie_animation(*movie, false, 10, 0, frame_count));
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    state.counters["gif_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_gif_export, EGA, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_gif_export, Hercules, false)->Unit(benchmark::kMillisecond);

void BM_png_frame(benchmark::State &state, bool ega)
{
    const kinevue::Movie *movie = movie_for(ega);
    if (movie == nullptr) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    // The palette is formed once, outside the timing; each iteration covers rendering one frame
    // and encoding it.
    const std::vector<kinevue::Rgb> palette = kinevue::movie_palette(*movie);
    kinevue::Picture picture;
    for (auto _ : state) {
        kinevue::render_frame(*movie, 3, false, picture);
        const std::vector<std::uint8_t> png = kinevue::write_png_to_mem(picture, palette);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK_CAPTURE(BM_png_frame, EGA, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_png_frame, Hercules, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
