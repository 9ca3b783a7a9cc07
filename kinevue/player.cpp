#include "player.h"

#include "frames.h"

#include "console.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>

namespace kinevue {

namespace {

using Clock = std::chrono::steady_clock;

// The speeds '+' and '-' step through, frames a second.
constexpr int speeds[] = {1, 2, 3, 5, 8, 10, 15, 20, 30, 50, 75, 100};

Clock::duration period_of(int fps)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
}

// Whole milliseconds from `now` to `due` (at most a frame's period, a
// second), rounded up, so that a wait for them never ends before `due`.
int milliseconds_until(Clock::time_point due, Clock::time_point now)
{
    return static_cast<int>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
}

// What one key asks of the player.
struct PlayState {
    int count = 1;  // frames in play
    int pos = 0;    // the frame on show, 0 to count - 1
    bool paused = false;
    int fps = 10;
};

enum class KeyEffect { nothing, quit, show_again };

KeyEffect apply_key(int key, PlayState &state)
{
    switch (key) {
    case console::key_escape:
    case 'q':
    case 'Q':
        return KeyEffect::quit;
    case ' ':
        state.paused = !state.paused;
        return KeyEffect::show_again;
    case console::key_left:
    case ',':
        if (!state.paused) return KeyEffect::nothing;
        state.pos = (state.pos + state.count - 1) % state.count;
        return KeyEffect::show_again;
    case console::key_right:
    case '.':
        if (!state.paused) return KeyEffect::nothing;
        state.pos = (state.pos + 1) % state.count;
        return KeyEffect::show_again;
    case '+':
    case '=':
        state.fps = faster(state.fps);
        return KeyEffect::show_again;
    case '-':
        state.fps = slower(state.fps);
        return KeyEffect::show_again;
    case console::key_home:
        state.pos = 0;
        return KeyEffect::show_again;
    case console::key_end:
        state.pos = state.count - 1;
        return KeyEffect::show_again;
    default:
        return KeyEffect::nothing;
    }
}

// A frame made ready for the display: rendered at screen size, in display
// colours.
void prepare(const Movie &movie, int index, const std::vector<std::uint8_t> &colours, Picture &picture)
{
    render_frame(movie, index, true, picture);
    for (std::uint8_t &pixel : picture.pixels) pixel = colours[pixel];
}

}  // namespace

int faster(int fps)
{
    for (const int speed : speeds)
        if (speed > fps) return speed;
    return speeds[std::size(speeds) - 1];
}

int slower(int fps)
{
    for (auto it = std::rbegin(speeds); it != std::rend(speeds); ++it)
        if (*it < fps) return *it;
    return speeds[0];
}

std::string play_caption(const std::vector<PlayedFile> &files, int frame_count, int index, int fps, bool paused)
{
    std::string name;
    int first = 0;
    int frames = frame_count;
    int start = 0;
    std::size_t file_number = 0;  // from 1; 0 while not found
    for (const PlayedFile &file : files) {
        if (index < start + file.frames) {
            name = file.name;
            first = start;
            frames = file.frames;
            file_number = static_cast<std::size_t>(&file - files.data()) + 1;
            break;
        }
        start += file.frames;
    }
    std::string caption = name.empty() ? "" : name + " ";
    caption += "frame " + std::to_string(index - first) + " (0-" + std::to_string(frames - 1) + "), ";
    // Joined movies: where the frame stands in the whole, counted as
    // --frame counts the joined movie's frames.
    if (files.size() > 1 && file_number > 0)
        caption += "frame " + std::to_string(index) + " of " + std::to_string(frame_count) + ", movie " +
                   std::to_string(file_number) + " of " + std::to_string(files.size()) + "; ";
    if (paused)
        caption += "paused; arrows step, space plays, q quits";
    else
        caption += std::to_string(fps) + " a second; space pauses, q quits";
    return caption;
}

void play_movie(const Movie &movie, host::Display &display, const PlayOptions &options,
                const std::vector<PlayedFile> &files)
{
    assert(options.fps > 0);
    assert(!options.frame || (*options.frame >= 0 && *options.frame < movie.frame_count));
    const std::vector<std::uint8_t> colours = display_colours(movie);
    const int first = options.frame.value_or(0);

    PlayState state;
    state.count = options.frame ? 1 : movie.frame_count;
    state.fps = options.fps;

    Picture current;
    if (!display.visible()) {
        for (int index = first; index < first + state.count; ++index) {
            prepare(movie, index, colours, current);
            display.show({current.width, current.height, current.pixels.data()});
        }
        return;
    }

    // The frame after the one on show is made while waiting for its turn,
    // so it is shown on time; a key that moves elsewhere makes its own.
    Picture next;
    int next_pos = -1;
    bool show_now = true;
    auto due = Clock::now();
    for (;;) {
        for (int key = display.poll_key(); key != -1; key = display.poll_key()) {
            if (key == console::key_extended) {
                key = display.poll_key();
                if (key == -1) break;
            }
            const KeyEffect effect = apply_key(key, state);
            if (effect == KeyEffect::quit) return;
            // Each key that moves is seen: its frame is shown before the
            // next key is read.
            if (effect == KeyEffect::show_again) {
                show_now = true;
                break;
            }
        }
        auto now = Clock::now();
        bool keyed = show_now;
        if (!show_now && !state.paused && now >= due) {
            state.pos = (state.pos + 1) % state.count;
            show_now = true;
        }
        if (!show_now) {
            // Asleep until a key or the display's own events, or the next
            // frame's turn; paused, there is no turn to wait for.
            display.wait_for_input(state.paused ? -1 : milliseconds_until(due, now));
            continue;
        }

        if (next_pos == state.pos)
            std::swap(current, next);
        else
            prepare(movie, first + state.pos, colours, current);
        display.set_caption(play_caption(files, movie.frame_count, first + state.pos, state.fps, state.paused).c_str());
        display.show({current.width, current.height, current.pixels.data()});
        show_now = false;

        // A key restarts the pace from now; the steady pace keeps its beat,
        // but after a stall (a suspended process, a slow terminal) it picks
        // up from now instead of rushing through the frames that are late.
        now = Clock::now();
        due = keyed ? now + period_of(state.fps) : due + period_of(state.fps);
        if (due < now) due = now;
        next_pos = (state.pos + 1) % state.count;
        prepare(movie, first + next_pos, colours, next);
    }
}

}  // namespace kinevue
