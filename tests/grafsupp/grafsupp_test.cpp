// The plotting support against the worked values of the travelling-wave plot:
// the mapping state for both adapters, the frame and tick pixels read back
// from the page, the text anchors, the sample grid and the polyline.
#include "power_on.h"
#include "grafsupp.h"

#include "graphics.h"
#include "hardware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Adapter {
    const char *name;
    int driver;
    int mode;
    int width;
    int height;
    unsigned colour;  // the drawing colour after initgraph
};

constexpr Adapter ega{"EGA", EGA, EGAHI, 640, 350, 15};
constexpr Adapter herc{"Hercules", HERCMONO, HERCMONOHI, 720, 348, 1};

constexpr float two_pi_single = 6.2831855f;

void start_graphics(const Adapter &adapter) { ASSERT_EQ(power_on(adapter.driver, adapter.mode), grOk) << adapter.name; }

// The travelling-wave plot's mapping.
void scale_plot() { scale(0.0f, 1.0f, 0.25f, 0.75f, 0.0f, two_pi_single, -1.0f, 1.0f); }

// Where plot_curve puts one world point: a one-point curve only moves there.
std::pair<int, int> world_to_screen(float x, float y)
{
    plot_curve(&x, &y, 1);
    return {getx(), gety()};
}

// Counts the drawing calls (lines, texts) that reach the library.
struct DrawCounter : ScreenObserver {
    int drawn = 0;
    void graphics_started(int, int, int, int, int) override {}
    void page_drawn(int) override { ++drawn; }
    void page_shown(int) override {}
    void graphics_ended() override {}
};

// The active page as a set of lit pixels, row-major.
std::vector<bool> read_page(const Adapter &adapter)
{
    std::vector<bool> lit(static_cast<std::size_t>(adapter.width * adapter.height));
    for (int y = 0; y < adapter.height; ++y)
        for (int x = 0; x < adapter.width; ++x)
            lit[static_cast<std::size_t>(y * adapter.width + x)] = getpixel(x, y) != 0;
    return lit;
}

// Lists up to a few differing pixels, so a failure shows where it is.
std::string page_difference(const Adapter &adapter, const std::vector<bool> &got, const std::vector<bool> &want)
{
    std::string out;
    int shown = 0, total = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        ++total;
        if (shown++ < 12)
            out += " (" + std::to_string(i % static_cast<std::size_t>(adapter.width)) + "," +
                   std::to_string(i / static_cast<std::size_t>(adapter.width)) + (got[i] ? " lit)" : " dark)");
    }
    return std::to_string(total) + " pixels differ:" + out;
}

class Grafsupp : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_screen_observer(nullptr);
        closegraph();
        graphresult();
    }
};

// ---- Mapping state ---------------------------------------------------------------

struct MappingCase {
    Adapter adapter;
    std::int16_t xx_max, yy_max;
    float aspect;
    std::int16_t xx_width;
    float xscale_gen, xoffset_gen, yscale_gen, yoffset_gen;
    float xscale, xoffset, yscale, yoffset;
    int rect_left, rect_right, rect_bottom, rect_top;  // layout rectangle on screen
    int end_x, end_y;                                  // world (2 pi, 0) on screen
};
void PrintTo(const MappingCase &c, std::ostream *os) { *os << c.adapter.name; }

const MappingCase mapping_cases[] = {
    {ega, 639, 349, 0.775f, 450, 450.0f, 95.0f, -349.0f, 349.5f, 71.61972f, 95.0f, -87.25f, 175.0f, 95, 545, 262, 87,
     544, 175},
    {herc, 719, 347, 0.75f, 463, 463.0f, 128.5f, -347.0f, 347.5f, 73.688736f, 128.5f, -86.75f, 174.0f, 128, 591, 260,
     87, 591, 174},
};

// Every variable of the mapping state, to compare whole states.
struct MappingState {
    float reals[14];
    std::int16_t ints[3];
    bool operator==(const MappingState &o) const
    {
        return std::memcmp(reals, o.reals, sizeof reals) == 0 && std::memcmp(ints, o.ints, sizeof ints) == 0;
    }
};

MappingState mapping_state()
{
    return {{_X_left_gen, _X_right_gen, _Y_bottom_gen, _Y_top_gen, _xscale, _xoffset, _yscale, _yoffset, _xscale_gen,
             _xoffset_gen, _yscale_gen, _yoffset_gen, pixel_aspect_ratio, 0.0f},
            {XX_max, YY_max, XX_width}};
}

// Poisons every variable, so that one that scale forgets to write shows.
void poison_mapping_state()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    _X_left_gen = _X_right_gen = _Y_bottom_gen = _Y_top_gen = nan;
    _xscale = _xoffset = _yscale = _yoffset = nan;
    _xscale_gen = _xoffset_gen = _yscale_gen = _yoffset_gen = nan;
    pixel_aspect_ratio = nan;
    XX_max = YY_max = XX_width = -1234;
}

int gen_to_screen_x(float gx) { return static_cast<int>(gx * static_cast<long double>(_xscale_gen) + _xoffset_gen); }
int gen_to_screen_y(float gy) { return static_cast<int>(gy * static_cast<long double>(_yscale_gen) + _yoffset_gen); }

class MappingTable : public Grafsupp, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MappingTable, ScaleFillsEveryQuantity)
{
    const MappingCase &c = GetParam();
    start_graphics(c.adapter);
    poison_mapping_state();
    scale_plot();

    EXPECT_EQ(_X_left_gen, 0.0f);
    EXPECT_EQ(_X_right_gen, 1.0f);
    EXPECT_EQ(_Y_bottom_gen, 0.25f);
    EXPECT_EQ(_Y_top_gen, 0.75f);
    EXPECT_EQ(XX_max, c.xx_max);
    EXPECT_EQ(YY_max, c.yy_max);
    EXPECT_EQ(pixel_aspect_ratio, c.aspect);
    EXPECT_EQ(XX_width, c.xx_width);
    EXPECT_EQ(_xscale_gen, c.xscale_gen);
    EXPECT_EQ(_xoffset_gen, c.xoffset_gen);
    EXPECT_EQ(_yscale_gen, c.yscale_gen);
    EXPECT_EQ(_yoffset_gen, c.yoffset_gen);
    EXPECT_FLOAT_EQ(_xscale, c.xscale);
    EXPECT_EQ(_xoffset, c.xoffset);
    EXPECT_EQ(_yscale, c.yscale);
    EXPECT_EQ(_yoffset, c.yoffset);

    EXPECT_EQ(gen_to_screen_x(_X_left_gen), c.rect_left);
    EXPECT_EQ(gen_to_screen_x(_X_right_gen), c.rect_right);
    EXPECT_EQ(gen_to_screen_y(_Y_bottom_gen), c.rect_bottom);
    EXPECT_EQ(gen_to_screen_y(_Y_top_gen), c.rect_top);

    // In EGA the sum is 544.99998: one pixel short of the frame's edge, where
    // single-precision arithmetic would reach it.
    EXPECT_EQ(world_to_screen(two_pi_single, 0.0f), std::make_pair(c.end_x, c.end_y));
    // The window's corners land on the frame.
    EXPECT_EQ(world_to_screen(0.0f, -1.0f), std::make_pair(c.rect_left, c.rect_bottom));
    EXPECT_EQ(world_to_screen(0.0f, 1.0f), std::make_pair(c.rect_left, c.rect_top));
}

TEST_P(MappingTable, SecondScaleReplacesTheWholeState)
{
    const MappingCase &c = GetParam();
    start_graphics(c.adapter);

    scale_plot();
    const MappingState plot_alone = mapping_state();
    scale(0.125f, 0.875f, 0.0625f, 0.5f, -5.0f, 3.0f, 10.0f, 20.0f);
    const MappingState other_alone = mapping_state();
    ASSERT_FALSE(other_alone == plot_alone);

    // Each call leaves exactly what it would have left on its own.
    scale_plot();
    EXPECT_TRUE(mapping_state() == plot_alone);
    scale(0.125f, 0.875f, 0.0625f, 0.5f, -5.0f, 3.0f, 10.0f, 20.0f);
    EXPECT_TRUE(mapping_state() == other_alone);
    EXPECT_EQ(_X_left_gen, 0.125f);
    EXPECT_EQ(_Y_top_gen, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, MappingTable, ::testing::ValuesIn(mapping_cases),
                         [](const auto &info) { return std::string(info.param.adapter.name); });

TEST_F(Grafsupp, ScaleAfterAModeChangeTakesTheNewScreen)
{
    start_graphics(ega);
    scale_plot();
    closegraph();
    start_graphics(herc);
    scale_plot();
    EXPECT_EQ(XX_max, 719);
    EXPECT_EQ(YY_max, 347);
    EXPECT_EQ(XX_width, 463);
    EXPECT_EQ(_xoffset, 128.5f);
}

TEST_F(Grafsupp, OutOfWindowPointsMapLinearlyAndHugeOnesAreHeldAtTheRange)
{
    start_graphics(ega);
    scale_plot();
    // Not clipped: twice the window's width is 450 px further right
    // (994.99996), three times the height is above the screen.
    EXPECT_EQ(world_to_screen(2 * two_pi_single, 3.0f), std::make_pair(994, -86));
    // A sum between -1 and 0 truncates toward zero: -0.5 gives 0.
    EXPECT_EQ(world_to_screen(-95.5f / 71.61972f, 0.0f).first, 0);
    EXPECT_EQ(world_to_screen(1e9f, -1e9f), std::make_pair(32767, 32767));
    EXPECT_EQ(world_to_screen(-1e9f, 1e9f), std::make_pair(-32768, -32768));
    EXPECT_EQ(world_to_screen(std::numeric_limits<float>::quiet_NaN(), 0.0f).first, -32768);
}

TEST_F(Grafsupp, EmptyWorldAxisMapsToTheMiddleOfTheFrame)
{
    start_graphics(ega);
    scale(0.0f, 1.0f, 0.25f, 0.75f, 2.0f, 2.0f, -1.0f, 1.0f);
    EXPECT_EQ(world_to_screen(-7.0f, 1.0f), std::make_pair(320, 87));
    EXPECT_EQ(world_to_screen(2.0f, -1.0f), std::make_pair(320, 262));
    EXPECT_EQ(_xscale_gen, 450.0f);

    scale(0.0f, 1.0f, 0.25f, 0.75f, 0.0f, two_pi_single, 0.5f, 0.5f);
    EXPECT_EQ(world_to_screen(two_pi_single, 123.0f), std::make_pair(544, 175));
}

// ---- Frame and ticks ----------------------------------------------------------------

struct PerimeterCase {
    Adapter adapter;
    int left, right, bottom, top;  // the box
    std::vector<int> major_x, minor_x;
    int major_top_end, major_bottom_end, minor_top_end, minor_bottom_end;
    std::vector<int> major_y, minor_y;
    int major_left_end, major_right_end, minor_left_end, minor_right_end;
};
void PrintTo(const PerimeterCase &c, std::ostream *os) { *os << c.adapter.name; }

// draw_perimeter(4, 2, 2, 2) on the plot's layout rectangle. The Hercules
// figures follow from the mapping by hand: gx * 463 + 128.5, gy * -347 + 347.5.
const PerimeterCase perimeter_cases[] = {
    {ega, 95, 545, 262, 87, {207, 320, 432, 545}, {151, 263, 376, 488}, 94, 255, 91, 258, {262, 175}, {218, 131}, 104,
     536, 99, 540},
    {herc, 128, 591, 260, 87, {244, 360, 475, 591}, {186, 302, 417, 533}, 94, 253, 90, 257, {260, 174}, {217, 130}, 137,
     582, 133, 586},
};

struct Pixels {
    const Adapter &adapter;
    std::vector<bool> lit;
    explicit Pixels(const Adapter &a) : adapter(a), lit(static_cast<std::size_t>(a.width * a.height)) {}
    // An axis-parallel segment, both ends included.
    void segment(int x0, int y0, int x1, int y1)
    {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
                lit[static_cast<std::size_t>(y * adapter.width + x)] = true;
    }
    void box(int left, int right, int bottom, int top)
    {
        segment(left, bottom, right, bottom);
        segment(right, bottom, right, top);
        segment(left, top, right, top);
        segment(left, bottom, left, top);
    }
};

class PerimeterPixels : public Grafsupp, public ::testing::WithParamInterface<PerimeterCase> {};

TEST_P(PerimeterPixels, BoxAndTicksAreExactlyTheLitPixels)
{
    const PerimeterCase &c = GetParam();
    start_graphics(c.adapter);
    scale_plot();
    draw_perimeter(4, 2, 2, 2);

    Pixels want(c.adapter);
    want.box(c.left, c.right, c.bottom, c.top);
    for (int x : c.major_x) {
        want.segment(x, c.top, x, c.major_top_end);
        want.segment(x, c.bottom, x, c.major_bottom_end);
    }
    for (int x : c.minor_x) {
        want.segment(x, c.top, x, c.minor_top_end);
        want.segment(x, c.bottom, x, c.minor_bottom_end);
    }
    for (int y : c.major_y) {
        want.segment(c.left, y, c.major_left_end, y);
        want.segment(c.right, y, c.major_right_end, y);
    }
    for (int y : c.minor_y) {
        want.segment(c.left, y, c.minor_left_end, y);
        want.segment(c.right, y, c.minor_right_end, y);
    }
    const std::vector<bool> got = read_page(c.adapter);
    EXPECT_TRUE(got == want.lit) << page_difference(c.adapter, got, want.lit);
    EXPECT_EQ(getpixel(c.left, c.top), c.adapter.colour);
}

TEST_P(PerimeterPixels, CountsBelowTwoDrawTheBoxAndEdgeTicksOnly)
{
    const PerimeterCase &c = GetParam();
    start_graphics(c.adapter);
    scale_plot();
    draw_perimeter(1, 0, -3, 1);

    // The one major tick per edge pair lies on the right and bottom edges.
    Pixels want(c.adapter);
    want.box(c.left, c.right, c.bottom, c.top);
    const std::vector<bool> got = read_page(c.adapter);
    EXPECT_TRUE(got == want.lit) << page_difference(c.adapter, got, want.lit);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, PerimeterPixels, ::testing::ValuesIn(perimeter_cases),
                         [](const auto &info) { return std::string(info.param.adapter.name); });

TEST_F(Grafsupp, PerimeterDrawsOneLinePerTickAndFourForTheBox)
{
    struct Case {
        std::int16_t x_major, x_minor, y_major, y_minor;
        int lines;
    };
    // box 4 + x_major * x_minor * 2 + y_major * y_minor * 2; counts below 2 are 1.
    const Case cases[] = {
        {4, 2, 2, 2, 28}, {1, 1, 1, 1, 8}, {0, -3, -1, 0, 8}, {3, 4, 2, 5, 48}, {2, 3, 1, 4, 24},
    };
    start_graphics(ega);
    scale_plot();
    for (const Case &c : cases) {
        DrawCounter counter;
        set_screen_observer(&counter);
        draw_perimeter(c.x_major, c.x_minor, c.y_major, c.y_minor);
        set_screen_observer(nullptr);
        EXPECT_EQ(counter.drawn, c.lines) << c.x_major << " " << c.x_minor << " " << c.y_major << " " << c.y_minor;
    }
}

// ---- Titles -------------------------------------------------------------------------

struct LabelCase {
    Adapter adapter;
    int title_x, title_y;  // centre of the text, bottom row
    int ylab_x, ylab_y;    // centre of the 8-px thickness, first character's bottom row
    int xlab_x, xlab_y;    // left column, top row
    int frame_left, frame_bottom, frame_top;
};
void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.adapter.name; }

const LabelCase label_cases[] = {
    {ega, 320, 70, 72, 262, 95, 279, 95, 262, 87},
    {herc, 360, 69, 105, 260, 128, 278, 128, 260, 87},
};

const char title[] = "Traveling wave";
const char x_label[] = "x axis";
const char y_label[] = "Wave amplitude";
constexpr int cell = 8;

class Labels : public Grafsupp, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(Labels, TextsAreAnchoredAtTheFrame)
{
    const LabelCase &c = GetParam();
    start_graphics(c.adapter);
    scale_plot();
    label_plot(title, x_label, y_label);
    const std::vector<bool> labelled = read_page(c.adapter);

    cleardevice();
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(c.title_x, c.title_y, title);
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(c.ylab_x, c.ylab_y, y_label);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(c.xlab_x, c.xlab_y, x_label);
    const std::vector<bool> by_hand = read_page(c.adapter);

    EXPECT_TRUE(labelled == by_hand) << page_difference(c.adapter, labelled, by_hand);
}

TEST_P(Labels, TextsLandAroundTheFrame)
{
    const LabelCase &c = GetParam();
    start_graphics(c.adapter);
    scale_plot();
    label_plot(title, x_label, y_label);

    struct Box {
        const char *what;
        int left, right, top, bottom;
        int lit = 0;
    };
    const int title_length = cell * static_cast<int>(std::strlen(title));
    const int ylab_length = cell * static_cast<int>(std::strlen(y_label));
    Box boxes[] = {
        {"title", c.title_x - title_length / 2, c.title_x + title_length / 2 - 1, c.title_y - cell + 1, c.title_y},
        {"y label", c.ylab_x - cell / 2, c.ylab_x + cell / 2 - 1, c.ylab_y - ylab_length + 1, c.ylab_y},
        {"x label", c.xlab_x, c.xlab_x + cell * static_cast<int>(std::strlen(x_label)) - 1, c.xlab_y,
         c.xlab_y + cell - 1},
    };
    // Title above the frame, y label left of it, x label below it.
    EXPECT_LT(boxes[0].bottom, c.frame_top);
    EXPECT_LT(boxes[1].right, c.frame_left);
    EXPECT_EQ(boxes[1].bottom, c.frame_bottom);
    EXPECT_GT(boxes[2].top, c.frame_bottom);
    EXPECT_EQ(boxes[2].left, c.frame_left);

    int stray = 0;
    for (int y = 0; y < c.adapter.height; ++y)
        for (int x = 0; x < c.adapter.width; ++x) {
            if (!getpixel(x, y)) continue;
            bool inside = false;
            for (Box &b : boxes)
                if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) {
                    ++b.lit;
                    inside = true;
                }
            if (!inside) ++stray;
        }
    EXPECT_EQ(stray, 0);
    for (const Box &b : boxes) EXPECT_GT(b.lit, 20) << b.what;
}

TEST_P(Labels, YLabelReadsUpwardFromTheBottom)
{
    const LabelCase &c = GetParam();
    start_graphics(c.adapter);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(0, 0, y_label);
    const int length = cell * static_cast<int>(std::strlen(y_label));
    std::vector<bool> horizontal;
    for (int along = 0; along < length; ++along)
        for (int across = 0; across < cell; ++across) horizontal.push_back(getpixel(along, across) != 0);

    cleardevice();
    scale_plot();
    label_plot(title, x_label, y_label);
    // A quarter turn counter-clockwise: the text runs up from the anchor,
    // the glyphs' tops face left.
    std::vector<bool> turned;
    for (int along = 0; along < length; ++along)
        for (int across = 0; across < cell; ++across)
            turned.push_back(getpixel(c.ylab_x - cell / 2 + across, c.ylab_y - along) != 0);
    EXPECT_TRUE(turned == horizontal);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, Labels, ::testing::ValuesIn(label_cases),
                         [](const auto &info) { return std::string(info.param.adapter.name); });

TEST_F(Grafsupp, LabelsLeaveTextLeftTopHorizontal)
{
    start_graphics(ega);
    scale_plot();
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    label_plot("t", "x", "y");

    cleardevice();
    outtextxy(300, 200, "Ab");
    const std::vector<bool> after_labels = read_page(ega);
    cleardevice();
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(300, 200, "Ab");
    EXPECT_TRUE(after_labels == read_page(ega));
}

// ---- Sample grid --------------------------------------------------------------------

TEST(LoadArray, EvenGridFromTheIndexWithTheExactEnd)
{
    constexpr int count = 200;
    float values[count + 1];
    values[count] = -99.0f;
    load_array(values, count, 0.0f, two_pi_single);

    EXPECT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], 0.031573795f);
    EXPECT_FLOAT_EQ(values[198], 6.2516112f);
    EXPECT_EQ(values[199], two_pi_single);
    EXPECT_EQ(values[count], -99.0f) << "wrote past the end";

    // Each element is first + i * step, rounded once: repeated addition of
    // the step would drift away from this.
    const float step = static_cast<float>(static_cast<long double>(two_pi_single) / (count - 1));
    float summed = 0.0f;
    int drifted = 0;
    for (int i = 0; i < count - 1; ++i) {
        EXPECT_EQ(values[i], static_cast<float>(static_cast<long double>(i) * step)) << i;
        if (summed != values[i]) ++drifted;
        summed += step;
    }
    EXPECT_GT(drifted, 0) << "this grid cannot tell index from summation";
    // The end is copied, not computed: the formula misses it here.
    EXPECT_NE(static_cast<float>(static_cast<long double>(count - 1) * step), two_pi_single);
}

TEST(LoadArray, ShortCountsWriteOnlyWhatIsAskedFor)
{
    struct Case {
        std::int16_t count;
        std::vector<float> want;  // the whole buffer afterwards
    };
    constexpr float untouched = -99.0f;
    const Case cases[] = {
        {3, {-1.5f, 0.25f, 2.0f, untouched}},
        {2, {-1.5f, 2.0f, untouched, untouched}},
        {1, {2.0f, untouched, untouched, untouched}},
        {0, {untouched, untouched, untouched, untouched}},
        {-4, {untouched, untouched, untouched, untouched}},
    };
    for (const Case &c : cases) {
        std::vector<float> values(4, untouched);
        load_array(values.data(), c.count, -1.5f, 2.0f);
        EXPECT_EQ(values, c.want) << "count " << c.count;
    }
}

// ---- Polyline -----------------------------------------------------------------------

TEST_F(Grafsupp, CurveRunsThroughTheScreenPointsOfItsSamples)
{
    start_graphics(ega);
    scale_plot();
    const float xs[] = {0.0f, two_pi_single, 3.0f};
    const float ys[] = {1.0f, -1.0f, 0.5f};
    DrawCounter counter;
    set_screen_observer(&counter);
    plot_curve(xs, ys, 3);
    set_screen_observer(nullptr);
    EXPECT_EQ(counter.drawn, 2);
    EXPECT_EQ(std::make_pair(getx(), gety()), std::make_pair(309, 131));
    const std::vector<bool> curve = read_page(ega);

    // (0, 1) is the frame's top-left corner; (2 pi, -1) lands one pixel
    // left of the bottom-right one; (3, 0.5) is 309.86, 131.375.
    cleardevice();
    moveto(95, 87);
    lineto(544, 262);
    lineto(309, 131);
    EXPECT_TRUE(curve == read_page(ega)) << page_difference(ega, curve, read_page(ega));
}

TEST_F(Grafsupp, CurveOfOnePointOnlyMovesAndOfNoneDoesNothing)
{
    start_graphics(ega);
    scale_plot();
    const float x = 0.0f, y = 1.0f;
    DrawCounter counter;
    set_screen_observer(&counter);
    moveto(7, 9);
    plot_curve(&x, &y, 0);
    EXPECT_EQ(std::make_pair(getx(), gety()), std::make_pair(7, 9));
    plot_curve(&x, &y, 1);
    EXPECT_EQ(std::make_pair(getx(), gety()), std::make_pair(95, 87));
    set_screen_observer(nullptr);
    EXPECT_EQ(counter.drawn, 0);
    const std::vector<bool> page = read_page(ega);
    EXPECT_EQ(std::count(page.begin(), page.end(), true), 0);
}

// Sums a hair off an integer, closer than a double can tell and some closer
// than extended precision can: truncation follows the exact sum, on both
// sides of the integer and of zero, however far apart the terms are.
TEST_F(Grafsupp, ScreenPointsTruncateTheExactSumNearAnInteger)
{
    start_graphics(ega);
    const float hair = std::ldexp(1.0f, -48);     // far below half a double ulp at 101
    const float finer = std::ldexp(1.0f, -80);    // below half an extended ulp at 101
    const float finest = std::ldexp(1.0f, -140);  // a float short of its full precision
    const float above_one = 1.0f + std::ldexp(1.0f, -23), below_one = 1.0f - std::ldexp(1.0f, -23);
    const struct {
        float x, factor, offset;
        int screen;
    } cases[] = {
        {hair, 1.0f, 101.0f, 101},    // just above: stays 101
        {-hair, 1.0f, 101.0f, 100},   // just below: 100.999... truncates to 100
        {hair, 1.0f, -101.0f, -100},  // -100.999... truncates toward zero
        {-hair, 1.0f, -101.0f, -101},
        {-finer, 1.0f, 101.0f, 100},
        {finer, 1.0f, -101.0f, -100},
        {finer, 1.0f, 101.0f, 101},
        {-finest, 1.0f, 101.0f, 100},
        // The product 1 - 2^-46 is exact; with 256 its sum is 257 - 2^-46.
        {above_one, below_one, 256.0f, 256},
        {-above_one, below_one, -256.0f, -256},
        {above_one, -below_one, 258.0f, 257},  // 257 + 2^-46
    };
    for (const auto &c : cases) {
        _xscale = c.factor;
        _xoffset = c.offset;
        _yscale = 0.0f;
        _yoffset = 10.5f;
        plot_curve(&c.x, &c.x, 1);
        EXPECT_EQ(getx(), c.screen) << c.x << " * " << c.factor << " + " << c.offset;
    }
}

// Every screen point is the extended sum value * scale + offset truncated
// toward zero and held to the 16-bit range, whichever way it is worked out:
// values of every size, for the plot's mappings and for odd ones.
TEST_F(Grafsupp, EveryScreenPointIsTheTruncatedExtendedSum)
{
    start_graphics(herc);
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    const struct {
        float scale, offset;
    } mappings[] = {{71.6197f, 95.0f}, {-87.5f, 174.5f}, {80.2141f, 107.0f}, {-87.0f, 173.0f},
                    {1e-3f, 3.25f},    {1e4f, -0.5f},    {0.1f, 0.1f},       {3.0f, 0.0f}};
    for (const auto &m : mappings) {
        _xscale = m.scale;
        _xoffset = m.offset;
        _yscale = 0.0f;
        _yoffset = 0.0f;
        for (int i = 0; i < 20000; ++i) {
            // Any sign, and sizes from 2^-40 to 2^10; every tenth value one
            // that lands near an integer.
            float value = std::ldexp(static_cast<float>(next() % 1000000) / 1e6f + 0.5f, static_cast<int>(next() % 51) - 40);
            if (next() % 2) value = -value;
            if (i % 10 == 0) value = (static_cast<float>(static_cast<int>(next() % 1000) - 500) - m.offset) / m.scale;
            const long double sum = static_cast<long double>(value) * m.scale + m.offset;
            const long double truncated = std::trunc(sum);
            const int want = truncated < -32768.0L ? -32768 : truncated > 32767.0L ? 32767 : static_cast<int>(truncated);
            plot_curve(&value, &value, 1);
            ASSERT_EQ(getx(), want) << value << " * " << m.scale << " + " << m.offset;
        }
    }
}

}  // namespace
