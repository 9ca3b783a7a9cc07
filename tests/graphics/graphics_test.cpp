#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "power_on.h"
#include "font.h"
#include "graphics.h"
#include "hardware.h"

namespace {

// Every test starts from a powered-on machine in the mode it names.
class Graphics : public ::testing::Test {
protected:
    void enter(int driver, int mode) { ASSERT_EQ(power_on(driver, mode), grOk); }
    void TearDown() override
    {
        closegraph();
        graphresult();
    }
    static bool ega_bit(int plane, int page, int x, int y)
    {
        const auto p = machine::machine().ega.memory.plane(plane);
        return p[machine::ega_page_stride * static_cast<std::size_t>(page) + static_cast<std::size_t>(y * 80 + x / 8)] &
               (0x80 >> (x % 8));
    }
    // Whether every byte of the page (every plane of it) is zero.
    static bool page_is_zero(int driver, int page)
    {
        auto zero = [](const std::uint8_t *from, std::size_t n) { return std::all_of(from, from + n, [](auto b) { return b == 0; }); };
        const machine::Machine &m = machine::machine();
        if (driver == HERCMONO) return zero(m.herc.page_memory(page), machine::herc_page_bytes);
        for (int k = 0; k < 4; ++k)
            if (!zero(m.ega.page_plane(page, k), machine::ega_page_bytes)) return false;
        return true;
    }
    static int count_set_pixels(int width, int height)
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += getpixel(x, y) != 0;
        return n;
    }
};

TEST_F(Graphics, ModesReportTheirGeometryAspectAndDefaults)
{
    enter(EGA, EGAHI);
    int xasp = 0, yasp = 0;
    getaspectratio(&xasp, &yasp);
    EXPECT_EQ(std::vector<int>({getmaxx(), getmaxy(), getmaxcolor(), getcolor(), xasp, yasp, getactivepage(), getvisualpage()}),
              std::vector<int>({639, 349, 15, 15, 7750, 10000, 0, 0}));
    closegraph();
    enter(HERCMONO, HERCMONOHI);
    getaspectratio(&xasp, &yasp);
    EXPECT_EQ(std::vector<int>({getmaxx(), getmaxy(), getmaxcolor(), getcolor(), xasp, yasp}),
              std::vector<int>({719, 347, 1, 1, 7500, 10000}));
}

TEST(GraphicsErrors, RegistrationInitialisationAndResultCodes)
{
    machine::reset_machine();
    static const unsigned char not_a_driver[] = "not a driver";
    EXPECT_EQ(registerbgidriver(not_a_driver), grInvalidDriver);
    EXPECT_EQ(graphresult(), grInvalidDriver);
    EXPECT_EQ(graphresult(), grOk) << "graphresult resets the code";

    // Drawing before initgraph draws nothing and says so.
    lineto(10, 10);
    EXPECT_EQ(graphresult(), grNoInitGraph);

    ASSERT_EQ(registerbgidriver(EGAVGA_driver), EGA);
    int driver = EGA, mode = 2;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grInvalidMode);
    EXPECT_EQ(driver, grInvalidMode);

    ASSERT_EQ(registerbgidriver(Herc_driver), HERCMONO);
    driver = CGA;
    mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grInvalidDriver);

    // Every code has a message of its own.
    std::vector<std::string> messages;
    for (int code : {grOk, grNoInitGraph, grNotDetected, grFileNotFound, grInvalidDriver, grNoLoadMem, grInvalidMode, grError})
        messages.emplace_back(grapherrormsg(code));
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(std::unique(messages.begin(), messages.end()), messages.end());
}

TEST_F(Graphics, EgaColourBitsGoToTheirPlanes)
{
    enter(EGA, EGAHI);
    putpixel(9, 3, 15);
    putpixel(10, 3, 5);  // planes 0 and 2 only
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(ega_bit(k, 0, 9, 3)) << "colour 15, plane " << k;
        EXPECT_EQ(ega_bit(k, 0, 10, 3), k == 0 || k == 2) << "colour 5, plane " << k;
    }
    // Pixel 9 of line 3 is bit 6 of byte 3 * 80 + 1.
    EXPECT_EQ(machine::machine().ega.memory.plane(1)[241], 0x40);
    EXPECT_EQ(getpixel(10, 3), 5u);
}

// CPU writes reach only the planes that the Sequencer's Map Mask enables;
// the others keep what they hold, for every kind of drawing.
TEST_F(Graphics, MapMaskConfinesDrawingToTheEnabledPlanes)
{
    enter(EGA, EGAHI);
    EXPECT_EQ(machine::machine().ega.seq.reg[machine::seq_map_mask], 0x0F) << "the mode set enables all four planes";
    const auto planes = [](int k) { return machine::machine().ega.memory.plane(k); };
    // Something in plane 1 alone, where the line will run: pixels 18..21 of line 10.
    machine::outportb(machine::seq_index_port, machine::seq_map_mask);
    machine::outportb(machine::seq_data_port, 0x02);
    moveto(18, 10);
    lineto(21, 10);
    ASSERT_EQ(planes(1)[10 * 80 + 2], 0x3C);
    ASSERT_EQ(planes(0)[10 * 80 + 2], 0);
    machine::outportb(machine::seq_data_port, 0x05);
    moveto(3, 7);
    lineto(40, 12);   // a traced line
    moveto(0, 20);
    lineto(639, 20);  // a span
    moveto(5, 30);
    lineto(5, 60);    // a column
    outtextxy(100, 100, "M");
    putpixel(200, 200, 15);
    for (int x : {3, 40, 320, 5})
        for (int k = 0; k < 4; ++k) {
            const int y = x == 3 ? 7 : x == 40 ? 12 : x == 5 ? 45 : 20;
            EXPECT_EQ(ega_bit(k, 0, x, y), k == 0 || k == 2) << "pixel " << x << "," << y << " plane " << k;
        }
    EXPECT_EQ(getpixel(200, 200), 5u);
    EXPECT_EQ(planes(1)[10 * 80 + 2], 0x3C) << "the masked plane keeps its byte";
    for (int k : {1, 3})
        EXPECT_TRUE(std::all_of(planes(k).begin() + 10 * 80 + 3, planes(k).end(), [](auto b) { return b == 0; }))
            << "plane " << k << " was written";

    // A clear, too, reaches the enabled planes only; then all four again.
    machine::outportb(machine::seq_data_port, 0x02);
    cleardevice();
    EXPECT_EQ(planes(1)[10 * 80 + 2], 0);
    EXPECT_EQ(getpixel(200, 200), 5u) << "planes 0 and 2 keep the pixel";
    machine::outportb(machine::seq_data_port, 0x0F);
    cleardevice();
    EXPECT_EQ(count_set_pixels(640, 350), 0);
}

TEST_F(Graphics, ReadMapSelectDecidesWhatACpuReadReturns)
{
    enter(EGA, EGAHI);
    for (int k = 0; k < 4; ++k) {
        std::uint8_t *plane = machine::machine().ega.memory.writable_plane(k);
        plane[0] = static_cast<std::uint8_t>(0x10 + k);
        plane[0x8000] = static_cast<std::uint8_t>(0x20 + k);
    }
    machine::outportb(machine::gc_index_port, machine::gc_read_map_select);
    for (int k : {2, 0, 3, 1}) {
        machine::outportb(machine::gc_data_port, static_cast<std::uint8_t>(k));
        EXPECT_EQ(machine::video_memory(0xA000, 0)[0], 0x10 + k);
        EXPECT_EQ(machine::video_memory(0xA800, 0)[0], 0x20 + k) << "page 1 is 0x8000 into the plane";
    }
    // A data write lands in the register the index names, not in Read Map Select.
    machine::outportb(machine::gc_index_port, 5);
    machine::outportb(machine::gc_data_port, 0);
    EXPECT_EQ(machine::video_memory(0xA000, 0)[0], 0x11);
}

TEST_F(Graphics, PagesLieAtTheirAddressesAndTheVisualPageIsProgrammed)
{
    enter(EGA, EGAHI);
    setactivepage(1);
    putpixel(0, 0, 15);
    EXPECT_TRUE(ega_bit(0, 1, 0, 0));
    EXPECT_FALSE(ega_bit(0, 0, 0, 0));
    setvisualpage(1);
    EXPECT_EQ(machine::machine().ega.crtc.start_address(), 0x8000);
    EXPECT_EQ(machine::machine().ega.shown_page(), 1);
    closegraph();

    enter(HERCMONO, HERCMONOHI);
    const auto memory = machine::machine().herc.memory.plane(0);
    EXPECT_EQ(machine::video_memory(0xB000, 0), memory.data());
    EXPECT_EQ(machine::video_memory(0xB800, 0), memory.data() + 0x8000);
    setactivepage(1);
    putpixel(3, 0, 1);
    EXPECT_EQ(memory[0x8000], 0x10);
    setvisualpage(1);
    EXPECT_EQ(machine::machine().herc.shown_page(), 1);
    setvisualpage(0);
    EXPECT_EQ(machine::machine().herc.shown_page(), 0);
}

TEST_F(Graphics, EveryHerculesScanLineLiesInItsBank)
{
    enter(HERCMONO, HERCMONOHI);
    const auto memory = machine::machine().herc.memory.plane(0);
    for (int y = 0; y < 348; ++y) {
        const int x = 8 * (y % 90) + 1;  // a different byte of each line
        putpixel(x, y, 1);
        const std::size_t at = 8192 * static_cast<std::size_t>(y % 4) + 90 * static_cast<std::size_t>(y / 4) + static_cast<std::size_t>(x / 8);
        ASSERT_EQ(memory[at], 0x40) << "line " << y;
    }
    EXPECT_EQ(machine::herc_line_offset(1), 8192u);
    EXPECT_EQ(machine::herc_line_offset(4), 90u);
    EXPECT_EQ(count_set_pixels(720, 348), 348);
}

TEST_F(Graphics, LinesSetBothEndPointsAndMoveThere)
{
    enter(EGA, EGAHI);
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {10, 20, 30, 20},  // horizontal
        {50, 60, 50, 10},  // vertical, upward
        {5, 5, 9, 9},      // diagonal
        {100, 10, 97, 40}, // steep, leftward
        {200, 200, 200, 200},
    };
    for (const Case &c : cases) {
        cleardevice();
        moveto(c.x0, c.y0);
        lineto(c.x1, c.y1);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        EXPECT_EQ(getpixel(c.x0, c.y0), 15u);
        EXPECT_EQ(getpixel(c.x1, c.y1), 15u);
        EXPECT_EQ(count_set_pixels(640, 350), std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0)) + 1);
        EXPECT_EQ(getx(), c.x1);
        EXPECT_EQ(gety(), c.y1);
    }
}

// A polyline is its lines, one lineto at a time: the same pixels in every
// plane, the same page after each line as an observer that looks at it
// sees it (looking brings following planes up, and the polyline draws on),
// and the same end point. Its points run off the screen and back, along a
// line, down a column, steep and shallow, and stay put once.
TEST_F(Graphics, APolylineDrawsWhatItsLinesDrawOneByOne)
{
    struct Snapshots : ScreenObserver {
        std::vector<std::vector<std::uint8_t>> pages;
        void graphics_started(int, int, int, int, int) override {}
        void page_drawn(int page) override
        {
            const machine::Machine &m = machine::machine();
            const bool ega = getmaxcolor() == 15;
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(720 * 350));
            machine::decode_page(ega ? m.ega.page(page) : m.herc.page(page), pixels.data());
            pages.push_back(std::move(pixels));
        }
        void page_shown(int) override {}
        void graphics_ended() override {}
    };
    const int xs[] = {30, 300, 300, 297, -20, 80, 80, 500, 501, 10, 700, 650};
    const int ys[] = {20, 20, 200, 340, 100, 400, 90, 95, 30, 300, 330, 2};
    constexpr int count = static_cast<int>(std::size(xs));
    // Both pages of every plane, after the lines drawn by `draw`, and what
    // an observer saw (none, or one that looks after every line).
    auto drawn = [&](int driver, int colour, bool watched, auto draw) {
        enter(driver, driver == EGA ? EGAHI : HERCMONOHI);
        Snapshots seen;
        if (watched) set_screen_observer(&seen);
        setcolor(colour);
        moveto(12, 345);
        draw();
        set_screen_observer(nullptr);
        std::vector<std::uint8_t> memory;
        const machine::Machine &m = machine::machine();
        for (int k = 0; k < (driver == EGA ? 4 : 1); ++k) {
            const auto plane = driver == EGA ? m.ega.memory.plane(k) : m.herc.memory.plane(0);
            memory.insert(memory.end(), plane.begin(), plane.end());
        }
        const std::pair<int, int> at{getx(), gety()};
        closegraph();
        return std::make_tuple(memory, seen.pages, at);
    };
    for (int driver : {EGA, HERCMONO})
        for (int colour : driver == EGA ? std::vector<int>{15, 5, 0} : std::vector<int>{1, 0})
            for (bool watched : {false, true}) {
                SCOPED_TRACE(testing::Message() << (driver == EGA ? "EGA" : "Hercules") << ", colour " << colour
                                                << (watched ? ", watched" : ""));
                const auto one_by_one = drawn(driver, colour, watched, [&] {
                    for (int i = 0; i < count; ++i) lineto(xs[i], ys[i]);
                });
                const auto polyline = drawn(driver, colour, watched, [&] { polylineto(count, xs, ys); });
                EXPECT_TRUE(std::get<0>(polyline) == std::get<0>(one_by_one));
                EXPECT_EQ(std::get<1>(polyline).size(), watched ? std::size_t{count} : 0u);
                EXPECT_TRUE(std::get<1>(polyline) == std::get<1>(one_by_one));
                EXPECT_EQ(std::get<2>(polyline), std::make_pair(650, 2));
                EXPECT_EQ(std::get<2>(polyline), std::get<2>(one_by_one));
            }
    enter(EGA, EGAHI);
    moveto(5, 6);
    polylineto(0, xs, ys);
    EXPECT_EQ(std::make_pair(getx(), gety()), std::make_pair(5, 6));
    EXPECT_EQ(count_set_pixels(640, 350), 0);
}

TEST_F(Graphics, PixelsOffTheScreenAreClippedAndNeverReachOtherMemory)
{
    for (int driver : {EGA, HERCMONO}) {
        enter(driver, driver == EGA ? EGAHI : HERCMONOHI);
        const int w = getmaxx() + 1, h = getmaxy() + 1;
        moveto(-40, -40);
        lineto(w + 40, w + 40);  // a diagonal through (0, 0), leaving at the bottom
        moveto(-5, 10);
        lineto(w + 5, 10);
        moveto(w + 10, -10);
        lineto(w + 50, h + 50);  // wholly off the screen
        putpixel(-1, 0, 15);
        putpixel(0, h, 15);
        // The on-screen parts are drawn: all of line 10, and the diagonal.
        int row_10 = 0;
        for (int x = 0; x < w; ++x) row_10 += getpixel(x, 10) != 0;
        EXPECT_EQ(row_10, w);
        EXPECT_NE(getpixel(0, 0), 0u);
        EXPECT_NE(getpixel(h - 1, h - 1), 0u);
        EXPECT_EQ(getpixel(w, 10), 0u) << "off-screen reads give 0";
        // Nothing outside page 0: the rest of each plane (or of the memory) is untouched.
        if (driver == EGA) {
            for (int k = 0; k < 4; ++k) {
                const auto plane = machine::machine().ega.memory.plane(k);
                EXPECT_TRUE(std::all_of(plane.begin() + machine::ega_page_bytes, plane.end(), [](auto b) { return b == 0; }));
            }
        } else {
            const auto m = machine::machine().herc.memory.plane(0);
            EXPECT_TRUE(std::all_of(m.begin() + machine::herc_page_bytes, m.end(), [](auto b) { return b == 0; }));
            for (int bank = 0; bank < 4; ++bank)
                for (std::size_t i = 87 * 90; i < 8192; ++i) ASSERT_EQ(m[8192 * static_cast<std::size_t>(bank) + i], 0);
        }
        closegraph();
    }
}

TEST_F(Graphics, ClearFillsOnlyTheActivePageAndMovesHome)
{
    enter(EGA, EGAHI);
    // Both pages drawn full, every line of them; bytes past page 1 set too.
    for (int page : {0, 1}) {
        setactivepage(page);
        for (int y = 0; y < 350; ++y) {
            moveto(0, y);
            lineto(639, y);
        }
    }
    for (int k = 0; k < 4; ++k) machine::machine().ega.memory.writable_plane(k)[0x8000 + 28000] = 0xA5;
    setactivepage(1);
    moveto(33, 44);
    cleardevice();
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
    for (int k = 0; k < 4; ++k) {
        const auto plane = machine::machine().ega.memory.plane(k);
        EXPECT_TRUE(std::all_of(plane.begin() + 0x8000, plane.begin() + 0x8000 + 28000, [](auto b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(plane.begin(), plane.begin() + 28000, [](auto b) { return b == 0xFF; }))
            << "page 0 keeps its picture";
        EXPECT_EQ(plane[0x8000 + 28000], 0xA5) << "bytes past the page are not the page's";
    }
}

// Whatever was drawn, and wherever, a clear or a new mode set leaves none of
// it: each kind of drawing on its own, on lines of every Hercules bank, at
// the edges and partly off the screen, on either page.
TEST_F(Graphics, ClearsAndModeSetsLeaveNothingThatWasDrawn)
{
    struct Drawing {
        const char *what;
        void (*draw)(int w, int h);
    };
    const Drawing drawings[] = {
        {"diagonal leaving the screen", [](int w, int h) { moveto(-30, 5); lineto(w + 30, h - 3); }},
        {"bottom line", [](int w, int h) { moveto(7, h - 1); lineto(w - 1, h - 1); }},
        {"column", [](int, int) { moveto(0, 1); lineto(0, 3); }},
        {"steep line", [](int, int) { moveto(100, 150); lineto(103, 190); }},
        {"pixel", [](int w, int) { putpixel(w - 1, 2, getmaxcolor()); }},
        {"vertical text", [](int w, int) { settextstyle(DEFAULT_FONT, VERT_DIR, 1); outtextxy(w - 4, 20, "Up"); }},
        {"text off the bottom", [](int, int h) { settextstyle(DEFAULT_FONT, HORIZ_DIR, 1); outtextxy(-3, h - 5, "Low"); }},
        {"large text", [](int, int) { settextstyle(DEFAULT_FONT, HORIZ_DIR, 3); outtextxy(40, 40, "B"); }},
    };
    for (int driver : {EGA, HERCMONO})
        for (const Drawing &d : drawings) {
            SCOPED_TRACE(testing::Message() << (driver == EGA ? "EGA, " : "Hercules, ") << d.what);
            const int mode = driver == EGA ? EGAHI : HERCMONOHI;
            enter(driver, mode);
            for (int page : {1, 0}) {
                setactivepage(page);
                d.draw(getmaxx() + 1, getmaxy() + 1);
                ASSERT_FALSE(page_is_zero(driver, page));
            }
            cleardevice();
            EXPECT_TRUE(page_is_zero(driver, 0));
            EXPECT_FALSE(page_is_zero(driver, 1)) << "the other page keeps its picture";
            closegraph();
            // The memory keeps page 1 past closegraph; the next mode set clears it.
            int dr = driver, mo = mode;
            initgraph(&dr, &mo, "");
            ASSERT_EQ(graphresult(), grOk);
            EXPECT_TRUE(page_is_zero(driver, 1));
            closegraph();
        }
    // With the Map Mask: a clear of some planes keeps the others' pixels,
    // which a later clear of all planes still finds.
    enter(EGA, EGAHI);
    putpixel(getmaxx(), 2, 15);
    machine::outportb(machine::seq_index_port, machine::seq_map_mask);
    machine::outportb(machine::seq_data_port, 0x06);
    cleardevice();
    EXPECT_EQ(getpixel(getmaxx(), 2), 9u);
    machine::outportb(machine::seq_data_port, 0x0F);
    cleardevice();
    EXPECT_TRUE(page_is_zero(EGA, 0));
}

// A byte written into video memory past the graphics library, on a line it
// never drew on or between the Hercules banks' lines, is cleared as well:
// every way of writing the memory marks the record that the clear goes by.
TEST_F(Graphics, AClearReachesWhatWasWrittenStraightIntoVideoMemory)
{
    struct Write {
        const char *what;
        int driver;
        int page;
        int plane;
        std::size_t at;  // into the plane (the EGA) or the memory (the Hercules)
    };
    const Write writes[] = {
        {"EGA page 0, line 200, plane 2", EGA, 0, 2, 200 * 80 + 5},
        {"EGA page 1, line 0, plane 0", EGA, 1, 0, 0x8000 + 3},
        {"EGA page 1, last byte, plane 3", EGA, 1, 3, 0x8000 + 27999},
        {"Hercules page 0, line 101", HERCMONO, 0, 0, machine::herc_line_offset(101) + 4},
        {"Hercules page 1, line 347", HERCMONO, 1, 0, 0x8000 + machine::herc_line_offset(347) + 89},
        {"Hercules page 0, the end of bank 0", HERCMONO, 0, 0, 8191},
        {"Hercules page 1, the end of bank 2", HERCMONO, 1, 0, 0x8000 + 2 * 8192 + 8000},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.what);
        enter(w.driver, w.driver == EGA ? EGAHI : HERCMONOHI);
        setactivepage(w.page);
        moveto(0, 10);
        lineto(50, 10);  // the page has drawing, on another line
        machine::Machine &m = machine::machine();
        std::uint8_t *memory = w.driver == EGA ? m.ega.memory.writable_plane(w.plane) : m.herc.memory.writable_plane(0);
        memory[w.at] = 0x5A;
        ASSERT_FALSE(page_is_zero(w.driver, w.page));
        cleardevice();
        EXPECT_TRUE(page_is_zero(w.driver, w.page));
        closegraph();
    }
}

// A drawer marks a line it draws on again and again at no cost only while
// nothing has cleared the record: after every clear the same lines are
// marked afresh, so that the next clear finds them.
TEST_F(Graphics, TheSameLinesDrawnAfterEachClearAreClearedEachTime)
{
    for (int driver : {EGA, HERCMONO}) {
        SCOPED_TRACE(driver == EGA ? "EGA" : "Hercules");
        enter(driver, driver == EGA ? EGAHI : HERCMONOHI);
        for (int round = 0; round < 3; ++round) {
            for (int color : {getmaxcolor(), 1}) {
                setcolor(color);
                moveto(10, 40);
                lineto(200, 40);
                lineto(210, 60);
                outtextxy(30, 45, "again");
                EXPECT_NE(getpixel(10, 40), 0u) << "round " << round;
            }
            cleardevice();
            EXPECT_EQ(count_set_pixels(getmaxx() + 1, getmaxy() + 1), 0) << "round " << round;
        }
        closegraph();
    }
}

// Drawing in black or white while a page's planes are alike writes plane 0
// alone, and the other planes follow it until something looks at them or
// writes them otherwise. Every sequence here must leave the memory as it
// is when each step is looked at right after it: then no plane lags.
TEST_F(Graphics, PlanesThatFollowPlaneZeroReadAsIfDrawnOn)
{
    auto white_lines = [] {
        setcolor(15);
        moveto(10, 10);
        lineto(300, 200);
        moveto(0, 50);
        lineto(639, 50);
        moveto(20, 0);
        lineto(20, 349);
        outtextxy(100, 120, "Wave");
        putpixel(5, 300, 15);
    };
    auto set_mask = [](std::uint8_t mask) {
        machine::outportb(machine::seq_index_port, machine::seq_map_mask);
        machine::outportb(machine::seq_data_port, mask);
    };
    struct Step {
        const char *what;
        std::function<void()> run;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{"white", white_lines}},
        {{"white", white_lines}, {"colour 5 across it", [] { setcolor(5); moveto(0, 20); lineto(400, 120); }}},
        {{"white", white_lines},
         {"plane 1 cleared across it", [&] { set_mask(0x02); setcolor(0); moveto(0, 50); lineto(639, 50); set_mask(0x0F); }},
         {"white again", [] { setcolor(15); moveto(0, 60); lineto(639, 40); }}},
        {{"a white page", [] { machine::machine().ega.memory.fill_page(0, 0x0F, 15); }},
         {"black on it", [] { setcolor(0); moveto(3, 3); lineto(600, 340); outtextxy(200, 30, "Dark"); }}},
        {{"white", white_lines}, {"cleared", [] { cleardevice(); }}, {"white on page 1", [&] { setactivepage(1); white_lines(); }}},
        {{"white", white_lines},
         {"a byte written in plane 2", [] { machine::machine().ega.memory.writable_plane(2)[50 * 80 + 4] = 0x0F; }},
         {"white again", [] { setcolor(15); moveto(30, 49); lineto(33, 51); }}},
        {{"white", white_lines}, {"only plane 3 cleared", [&] { set_mask(0x08); cleardevice(); set_mask(0x0F); }}},
    };
    // Both pages as every colour number, and each plane as a CPU reads it.
    auto memory = [] {
        std::vector<std::uint8_t> all(2 * 640 * 350);
        machine::Machine &m = machine::machine();
        for (int page = 0; page < 2; ++page) machine::decode_page(m.ega.page(page), all.data() + page * 640 * 350);
        machine::outportb(machine::gc_index_port, machine::gc_read_map_select);
        for (int k = 3; k >= 0; --k) {
            machine::outportb(machine::gc_data_port, static_cast<std::uint8_t>(k));
            const std::uint8_t *plane = machine::video_memory(machine::ega_segment, 0);
            all.insert(all.end(), plane, plane + machine::plane_bytes);
        }
        return all;
    };
    for (const auto &steps : sequences) {
        SCOPED_TRACE(steps.back().what);
        enter(EGA, EGAHI);
        for (const Step &step : steps) step.run();
        const std::vector<std::uint8_t> lagging = memory();
        closegraph();
        enter(EGA, EGAHI);
        for (const Step &step : steps) {
            step.run();
            memory();
        }
        EXPECT_TRUE(memory() == lagging);
        EXPECT_GT(std::count_if(lagging.begin(), lagging.begin() + 2 * 640 * 350, [](auto c) { return c != 0; }), 0);
        closegraph();
    }
}

// Where the glyph pixel (gx, gy) of character i must land, and the text's box.
struct TextCase {
    int direction, horiz, vert;
    int box_left, box_top, box_right, box_bottom;  // for "Lg" anchored at (100, 200)
};

TEST_F(Graphics, TextBoxIsPlacedByTheJustificationInBothDirections)
{
    // "Lg" is 16 x 8: asymmetric left to right and top to bottom ('g' descends).
    const TextCase cases[] = {
        {HORIZ_DIR, LEFT_TEXT, TOP_TEXT, 100, 200, 115, 207},
        {HORIZ_DIR, CENTER_TEXT, TOP_TEXT, 92, 200, 107, 207},
        {HORIZ_DIR, RIGHT_TEXT, TOP_TEXT, 85, 200, 100, 207},
        {HORIZ_DIR, LEFT_TEXT, BOTTOM_TEXT, 100, 193, 115, 200},
        {HORIZ_DIR, LEFT_TEXT, 1, 100, 196, 115, 203},
        {VERT_DIR, CENTER_TEXT, BOTTOM_TEXT, 96, 185, 103, 200},
        {VERT_DIR, LEFT_TEXT, BOTTOM_TEXT, 100, 185, 107, 200},
        {VERT_DIR, RIGHT_TEXT, BOTTOM_TEXT, 93, 185, 100, 200},
        {VERT_DIR, LEFT_TEXT, TOP_TEXT, 100, 200, 107, 215},
        {VERT_DIR, LEFT_TEXT, 1, 100, 192, 107, 207},
    };
    enter(EGA, EGAHI);
    const char text[] = "Lg";
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " justify " << c.horiz << "," << c.vert);
        cleardevice();
        settextjustify(c.horiz, c.vert);
        settextstyle(DEFAULT_FONT, c.direction, 1);
        moveto(7, 9);
        outtextxy(100, 200, text);
        EXPECT_EQ(getx(), 7) << "outtextxy leaves the current position";

        int expected = 0;
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(text[i]));
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx) {
                    if (!(glyph[gy] & (0x80 >> gx))) continue;
                    ++expected;
                    // Horizontal: glyph rows run down; vertical: a quarter turn
                    // counter-clockwise, glyph tops to the left, reading upward.
                    const int x = c.direction == HORIZ_DIR ? c.box_left + 8 * i + gx : c.box_left + gy;
                    const int y = c.direction == HORIZ_DIR ? c.box_top + gy : c.box_bottom - 8 * i - gx;
                    ASSERT_EQ(getpixel(x, y), 15u) << "char " << i << " glyph pixel " << gx << "," << gy;
                }
        }
        EXPECT_EQ(count_set_pixels(640, 350), expected);
        EXPECT_EQ(c.box_right - c.box_left + 1, c.direction == HORIZ_DIR ? 16 : 8);
        EXPECT_EQ(c.box_bottom - c.box_top + 1, c.direction == HORIZ_DIR ? 8 : 16);
    }
    EXPECT_EQ(textwidth(text), 16);
    EXPECT_EQ(textheight(text), 8);
}

TEST(Font, EveryPrintableGlyphIsDrawnAndSpacedInsideItsCell)
{
    for (int c = ' ' + 1; c <= '~'; ++c) {
        const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(c));
        int rows_set = 0, column_7 = 0;
        for (int r = 0; r < 8; ++r) {
            rows_set += glyph[r] != 0;
            column_7 |= glyph[r] & 0x01;
        }
        EXPECT_GT(rows_set, 0) << "glyph " << static_cast<char>(c) << " is empty";
        // Column 7 is the spacing to the next character; only these two run through it.
        EXPECT_EQ(column_7 != 0, c == '_' || c == '*') << "glyph " << static_cast<char>(c);
    }
    const std::uint8_t *space = font_glyph(' ');
    EXPECT_TRUE(std::all_of(space, space + 8, [](auto r) { return r == 0; }));
    EXPECT_TRUE(std::all_of(font_glyph(200), font_glyph(200) + 8, [](auto r) { return r == 0; }));
}

}  // namespace
