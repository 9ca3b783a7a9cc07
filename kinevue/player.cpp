#include "player.h"

#include "frames.h"

#include "console.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>

namespace kinevue {

namespace {

bool is_quit_key(int key) { return key == console::key_escape || key == 'q' || key == 'Q'; }

// Keys typed before the deadline are read as they come, so quitting takes
// effect within a poll interval.
bool wait_for_quit(Display &display, std::chrono::steady_clock::time_point deadline)
{
    constexpr auto poll_interval = std::chrono::milliseconds(5);
    for (;;) {
        for (int key = display.poll_key(); key != -1; key = display.poll_key())
            if (is_quit_key(key)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll_interval, deadline - now));
    }
}

}  // namespace

void play_movie(const Movie &movie, Display &display, const PlayOptions &options)
{
    assert(options.fps > 0);
    assert(!options.frame || (*options.frame >= 0 && *options.frame < movie.frame_count));
    const std::vector<std::uint8_t> colours = display_colours(movie);
    const int first = options.frame.value_or(0);
    const int count = options.frame ? 1 : movie.frame_count;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / options.fps));

    // Two buffers: the one on show and the one the next frame is made in.
    Picture buffers[2];
    int back = 0;
    auto next_show = std::chrono::steady_clock::now();
    for (int shown = 0;; ++shown) {
        const int index = first + shown % count;
        if (!display.visible() && shown == count) return;
        Picture &picture = buffers[back];
        render_frame(movie, index, true, picture);
        for (std::uint8_t &pixel : picture.pixels) pixel = colours[pixel];
        if (display.visible() && wait_for_quit(display, next_show)) return;
        display.show({picture.width, picture.height, picture.pixels.data()});
        back = 1 - back;
        next_show += period;
        // After a stall (a suspended process, a slow terminal) pick up the
        // pace from now instead of rushing through the frames that are late.
        const auto now = std::chrono::steady_clock::now();
        if (next_show < now) next_show = now;
    }
}

}  // namespace kinevue
