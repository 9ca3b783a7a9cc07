#include "player.h"

#include "frames.h"

#include "platform/clock.h"
#include "platform/console.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <optional>
#include <utility>

namespace kinevue {

namespace {

// The speeds '+' and '-' step through, frames a second.
constexpr int speeds[] = {1, 2, 3, 5, 8, 10, 15, 20, 30, 50, 75, 100};

host::ClockTime::duration period_of(int fps)
{
    return std::chrono::duration_cast<host::ClockTime::duration>(std::chrono::duration<double>(1.0 / fps));
}

// Whole milliseconds from `now` to `due` (at most a frame's period, a
// second), rounded up, so that a wait for them never ends before `due`.
int milliseconds_until(host::ClockTime due, host::ClockTime now)
{
    return static_cast<int>(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
}

// What one key asks of the player.
struct PlayState {
    int count = 1;  // frames in play
    int pos = 0;    // the frame on show, 0 to count - 1
    bool paused = false;
    bool stopped = false;  // by q or Escape, where they stop the movie: paused too
    int fps = 10;
};

enum class KeyEffect { nothing, quit, show_again };

KeyEffect apply_key(int key, PlayState &state, bool quit_stops)
{
    switch (key) {
    case console::key_escape:
    case 'q':
    case 'Q':
        if (!quit_stops) return KeyEffect::quit;
        if (state.stopped) return KeyEffect::nothing;
        state.stopped = state.paused = true;
        return KeyEffect::show_again;
    case ' ':
        if (state.stopped) {
            state.stopped = state.paused = false;
            state.pos = 0;
            return KeyEffect::show_again;
        }
        state.paused = !state.paused;
        return KeyEffect::show_again;
    case console::key_left:
    case ',':
        if (!state.paused) return KeyEffect::nothing;
        state.pos = (state.pos + state.count - 1) % state.count;
        break;
    case console::key_right:
    case '.':
        if (!state.paused) return KeyEffect::nothing;
        state.pos = (state.pos + 1) % state.count;
        break;
    case '+':
    case '=':
        state.fps = faster(state.fps);
        return KeyEffect::show_again;
    case '-':
        state.fps = slower(state.fps);
        return KeyEffect::show_again;
    case console::key_home:
        state.pos = 0;
        break;
    case console::key_end:
        state.pos = state.count - 1;
        break;
    default:
        return KeyEffect::nothing;
    }
    // A stopped movie that is moved on is only paused.
    state.stopped = false;
    return KeyEffect::show_again;
}

// A frame made ready for the display: rendered at screen size, in display
// colours.
void prepare(const Movie &movie, int index, const std::vector<std::uint8_t> &colours, Picture &picture)
{
    render_frame(movie, index, true, picture);
    for (std::uint8_t &pixel : picture.pixels) pixel = colours[pixel];
}

// Where frame `index` of `before` is in `after`, the same movie with fewer
// frames in some parts: the same frame when it is still there; otherwise,
// unless `exact`, the first frame that followed it, or with `wrap` the first
// of all. -1 when there is none.
enum class Renumber { exact, next, next_or_first };
int renumbered(const Movie &before, const Movie &after, int index, Renumber how)
{
    std::size_t part = 0;
    while (part + 1 < before.parts.size() && before.parts[part + 1].first <= index) ++part;
    const int offset = index - before.parts[part].first;
    if (offset < after.parts[part].count) return after.parts[part].first + offset;
    if (how == Renumber::exact) return -1;
    for (std::size_t later = part + 1; later < after.parts.size(); ++later)
        if (after.parts[later].count > 0) return after.parts[later].first;
    return how == Renumber::next_or_first && after.frame_count > 0 ? 0 : -1;
}

// The frames in play, as the files hold them now: the whole movie, or one
// frame as a still.
class FramesInPlay {
public:
    FramesInPlay(const Movie &movie, const std::vector<PlayedFile> &files, std::optional<int> still)
        : movie_(movie), files_(files), still_(still.has_value()), first_(still.value_or(0)),
          count_(still ? 1 : movie.frame_count)
    {
    }

    const Movie &movie() const { return movie_; }
    const std::vector<PlayedFile> &files() const { return files_; }
    int count() const { return count_; }
    bool still() const { return still_; }
    int index(int pos) const { return first_ + pos; }
    PlayEnd end() const { return {count_, cut_short_}; }

    enum class Read { whole, fewer, none };

    // Frame `pos` of those in play, into `picture`. When its file no longer
    // holds all its frames, the frames that are gone are left out, pos is
    // renumbered to its frame among those that remain, or to the one that
    // followed it (`wrap`: or the first), and that frame is made: fewer.
    // `on_show`, the frame on the screen when pos is the one to follow it,
    // is renumbered too: to its frame, or when that is gone to the one before
    // pos, so that pos still follows it. None: no frame remains (nor, without
    // wrap, any after pos).
    Read make(int &pos, Picture &picture, const std::vector<std::uint8_t> &colours, bool wrap, int *on_show = nullptr)
    {
        Read read = Read::whole;
        for (;;) {
            prepare(movie_, index(pos), colours, picture);
            if (movie_.file_whole_now(index(pos))) return read;
            leave_out_what_is_gone(pos, wrap, on_show);
            if (count_ == 0 || pos < 0) return Read::none;
            read = Read::fewer;
        }
    }

private:
    void leave_out_what_is_gone(int &pos, bool wrap, int *on_show)
    {
        Movie now = movie_.whole_now();
        for (std::size_t part = 0; part < now.parts.size(); ++part) {
            if (now.parts[part].count == movie_.parts[part].count) continue;
            if (files_.size() != now.parts.size()) {
                if (cut_short_.empty()) cut_short_.push_back("the movie");
                continue;
            }
            PlayedFile &file = files_[part];
            file.frames = now.parts[part].count;
            if (!file.cut_short) cut_short_.push_back(file.name);
            file.cut_short = true;
        }
        if (still_) {
            first_ = renumbered(movie_, now, first_, Renumber::exact);
            count_ = first_ < 0 ? 0 : 1;
            if (first_ < 0) first_ = 0;
        } else {
            const int before = pos;
            pos = renumbered(movie_, now, pos, wrap ? Renumber::next_or_first : Renumber::next);
            count_ = now.frame_count;
            if (on_show != nullptr && pos >= 0) {
                const int kept = *on_show == before ? pos : renumbered(movie_, now, *on_show, Renumber::exact);
                *on_show = kept >= 0 ? kept : (pos + count_ - 1) % count_;
            }
        }
        movie_ = std::move(now);
    }

    Movie movie_;
    std::vector<PlayedFile> files_;
    bool still_;
    int first_;
    int count_;
    std::vector<std::string> cut_short_;
};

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

namespace {

// The frame's name (frame_name), and whether it says where the frame stands
// in joined files.
std::pair<std::string, bool> named_frame(const std::vector<PlayedFile> &files, int frame_count, int index)
{
    std::string name;
    int first = 0;
    int frames = frame_count;
    bool cut_short = false;
    int start = 0;
    std::size_t file_number = 0;  // from 1; 0 while not found
    for (const PlayedFile &file : files) {
        if (index < start + file.frames) {
            name = file.name;
            first = start;
            frames = file.frames;
            file_number = static_cast<std::size_t>(&file - files.data()) + 1;
            cut_short = file.cut_short;
            break;
        }
        start += file.frames;
    }
    std::string named = name.empty() ? "" : name + " ";
    named += "frame " + std::to_string(index - first) + " (0-" + std::to_string(frames - 1) +
             (cut_short ? ", the file was cut short)" : ")");
    // Joined movies: where the frame stands in the whole, counted as
    // --frame counts the joined movie's frames.
    const bool joined = files.size() > 1 && file_number > 0;
    if (joined)
        named += ", frame " + std::to_string(index) + " of " + std::to_string(frame_count) + ", movie " +
                 std::to_string(file_number) + " of " + std::to_string(files.size());
    return {named, joined};
}

std::string caption_of(const std::vector<PlayedFile> &files, int frame_count, int index, const char *state)
{
    const auto [named, joined] = named_frame(files, frame_count, index);
    return named + (joined ? "; " : ", ") + state;
}

}  // namespace

std::string frame_name(const std::vector<PlayedFile> &files, int frame_count, int index)
{
    return named_frame(files, frame_count, index).first;
}

std::string play_caption(const std::vector<PlayedFile> &files, int frame_count, int index, int fps, bool paused,
                         bool quit_stops)
{
    const char *quit = quit_stops ? ", q stops" : ", q quits";
    if (paused) return caption_of(files, frame_count, index, "paused; arrows step, space plays") + quit;
    return caption_of(files, frame_count, index, "") + std::to_string(fps) + " a second; space pauses" + quit;
}

std::string stopped_caption(const std::vector<PlayedFile> &files, int frame_count, int index)
{
    return caption_of(files, frame_count, index, "stopped; space plays it again");
}

std::string still_caption(const std::vector<PlayedFile> &files, int frame_count, int index, bool quit_stops)
{
    return caption_of(files, frame_count, index, quit_stops ? "a still; q stops" : "a still; q quits");
}

PlayEnd play_movie(const Movie &movie, host::Display &display, host::Clock &clock, const PlayOptions &options,
                   const std::vector<PlayedFile> &files)
{
    assert(options.fps > 0);
    assert(!options.frame || (*options.frame >= 0 && *options.frame < movie.frame_count));
    const std::vector<std::uint8_t> colours = display_colours(movie);
    FramesInPlay play(movie, files, options.frame);
    using Read = FramesInPlay::Read;

    PlayState state;
    state.count = play.count();
    state.fps = options.fps;

    Picture current;
    if (!display.visible()) {
        for (int pos = 0; pos < play.count(); ++pos) {
            if (play.make(pos, current, colours, false) == Read::none) break;
            display.show({current.width, current.height, current.pixels.data()});
        }
        return play.end();
    }

    std::string movie_name;
    for (const PlayedFile &file : files) movie_name += (movie_name.empty() ? "" : ", ") + file.name;

    // The frame after the one on show is made while waiting for its turn,
    // so it is shown on time; a key that moves elsewhere makes its own.
    Picture next;
    int next_pos = -1;
    bool show_now = true;
    auto due = clock.now();
    for (;;) {
        for (int key = display.poll_key(); key != -1; key = display.poll_key()) {
            if (key == console::key_extended) {
                key = display.poll_key();
                if (key == -1) break;
            }
            const KeyEffect effect = apply_key(key, state, options.quit_stops);
            if (effect == KeyEffect::quit) return play.end();
            // Each key that moves is seen: its frame is shown before the
            // next key is read.
            if (effect == KeyEffect::show_again) {
                show_now = true;
                break;
            }
        }
        if (!show_now && options.controls != nullptr) {
            const int asked = options.controls->asked_frame();
            if (asked >= 0 && !play.still()) {
                state.pos = std::clamp(asked - options.named_from, 0, state.count - 1);
                state.paused = true;
                state.stopped = false;
                show_now = true;
            }
        }
        auto now = clock.now();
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

        if (next_pos == state.pos) {
            std::swap(current, next);
        } else {
            const Read read = play.make(state.pos, current, colours, true);
            if (read == Read::none) return play.end();
            if (read == Read::fewer) state.count = play.count();
        }
        const int frames = options.named_frames > 0 ? options.named_frames : play.movie().frame_count;
        const int index = options.named_from + play.index(state.pos);
        display.set_caption((state.stopped  ? stopped_caption(play.files(), frames, index)
                             : play.still() ? still_caption(play.files(), frames, index, options.quit_stops)
                                            : play_caption(play.files(), frames, index, state.fps, state.paused,
                                                           options.quit_stops))
                                .c_str());
        display.show({current.width, current.height, current.pixels.data()});
        if (options.controls != nullptr)
            options.controls->shown({index, frames, play.still(), state.paused, state.stopped, options.quit_stops,
                                     state.fps, frame_name(play.files(), frames, index), movie_name});
        show_now = false;

        // A key restarts the pace from now; the steady pace keeps its beat,
        // but after a stall (a suspended process, a slow terminal) it picks
        // up from now instead of rushing through the frames that are late.
        now = clock.now();
        due = keyed ? now + period_of(state.fps) : due + period_of(state.fps);
        if (due < now) due = now;
        next_pos = (state.pos + 1) % state.count;
        const Read read = play.make(next_pos, next, colours, true, &state.pos);
        if (read == Read::none) return play.end();
        if (read == Read::fewer) state.count = play.count();
    }
}

}  // namespace kinevue
