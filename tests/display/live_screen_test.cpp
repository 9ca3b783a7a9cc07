// The live screen through a display that records what it is shown, and a
// clock whose time only its sleeps move: which page is shown, when, and how
// the drawing calls are paced.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "fake_clock.h"
#include "power_on.h"
#include "recording_display.h"
#include "graphics.h"
#include "hardware.h"
#include "live_screen.h"
#include "platform/display.h"

namespace {

using namespace std::chrono_literals;
using test_clock::FakeClock;

// The visual page as colour numbers, read pixel by pixel from the adapter.
std::vector<std::uint8_t> page_image(bool hercules, int page)
{
    machine::Machine &m = machine::machine();
    const int w = hercules ? machine::herc_width : machine::ega_width, h = hercules ? machine::herc_height : machine::ega_height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned c = hercules ? (m.herc.pixel(page, x, y) ? 15u : 0u) : m.ega.pixel(page, x, y);
            out[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(c);
        }
    return out;
}

// Drawing calls that each change the page: a zigzag.
void draw_calls(int calls)
{
    for (int i = 0; i < calls; ++i) lineto(i * 6 % 640, i % 2 ? 340 : 0);
}

constexpr auto hold = 3s;

class LiveScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::reset_machine();
        use_live_screen(hold, display.opener(), clock);
    }
    void TearDown() override { set_screen_observer(nullptr); }

    FakeClock clock;
    test_display::RecordingDisplay display{clock};
};

// A short schedule like the movie's: a frame drawn on the visual page, then
// a frame drawn on the hidden page and shown whole.
struct Schedule {
    bool hercules;
    const char *name;
};
void PrintTo(const Schedule &c, std::ostream *os) { *os << c.name; }

class LiveScreenSchedule : public LiveScreen, public ::testing::WithParamInterface<Schedule> {};

TEST_P(LiveScreenSchedule, ShowsTheVisualPageOnlyAndEveryShownPageWhole)
{
    const bool herc = GetParam().hercules;
    ASSERT_EQ(herc ? power_on(HERCMONO, HERCMONOHI) : power_on(EGA, EGAHI), grOk);
    ASSERT_TRUE(display.open);
    int xasp, yasp;
    getaspectratio(&xasp, &yasp);
    const test_display::Opened screen{getmaxx() + 1, getmaxy() + 1, xasp, yasp};
    EXPECT_EQ(display.opened, std::vector{screen});
    // The host is handed the screen's shape and the colours.
    ASSERT_EQ(display.formats.size(), 1u);
    EXPECT_EQ(display.formats[0].shown_height, herc ? 464 : 452);
    EXPECT_EQ(display.formats[0].palette[15], host::rgb(0xFFFFFF));
    EXPECT_EQ(display.formats[0].palette[1], host::rgb(0x0000AA));

    // Frame A on page 0, in view: a fan of 60 lines.
    setactivepage(0);
    cleardevice();
    for (int i = 0; i < 60; ++i) {
        moveto(5, 5);
        lineto(10 + i * 9, 300);
    }
    const std::size_t shown_while_drawing = display.shown.size();
    setvisualpage(0);
    const auto frame_a = page_image(herc, 0);
    ASSERT_FALSE(display.shown.empty());
    EXPECT_EQ(display.shown.back().pixels, frame_a) << "the final state of the shown page";
    EXPECT_GE(shown_while_drawing, 2u) << "the drawing on the visual page is watched";

    // Frame B on hidden page 1: a different picture, not shown until flipped.
    const std::size_t before_b = display.shown.size();
    setactivepage(1);
    cleardevice();
    for (int i = 0; i < 60; ++i) {
        moveto(getmaxx() - 5, 5);
        lineto(getmaxx() - 10 - i * 9, 200);
    }
    for (std::size_t k = before_b; k < display.shown.size(); ++k)
        EXPECT_EQ(display.shown[k].pixels, frame_a) << "hidden drawing leaked to the display";
    setvisualpage(1);
    const auto frame_b = page_image(herc, 1);
    EXPECT_EQ(display.shown.back().pixels, frame_b) << "the flipped page appears whole";

    // The last hold shows the screen as the program left it: page 1, though
    // leaving the mode turns the Hercules back to page 0; the display closes
    // once the hold is over.
    bool open_in_the_hold = false;
    std::vector<std::uint8_t> held;
    clock.on_sleep = [&](const test_clock::Sleep &) {
        open_in_the_hold = display.open;
        held = display.shown.back().pixels;
    };
    closegraph();
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.back().until - clock.sleeps.back().from, hold) << "the last sleep is the hold";
    EXPECT_TRUE(open_in_the_hold);
    EXPECT_EQ(held, frame_b) << "the picture held is the page last made visible";
    EXPECT_FALSE(display.open) << "closegraph closes the display after the hold";
}

INSTANTIATE_TEST_SUITE_P(Adapters, LiveScreenSchedule,
                         ::testing::Values(Schedule{false, "Ega"}, Schedule{true, "Hercules"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every drawing call ends drawing_call_time after the one before, and the
// display gets an update at most once an update_interval while the drawing
// goes on.
TEST_F(LiveScreen, PacesDrawingCallsAndCapsUpdates)
{
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    const std::size_t shown_at_start = display.shown.size();
    const host::ClockTime start = clock.now();
    constexpr int calls = 100;
    draw_calls(calls);
    ASSERT_EQ(clock.sleeps.size(), static_cast<std::size_t>(calls)) << "one sleep a call";
    for (int i = 0; i < calls; ++i)
        EXPECT_EQ(clock.sleeps[static_cast<std::size_t>(i)].until, start + live_screen::drawing_call_time * (i + 1))
            << "call " << i;
    ASSERT_GT(display.shown.size(), shown_at_start + 1) << "the drawing is watched";
    for (std::size_t k = shown_at_start + 1; k < display.shown.size(); ++k)
        EXPECT_GE(display.shown[k].at - display.shown[k - 1].at, live_screen::update_interval) << "update " << k;
    const auto intervals = calls * live_screen::drawing_call_time / live_screen::update_interval;
    EXPECT_LE(display.shown.size() - shown_at_start, static_cast<std::size_t>(intervals) + 1);
    closegraph();
}

// Time the program takes between drawing calls comes out of the pacing, up
// to pacing_slack; after a longer pause (its own work, a Ctrl-Z) the
// schedule starts again from then instead of rushing to catch up.
TEST_F(LiveScreen, APauseBetweenCallsRestartsTheSchedule)
{
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    draw_calls(10);
    const host::ClockTime before = clock.sleeps.back().until;
    clock.advance(5ms);  // within the slack: the next call still ends on the beat
    draw_calls(1);
    EXPECT_EQ(clock.sleeps.back().until, before + live_screen::drawing_call_time);

    clock.advance(2s);
    const host::ClockTime resumed = clock.now();
    constexpr int calls = 20;
    draw_calls(calls);
    // The calls after the pause make up pacing_slack at most.
    EXPECT_EQ(clock.now(), resumed - live_screen::pacing_slack + live_screen::drawing_call_time * calls);
    closegraph();
}

TEST_F(LiveScreen, AnInvisibleDisplayIsShownNothingAndNothingWaits)
{
    test_display::RecordingDisplay none(clock, {}, false);
    use_live_screen(hold, none.opener(), clock);
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    draw_calls(50);
    setvisualpage(0);
    closegraph();
    EXPECT_TRUE(none.shown.empty());
    EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
