// The live screen through a display that records what it is shown: which
// page, when, and how often.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "power_on.h"
#include "graphics.h"
#include "hardware.h"
#include "live_screen.h"
#include "platform/display.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Shown {
    std::vector<std::uint8_t> pixels;
    Clock::time_point at;
};

struct Record {
    int width = 0, height = 0, xasp = 0, yasp = 0, shown_height = 0;
    host::Palette palette{};
    std::vector<Shown> shown;
    bool open = false;
    bool visible = true;
};
Record record;

class RecordingDisplay final : public host::Display {
public:
    ~RecordingDisplay() override { record.open = false; }
    const char *name() const override { return "recording"; }
    bool visible() const override { return record.visible; }
    void show(const host::DisplayImage &image) override
    {
        record.shown.push_back(
            {std::vector<std::uint8_t>(image.pixels, image.pixels + image.width * image.height), Clock::now()});
    }
    int poll_key() override { return -1; }
    void wait_for_input(int) override {}  // the live screen paces by the clock
};

std::unique_ptr<host::Display> open_recording(const host::DisplayFormat &format)
{
    record.width = format.width;
    record.height = format.height;
    record.xasp = format.xasp;
    record.yasp = format.yasp;
    record.shown_height = format.shown_height;
    record.palette = format.palette;
    record.open = true;
    return std::make_unique<RecordingDisplay>();
}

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

class LiveScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine::reset_machine();
        record = Record{};
        use_live_screen(std::chrono::microseconds{0}, open_recording);
    }
    void TearDown() override { set_screen_observer(nullptr); }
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
    ASSERT_TRUE(record.open);
    EXPECT_EQ(record.width, getmaxx() + 1);
    int xasp, yasp;
    getaspectratio(&xasp, &yasp);
    EXPECT_EQ(record.xasp, xasp);
    EXPECT_EQ(record.yasp, yasp);
    // The host is handed the screen's shape and the colours.
    EXPECT_EQ(record.shown_height, herc ? 464 : 452);
    EXPECT_EQ(record.palette[15], host::rgb(0xFFFFFF));
    EXPECT_EQ(record.palette[1], host::rgb(0x0000AA));

    // Frame A on page 0, in view: a fan of 60 lines.
    setactivepage(0);
    cleardevice();
    for (int i = 0; i < 60; ++i) {
        moveto(5, 5);
        lineto(10 + i * 9, 300);
    }
    const std::size_t shown_while_drawing = record.shown.size();
    setvisualpage(0);
    const auto frame_a = page_image(herc, 0);
    ASSERT_FALSE(record.shown.empty());
    EXPECT_EQ(record.shown.back().pixels, frame_a) << "the final state of the shown page";
    EXPECT_GE(shown_while_drawing, 2u) << "the drawing on the visual page is watched";

    // Frame B on hidden page 1: a different picture, not shown until flipped.
    const std::size_t before_b = record.shown.size();
    setactivepage(1);
    cleardevice();
    for (int i = 0; i < 60; ++i) {
        moveto(getmaxx() - 5, 5);
        lineto(getmaxx() - 10 - i * 9, 200);
    }
    for (std::size_t k = before_b; k < record.shown.size(); ++k)
        EXPECT_EQ(record.shown[k].pixels, frame_a) << "hidden drawing leaked to the display";
    setvisualpage(1);
    const auto frame_b = page_image(herc, 1);
    EXPECT_EQ(record.shown.back().pixels, frame_b) << "the flipped page appears whole";

    // The last hold shows the screen as the program left it: page 1, though
    // leaving the mode turns the Hercules back to page 0.
    closegraph();
    EXPECT_FALSE(record.open) << "closegraph closes the display";
    EXPECT_EQ(record.shown.back().pixels, frame_b) << "the last picture is the page last made visible";
}

INSTANTIATE_TEST_SUITE_P(Adapters, LiveScreenSchedule,
                         ::testing::Values(Schedule{false, "Ega"}, Schedule{true, "Hercules"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every drawing call is held to drawing_call_time, and the display gets at
// most one update a update_interval while drawing (plus the flip). Both are
// bounds that a slow machine only moves further into the safe side.
TEST_F(LiveScreen, PacesDrawingCallsAndCapsUpdates)
{
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    constexpr int calls = 100;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) lineto(i * 6, i % 2 ? 340 : 0);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, live_screen::drawing_call_time * calls - live_screen::pacing_slack);
    std::size_t updates = 0;
    for (const Shown &s : record.shown) updates += s.at >= start;
    EXPECT_LE(updates, static_cast<std::size_t>(elapsed / live_screen::update_interval) + 1);
    closegraph();
}

TEST_F(LiveScreen, AnInvisibleDisplayIsShownNothing)
{
    record.visible = false;
    ASSERT_EQ(power_on(EGA, EGAHI), grOk);
    for (int i = 0; i < 50; ++i) lineto(i * 6, i % 2 ? 340 : 0);
    setvisualpage(0);
    closegraph();
    EXPECT_TRUE(record.shown.empty());
}

}  // namespace
