// recording_display.h — a display for tests (platform/display.h): it keeps
// every image it is shown, with its caption and the time of a fake clock
// (fake_clock.h), and it is typed at from a script. Its waits let the time
// pass on the clock instead of sleeping.
//
// USAGE
//   test_clock::FakeClock clock;
//   test_display::RecordingDisplay display(clock, {tick, tick, 'q'});
//   play_movie(movie, display, clock, {.fps = 20});   // two frames, then q
//   display.shown                                       // what was shown
//
//   run_kinevue(args, out, err, display.opener(), clock);  // through an opener
//   display.opened                                      // each time it was opened
//
// The script: each entry is handed out by one poll_key(), in order, except
//   tick   nothing until one more image has been shown, then the next entry;
//   wake   nothing until the display has been waited on once; that wait
//          ends at once, as a key's arrival ends it.
// A wait otherwise lets its timeout pass on the clock. A script that stalls
// (a wait without a limit when no wake is next, or more than 100 waits
// since the last key was handed out) is marked `stalled`, and every poll then
// gives Escape, so that the player ends instead of waiting for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fake_clock.h"
#include "platform/display.h"

namespace test_display {

constexpr int tick = -2;
constexpr int wake = -3;

// `n` ticks, then `key`: the key once n images have been shown.
inline std::vector<int> ticks(int n, int key)
{
    std::vector<int> script(static_cast<std::size_t>(n), tick);
    script.push_back(key);
    return script;
}

struct Shown {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string caption;  // the caption at the time it was shown
    host::ClockTime at;
};

// What an opener was asked for: the screen's size and pixel aspect (the
// rest of the format, the shown height and the colours, is in `formats`).
struct Opened {
    int width = 0, height = 0, xasp = 0, yasp = 0;
    bool operator==(const Opened &) const = default;
};
inline void PrintTo(const Opened &o, std::ostream *os)
{
    *os << o.width << " x " << o.height << ", aspect " << o.xasp << ":" << o.yasp;
}

class RecordingDisplay : public host::Display {
public:
    explicit RecordingDisplay(test_clock::FakeClock &clock, std::vector<int> script = {}, bool visible = true)
        : clock_(clock), script_(std::move(script)), visible_(visible)
    {
    }

    const char *name() const override { return visible_ ? "recording" : "none"; }
    bool visible() const override { return visible_; }

    void show(const host::DisplayImage &image) override
    {
        const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        shown.push_back({{image.pixels, image.pixels + count}, image.width, image.height, caption, clock_.now()});
        if (after_show) after_show(shown.size());
    }

    int poll_key() override
    {
        if (stalled) return 27;
        while (next_ < script_.size() && script_[next_] != wake) {
            if (script_[next_] != tick) {
                waits_since_key_ = 0;
                return script_[next_++];
            }
            if (tick_from_ == no_tick) tick_from_ = shown.size();
            if (shown.size() == tick_from_) return -1;
            tick_from_ = no_tick;
            ++next_;
        }
        return -1;
    }

    void wait_for_input(int timeout_ms) override
    {
        waits.push_back(timeout_ms);
        if (next_ < script_.size() && script_[next_] == wake) {
            ++next_;
            return;
        }
        if (timeout_ms < 0 || ++waits_since_key_ > 100) {
            stalled = true;
            return;
        }
        clock_.advance(std::chrono::milliseconds(timeout_ms));
    }

    void set_caption(const char *text) override { caption = text ? text : ""; }

    // Whether every entry of the script has been handed out.
    bool script_done() const { return next_ >= script_.size(); }

    // An opener whose displays are this one: each display it hands out
    // shows here, and `open` says whether one is still open.
    host::DisplayOpener opener()
    {
        return [this](const host::DisplayFormat &format) -> std::unique_ptr<host::Display> {
            opened.push_back({format.width, format.height, format.xasp, format.yasp});
            formats.push_back(format);
            open = true;
            return std::make_unique<Handle>(*this);
        };
    }

    // Called after each image is kept, with the number shown so far.
    std::function<void(std::size_t shown)> after_show;

    std::vector<Shown> shown;
    std::string caption;
    std::vector<int> waits;  // the timeout of each wait, in milliseconds
    std::vector<Opened> opened;
    std::vector<host::DisplayFormat> formats;  // the whole format of each opening
    bool open = false;
    bool stalled = false;

private:
    // A display from opener(): it passes everything on, and closes.
    class Handle final : public host::Display {
    public:
        explicit Handle(RecordingDisplay &to) : to_(to) {}
        ~Handle() override { to_.open = false; }
        const char *name() const override { return to_.name(); }
        bool visible() const override { return to_.visible(); }
        void show(const host::DisplayImage &image) override { to_.show(image); }
        int poll_key() override { return to_.poll_key(); }
        void wait_for_input(int timeout_ms) override { to_.wait_for_input(timeout_ms); }
        void set_caption(const char *text) override { to_.set_caption(text); }

    private:
        RecordingDisplay &to_;
    };

    static constexpr std::size_t no_tick = static_cast<std::size_t>(-1);

    test_clock::FakeClock &clock_;
    std::vector<int> script_;
    bool visible_;
    std::size_t next_ = 0;
    std::size_t tick_from_ = no_tick;
    int waits_since_key_ = 0;
};

}  // namespace test_display
