// live_screen.cpp — the screen observer that shows the visual page and
// paces the drawing.
#include "live_screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "hardware.h"
#include "platform/clock.h"

namespace {

class LiveScreen final : public ScreenObserver {
public:
    host::DisplayOpener opener;
    host::Clock *clock = nullptr;
    std::chrono::microseconds last_frame_hold{0};

    void graphics_started(int driver, int width, int height, int xasp, int yasp) override
    {
        // The display shows the EGA's colours, a lit Hercules pixel as the
        // brightest, at the screen's shape.
        display_ = opener({width, height, xasp, yasp, machine::shown_height(height, xasp, yasp),
                           host::palette_of(machine::ega_palette)});
        hercules_ = driver == HERCMONO;
        width_ = width;
        height_ = height;
        raw_shown_.clear();
        pace_until_ = clock->now();
        if (display_->visible()) update();
    }

    void page_drawn(int) override
    {
        if (!display_ || !display_->visible()) return;
        // Whatever page the call drew on, only the visual page is looked at:
        // a drawing on the hidden page changes nothing here.
        if (clock->now() - last_update_ >= live_screen::update_interval) update();
        display_->poll_key();  // services resizes, stops and window events
        pace();
    }

    void page_shown(int) override
    {
        if (display_ && display_->visible()) update();
    }

    void graphics_ended() override
    {
        if (display_ && display_->visible()) {
            update();
            clock->sleep_until(clock->now() + last_frame_hold);
        }
        display_.reset();
    }

private:
    // Each drawing call ends drawing_call_time after the previous one, so an
    // update that took longer than a call is made up by the next calls, but
    // never by more than pacing_slack: after a pause (the program's own work,
    // a Ctrl-Z) the schedule starts again from now instead of rushing.
    void pace()
    {
        const host::ClockTime now = clock->now();
        pace_until_ = std::max(pace_until_, now - live_screen::pacing_slack) + live_screen::drawing_call_time;
        clock->sleep_until(pace_until_);
    }

    // The visual page as the adapter scans it out.
    std::pair<const std::uint8_t *, std::size_t> raw_visual_page(std::vector<std::uint8_t> &copy)
    {
        machine::Machine &machine = machine::machine();
        if (hercules_) {
            return {machine.herc.page_memory(machine.herc.shown_page()), machine::herc_page_bytes};
        }
        const int page = machine.ega.shown_page();
        copy.resize(machine::ega_page_bytes * machine::ega_planes);
        for (int plane = 0; plane < machine::ega_planes; ++plane)
            std::memcpy(copy.data() + machine::ega_page_bytes * static_cast<std::size_t>(plane),
                        machine.ega.page_plane(page, plane), machine::ega_page_bytes);
        return {copy.data(), copy.size()};
    }

    void update()
    {
        last_update_ = clock->now();
        auto [raw, bytes] = raw_visual_page(scratch_);
        if (raw_shown_.size() == bytes && std::memcmp(raw_shown_.data(), raw, bytes) == 0) return;
        raw_shown_.assign(raw, raw + bytes);
        image_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        decode();
        display_->show(host::DisplayImage{width_, height_, image_.data()});
    }

    // The colour of every pixel of the visual page, from the copy of its
    // memory, as the machine reads its pages; a lit Hercules pixel shows as
    // the brightest colour, the monochrome screen's only one.
    void decode()
    {
        const machine::PageFormat &format = hercules_ ? machine::herc_format : machine::ega_format;
        const machine::PageView page = machine::page_in_block(format, raw_shown_.data(), format.planes);
        if (!hercules_) return machine::decode_page(page, image_.data());
        const auto width = static_cast<std::size_t>(width_);
        for (int y = 0; y < height_; ++y) {
            std::uint8_t *line = image_.data() + width * static_cast<std::size_t>(y);
            machine::decode_line(page, y, line);
            // Eight pixels of 0 or 1 at a time, each byte times 15.
            for (std::size_t x = 0; x < width; x += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, line + x, 8);
                eight *= 15;
                std::memcpy(line + x, &eight, 8);
            }
        }
    }

    std::unique_ptr<host::Display> display_;
    bool hercules_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> raw_shown_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> image_;
    host::ClockTime pace_until_{};
    host::ClockTime last_update_{};
};

// Never destroyed: an exit() during graphics must not run a display's
// teardown from static destructors; the terminal is restored by the
// terminal module's own exit hook.
LiveScreen &the_live_screen()
{
    static LiveScreen *screen = new LiveScreen;
    return *screen;
}

}  // namespace

void use_live_screen(std::chrono::microseconds last_frame_hold, host::DisplayOpener opener, host::Clock &clock)
{
    the_live_screen().opener = std::move(opener);
    the_live_screen().clock = &clock;
    the_live_screen().last_frame_hold = last_frame_hold;
    set_screen_observer(&the_live_screen());
}
