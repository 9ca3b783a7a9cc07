// The terminal module's output, read back through a small terminal model:
// placement, the 1-bit reduction to the dot grid, row-by-row updates, the
// ASCII cells, the caption, and each picture type the host can choose.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display_format.h"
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
    void open(int width, int height, int xasp, int yasp, int picture = WM_PICTURE_SYMBOLS, bool ascii_only = false)
    {
        wm_sink_options options{};
        options.out_fd = pipe_fds[1];
        options.picture = picture;
        options.ascii_only = ascii_only ? 1 : 0;
        const host::DisplayFormat format = ega_display_format(width, height, xasp, yasp);
        options.shown_height = format.shown_height;
        std::copy(format.palette.begin(), format.palette.end(), options.palette);
        sink = api->open(width, height, xasp, yasp, &options);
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

TEST_F(TerminalSink, WithoutUtf8TheCellsAreAsciiAndShowTheSameShapes)
{
    open(640, 350, 7750, 10000, WM_PICTURE_SYMBOLS, true);
    const std::string out = show(test_page(640, 350));
    for (const char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
    TerminalScreen screen;
    screen.feed(out);
    int top, left, rows, cols;
    screen.extent(&top, &left, &rows, &cols);
    // The F's upright is one pixel wide: a column of '|' in each cell row it
    // crosses; its top bar a row of cells drawn at their top.
    int uprights = 0;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + cols; ++c)
            if (screen.cells.count({r, c}) && screen.cells.at({r, c}) == U'|') ++uprights;
    EXPECT_GE(uprights, rows - 5);
}

TEST_F(TerminalSink, TheCaptionTakesTheLastRowCutToTheWidthWithControlBytesShownSafely)
{
    open(640, 350, 7750, 10000);
    // A name with an overlong form (E0 80 80, no character) and an é.
    api->set_caption(sink, ("w\xe0\x80\x80\xc3\xa9.mov\x1b]0;evil\x07, frame 3, q quits" + std::string(200, 'x')).c_str());
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    TerminalScreen screen;
    screen.feed(out);
    std::u32string row;
    for (int c = 1; c <= 80; ++c)
        if (screen.cells.count({24, c})) row += screen.cells.at({24, c});
    EXPECT_EQ(row.substr(0, 17), U"w???\u00e9.mov?]0;evil");
    EXPECT_LT(row.size(), 80u) << "never into the last column, which would wrap";
    EXPECT_EQ(screen.max_row, 24);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_NE(show(test_page(640, 350)).find("\x1b[?2026h"), std::string::npos);
}

// A sixel image decoded: the colour register drawn at each pixel, -1 where
// nothing was drawn. Only what the module writes: raster attributes, colour
// definitions and selections, repeats, carriage returns and new bands.
struct SixelImage {
    int width = 0, height = 0;
    std::vector<int> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

SixelImage decode_sixel(const std::string &out)
{
    SixelImage image;
    std::size_t i = out.find("\x1bP");
    if (i == std::string::npos) return image;
    i = out.find('q', i) + 1;
    auto number = [&] {
        int v = 0;
        while (i < out.size() && std::isdigit(static_cast<unsigned char>(out[i]))) v = v * 10 + (out[i++] - '0');
        return v;
    };
    if (out[i] == '"') {
        ++i;
        number(), ++i, number(), ++i;
        image.width = number();
        ++i;
        image.height = number();
        image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
    }
    int colour = 0, x = 0, band = 0;
    while (i < out.size() && out[i] != '\x1b') {
        const char c = out[i];
        int repeat = 1;
        if (c == '#') {
            ++i;
            colour = number();
            if (out[i] == ';') i = out.find_first_of("#$-!?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i);
            continue;
        }
        if (c == '$') { x = 0; ++i; continue; }
        if (c == '-') { x = 0; ++band; ++i; continue; }
        if (c == '!') { ++i; repeat = number(); }
        const int bits = out[i++] - 63;
        for (int r = 0; r < repeat; ++r, ++x)
            for (int k = 0; k < 6; ++k)
                if (bits >> k & 1 && x < image.width && band * 6 + k < image.height)
                    image.pixels[static_cast<std::size_t>((band * 6 + k) * image.width + x)] = colour;
    }
    return image;
}

// Every pixel of the sixel image is drawn, lit exactly where a page pixel
// under it is lit: one-pixel lines stay whole when the page is scaled up.
TEST_F(TerminalSink, ATwoColourSixelDrawsEveryPixelAndKeepsOnePixelLines)
{
    open(640, 350, 7750, 10000, WM_PICTURE_SIXEL);
    Page page = test_page(640, 350);
    for (std::uint8_t &pixel : page.pixels) pixel = pixel ? 15 : 0;  // the movie's two colours
    const SixelImage image = decode_sixel(show(page));
    ASSERT_GT(image.width, 640) << "80 cells of 10 pixels";
    ASSERT_GT(image.height, 350);
    auto lit_page = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < 640 && py < 350 && page.pixels[static_cast<std::size_t>(py * 640 + px)] != 0;
    };
    // Drawn everywhere, and lit only next to a lit page pixel.
    int undrawn = 0, stray = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            undrawn += image.at(x, y) < 0;
            if (image.at(x, y) != 1) continue;
            const int px = x * 640 / image.width, py = y * 350 / image.height;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || lit_page(px + dx, py + dy);
            stray += !near;
        }
    // Every lit page pixel shows: the output pixel it starts in is lit.
    int lost = 0;
    for (int py = 0; py < 350; ++py)
        for (int px = 0; px < 640; ++px) {
            if (!lit_page(px, py)) continue;
            lost += image.at(px * image.width / 640, py * image.height / 350) != 1;
        }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(undrawn, 0);
}

struct Picture {
    const char *name;
    int picture;
    const char *marker;  // what the image starts with
    std::size_t most;    // bytes an update may take, at most
};
void PrintTo(const Picture &c, std::ostream *os) { *os << c.name; }

class TerminalSinkPictures : public TerminalSink, public ::testing::WithParamInterface<Picture> {};

// The host chooses the picture type; the module draws it whatever TERM says
// (chafa alone draws nothing for a type it does not find in TERM), and
// keeps a two-colour page small.
TEST_P(TerminalSinkPictures, DrawsTheChosenTypeWhateverTheEnvironmentSays)
{
    const Picture p = GetParam();
    setenv("TERM", "xterm-256color", 1);
    open(640, 350, 7750, 10000, p.picture);
    const std::string out = show(test_page(640, 350));
    EXPECT_NE(out.find(p.marker), std::string::npos);
    EXPECT_GT(out.size(), 500u);
    EXPECT_LE(out.size(), p.most);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalSinkPictures,
    ::testing::Values(Picture{"Symbols", WM_PICTURE_SYMBOLS, "\xe2\xa0", 20000},  // braille, U+28xx
                      Picture{"Sixel", WM_PICTURE_SIXEL, "\x1bP", 12000},         // DCS ... q
                      Picture{"Kitty", WM_PICTURE_KITTY, "\x1b_Ga=T,f=100", 12000},  // a PNG
                      Picture{"Iterm", WM_PICTURE_ITERM, "\x1b]1337;File=", 12000}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
