// The terminal module's output, read back through a small terminal model:
// placement, the 1-bit reduction to the dot grid, row-by-row updates, and
// the pixel modes that chafa's terminal detection picks.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sink_loader.h"
#include "terminal_screen.h"

namespace {

struct Page {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    Page(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
    void set(int x, int y, std::uint8_t colour = 15) { pixels[static_cast<std::size_t>(y * width + x)] = colour; }
    wm_image image() const { return {width, height, pixels.data()}; }
};

// An asymmetric picture of one-pixel lines: an F near the left, a diagonal,
// and one lone pixel near the top-right corner, so that a shift, a wrap or a
// flip cannot pass, and a filter that thins one-pixel lines cannot either.
Page test_page(int width, int height)
{
    Page page(width, height);
    for (int y = 20; y < height - 20; ++y) page.set(40, y);
    for (int x = 40; x < 200; ++x) page.set(x, 20);
    for (int x = 40; x < 150; ++x) page.set(x, height / 2);
    for (int x = 0; x < width; ++x) page.set(x, x * (height - 1) / (width - 1), 9);
    page.set(width - 3, 2);
    return page;
}

// Dot (dx, dy) of a grid of dots_wide x dots_high is lit where any lit
// pixel falls into it.
std::vector<std::vector<bool>> reference_dots(const Page &page, int dots_wide, int dots_high)
{
    std::vector<std::vector<bool>> grid(static_cast<std::size_t>(dots_high), std::vector<bool>(static_cast<std::size_t>(dots_wide)));
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.pixels[static_cast<std::size_t>(y * page.width + x)])
                grid[static_cast<std::size_t>(y * dots_high / page.height)][static_cast<std::size_t>(x * dots_wide / page.width)] = true;
    return grid;
}

class TerminalSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = load_sink("wm_display_terminal");
        ASSERT_NE(api, nullptr) << "wm_display_terminal.so in " MODULE_DIR;
        ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
        saved_term = std::getenv("TERM") ? std::getenv("TERM") : "";
        unsetenv("TERM_PROGRAM");
        setenv("TERM", "xterm-256color", 1);
    }
    void TearDown() override
    {
        if (sink) api->close(sink);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        setenv("TERM", saved_term.c_str(), 1);
        unsetenv("TERM_PROGRAM");
    }
    // The pipe is not a terminal: the module assumes 80 x 24 cells of
    // 10 x 20 pixels.
    void open(int width, int height, int xasp, int yasp)
    {
        sink = api->open(width, height, xasp, yasp, pipe_fds[1]);
        ASSERT_NE(sink, nullptr);
    }
    std::string show(const Page &page)
    {
        const wm_image image = page.image();
        api->show(sink, &image);
        std::string out;
        char buf[65536];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

    const wm_sink_api *api = nullptr;
    wm_sink *sink = nullptr;
    int pipe_fds[2] = {-1, -1};
    std::string saved_term;
};

struct Mode {
    const char *name;
    int width, height, xasp, yasp;
};
void PrintTo(const Mode &c, std::ostream *os) { *os << c.name; }

class TerminalSinkModes : public TerminalSink, public ::testing::WithParamInterface<Mode> {};

TEST_P(TerminalSinkModes, SymbolsShowEveryLitPixelAtTheShownAspectAboveASpareRow)
{
    const Mode mode = GetParam();
    open(mode.width, mode.height, mode.xasp, mode.yasp);
    const Page page = test_page(mode.width, mode.height);
    const std::string out = show(page);
    ASSERT_EQ(out.rfind("\x1b[?2026h", 0), 0u) << "one synchronized update";
    EXPECT_NE(out.find("\x1b[?2026l"), std::string::npos);

    TerminalScreen screen;
    screen.feed(out);
    EXPECT_EQ(screen.line_feeds, 0) << "rows are placed by cursor positioning, never by a line feed";
    EXPECT_EQ(screen.clears, 0);
    int top, left, rows, cols;
    screen.extent(&top, &left, &rows, &cols);
    EXPECT_EQ(rows, 23) << "all rows but the spare one";
    EXPECT_LT(top + rows - 1, 24);
    // Cells are twice as high as wide; the page shows width * xasp / yasp
    // wide for height high.
    const double shown_ratio = static_cast<double>(mode.width) * mode.xasp / mode.yasp / mode.height;
    EXPECT_NEAR(cols, rows * 2 * shown_ratio, 1.0);
    EXPECT_NEAR(left - 1, 80 - (left - 1) - cols, 1) << "centred";

    const auto shown = screen.dots(top, left, rows, cols);
    const auto expected = reference_dots(page, cols * 2, rows * 4);
    int wrong = 0;
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size(); ++x)
            if (shown[y][x] != expected[y][x]) {
                ++wrong;
                ADD_FAILURE() << "dot (" << x << ", " << y << ") shown " << shown[y][x];
            }
    EXPECT_EQ(wrong, 0) << "dots that differ from the OR of the pixels under them";
}

INSTANTIATE_TEST_SUITE_P(Adapters, TerminalSinkModes,
                         ::testing::Values(Mode{"Ega", 640, 350, 7750, 10000}, Mode{"Hercules", 720, 348, 7500, 10000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TerminalSink, AnUpdateResendsOnlyTheRowsThatChanged)
{
    open(640, 350, 7750, 10000);
    Page page = test_page(640, 350);
    TerminalScreen first;
    first.feed(show(page));
    int top, left, rows, cols;
    first.extent(&top, &left, &rows, &cols);

    page.set(320, 200);  // dot row 200 * 92 / 350 = 52, cell row 13
    TerminalScreen second;
    const std::string out = show(page);
    second.feed(out);
    ASSERT_EQ(second.rows_positioned.size(), 1u);
    EXPECT_EQ(second.rows_positioned[0], top + 13);
    EXPECT_EQ(second.clears, 0) << "never cleared between updates";
    EXPECT_EQ(out.find("\x1b[?2026h"), 0u);

    EXPECT_EQ(show(page), "") << "nothing changed, nothing sent";

    api->redraw(sink);  // the screen was lost: clear once, then send all
    TerminalScreen third;
    third.feed(show(page));
    EXPECT_EQ(third.clears, 1);
    EXPECT_EQ(third.rows_positioned.size(), static_cast<std::size_t>(rows));
}

struct Detected {
    const char *name;
    const char *term;
    const char *term_program;
    const char *marker;  // what the image starts with
};
void PrintTo(const Detected &c, std::ostream *os) { *os << c.name; }

class TerminalSinkDetection : public TerminalSink, public ::testing::WithParamInterface<Detected> {};

// chafa 1.12 prints nothing at all for a pixel mode the detected terminal
// lacks: each terminal must get a mode it has, and a non-empty image.
TEST_P(TerminalSinkDetection, PicksAModeTheTerminalHas)
{
    const Detected d = GetParam();
    setenv("TERM", d.term, 1);
    if (*d.term_program) setenv("TERM_PROGRAM", d.term_program, 1);
    open(640, 350, 7750, 10000);
    const std::string out = show(test_page(640, 350));
    EXPECT_NE(out.find(d.marker), std::string::npos) << d.term;
    EXPECT_GT(out.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalSinkDetection,
    ::testing::Values(Detected{"Xterm", "xterm-256color", "", "\xe2\xa0"},  // braille, U+28xx
                      Detected{"Tmux", "tmux-256color", "", "\xe2\xa0"},
                      Detected{"Foot", "foot", "", "\x1bP"},                   // sixel: DCS ... q
                      Detected{"Kitty", "xterm-kitty", "", "\x1b_Ga=T"},        // kitty: transmit and show
                      Detected{"Iterm", "xterm-256color", "iTerm.app", "\x1b]1337;File="}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
