#include "graphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "font.h"
#include "hardware.h"

// The driver images. A program links them in and registers them, so that no
// driver file is read at run time; the library recognises them by address.
const unsigned char EGAVGA_driver[] = "wavemovie EGA/VGA driver: 640x350, 16 colours, 2 pages";
const unsigned char Herc_driver[] = "wavemovie Hercules driver: 720x348, monochrome, 2 pages";

namespace {

struct ModeInfo {
    int driver;
    int mode;
    int width;
    int height;
    int max_color;
    int xasp;
    int yasp;
};

// The aspect ratio is the machine's: the shape of a pixel on its screen.
constexpr ModeInfo ega_high{EGA, EGAHI, machine::ega_width, machine::ega_height, 15,
                            machine::ega_format.xasp, machine::ega_format.yasp};
constexpr ModeInfo herc_mono{HERCMONO, HERCMONOHI, machine::herc_width, machine::herc_height, 1,
                             machine::herc_format.xasp, machine::herc_format.yasp};

// Where each Hercules scan line starts in its page.
constexpr auto herc_lines = [] {
    std::array<std::size_t, machine::herc_height> starts{};
    for (int y = 0; y < machine::herc_height; ++y) starts[static_cast<std::size_t>(y)] = machine::herc_line_offset(y);
    return starts;
}();

// Where drawing lands: the active page of the current mode, in one colour.
// Kept in the context and rebuilt only when the page or the colour changes,
// so the pixel loops only touch memory.
struct Surface {
    // The planes that CPU writes reach: on the EGA those the Sequencer's Map
    // Mask enables, in order; Hercules memory is one plane.
    std::uint8_t *planes[machine::ega_planes];
    // 0xFF where the colour has the plane's bit, else 0x00. Write mode 0:
    // an enabled plane k takes bit k of the colour.
    std::uint8_t fill[machine::ega_planes];
    int plane_count;
    std::uint8_t map_mask;  // the Map Mask the plane list was made for
    int page;
    bool hercules;
    bool all_planes;  // every plane of the adapter is written
    bool solid;       // every written plane takes a 1: pixels are only ORed in
    bool alike;       // every plane of the adapter takes the same bits
    int width;
    int height;

    std::size_t byte_at(int x, int y) const
    {
        return (hercules ? herc_lines[static_cast<std::size_t>(y)] : static_cast<std::size_t>(y * machine::ega_bytes_per_line)) +
               static_cast<std::size_t>(x >> 3);
    }
    // Taken as unsigned, a coordinate left of or above the screen is larger
    // than any on it: one comparison an axis.
    bool on_screen(int x, int y) const
    {
        return static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height);
    }

    // Lines y0..y1 (in either order) may now hold bits: they go in the
    // page's record of drawn lines before anything is written there. True
    // when the drawing goes to the first plane alone (the others follow it:
    // see VideoMemory), as first_plane() draws.
    bool mark(int y0, int y1) const
    {
        machine::Machine &m = machine::machine();
        if (hercules) {
            m.herc.memory.mark_drawn(page, y0, y1, 0x01);
            return false;
        }
        if (alike) return m.ega.memory.mark_drawn_alike(page, y0, y1);
        m.ega.memory.mark_drawn(page, y0, y1, map_mask);
        return false;
    }
    // The same surface, writing the first plane alone.
    Surface first_plane() const
    {
        Surface s = *this;
        s.plane_count = 1;
        s.all_planes = false;
        s.alike = false;
        return s;
    }

    // Sets pixel (x, y), which must be on the screen.
    void put(int x, int y) const
    {
        const std::size_t at = byte_at(x, y);
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        for (int k = 0; k < plane_count; ++k)
            planes[k][at] = static_cast<std::uint8_t>((planes[k][at] & ~bit) | (fill[k] & bit));
    }
    // Off-screen pixels are dropped: a page is never written outside its own
    // bytes. Every drawing routine clips like this before it writes.
    void plot(int x, int y) const
    {
        if (on_screen(x, y)) put(x, y);
    }
    // Eight pixels x..x+7 of line y, set where `bits` has a 1 (most
    // significant bit leftmost), left as they are elsewhere.
    void put_row(int x, int y, std::uint8_t bits) const
    {
        if (!bits || y < 0 || y >= height) return;
        if (x < 0 || x > width - 8) {
            for (int i = 0; i < 8; ++i)
                if (bits & (0x80u >> i)) plot(x + i, y);
            return;
        }
        merge_row(byte_at(x, y), x & 7, bits);
    }
    // A character cell of eight rows of eight pixels at x, wholly on the
    // screen: row r on the line that starts at line_starts[r]. The rows of
    // a horizontal text are the same lines for every character in it.
    void put_cell(const std::size_t (&line_starts)[font_cell], int x, const std::uint8_t *rows) const
    {
        const auto column = static_cast<std::size_t>(x >> 3);
        for (int r = 0; r < font_cell; ++r)
            if (rows[r]) merge_row(line_starts[r] + column, x & 7, rows[r]);
    }

private:
    // The row's bits go into the byte at `at` and, shifted by the pixel's
    // place in that byte, the next.
    void merge_row(std::size_t at, int shift, std::uint8_t bits) const
    {
        const auto left = static_cast<std::uint8_t>(bits >> shift);
        const auto right = static_cast<std::uint8_t>(shift ? bits << (8 - shift) : 0);
        if (solid) {
            for (int k = 0; k < plane_count; ++k) {
                planes[k][at] = static_cast<std::uint8_t>(planes[k][at] | left);
                if (right) planes[k][at + 1] = static_cast<std::uint8_t>(planes[k][at + 1] | right);
            }
            return;
        }
        for (int k = 0; k < plane_count; ++k) {
            planes[k][at] = static_cast<std::uint8_t>((planes[k][at] & ~left) | (fill[k] & left));
            if (right)
                planes[k][at + 1] = static_cast<std::uint8_t>((planes[k][at + 1] & ~right) | (fill[k] & right));
        }
    }
};

// All hidden state of the library, alive from initgraph to closegraph.
struct GraphContext {
    ModeInfo mode;
    int active_page = 0;
    int visual_page = 0;
    int cur_x = 0;
    int cur_y = 0;
    int color = 0;
    int bkcolor = 0;
    int text_horiz = LEFT_TEXT;
    int text_vert = TOP_TEXT;
    int text_direction = HORIZ_DIR;
    int text_size = 1;
    // The active page in the drawing colour, kept up to date by
    // setactivepage and setcolor; and the same writing its first plane alone.
    Surface surface{};
    Surface first_plane{};
};

std::optional<GraphContext> ctx;
int last_result = grOk;
bool ega_registered = false;
bool herc_registered = false;
ScreenObserver *observer = nullptr;

bool need_graphics()
{
    if (ctx) return true;
    last_result = grNoInitGraph;
    return false;
}

void notify_drawn()
{
    if (observer) observer->page_drawn(ctx->active_page);
}

bool is_ega() { return ctx->mode.driver == EGA; }

// Both modes have pages 0 and 1; anything else is an error and changes nothing.
bool valid_page(int page)
{
    if (page == 0 || page == 1) return true;
    last_result = grError;
    return false;
}

// The planes that the Sequencer's Map Mask lets CPU writes reach.
std::uint8_t map_mask() { return machine::machine().ega.seq.reg[machine::seq_map_mask] & 0x0F; }

Surface make_surface(int page, int color)
{
    machine::Machine &m = machine::machine();
    Surface s{};
    s.width = ctx->mode.width;
    s.height = ctx->mode.height;
    s.hercules = ctx->mode.driver == HERCMONO;
    s.solid = true;
    s.page = page;
    if (s.hercules) {
        s.plane_count = 1;
        s.planes[0] = m.herc.memory.page_plane_to_draw(page, 0);
        s.fill[0] = (color & 1) ? 0xFF : 0x00;
        s.solid = s.fill[0] == 0xFF;
        s.all_planes = true;
        return s;
    }
    s.map_mask = map_mask();
    s.all_planes = s.map_mask == 0x0F;
    for (int k = 0; k < machine::ega_planes; ++k) {
        if (!(s.map_mask >> k & 1)) continue;
        s.planes[s.plane_count] = m.ega.memory.page_plane_to_draw(page, k);
        s.fill[s.plane_count] = (color >> k & 1) ? 0xFF : 0x00;
        s.solid = s.solid && s.fill[s.plane_count] == 0xFF;
        ++s.plane_count;
    }
    s.alike = s.all_planes && (color & 0x0F) % 0x0F == 0;  // black or white
    return s;
}

void refresh_surface()
{
    ctx->surface = make_surface(ctx->active_page, ctx->color);
    ctx->first_plane = ctx->surface.first_plane();
}

// The drawing surface, rebuilt first when a program has reprogrammed the
// Map Mask since it was made.
inline const Surface &surface()
{
    if (!ctx->surface.hercules && ctx->surface.map_mask != map_mask()) refresh_surface();
    return ctx->surface;
}

// Marks lines y0..y1 of the drawing surface; the surface to draw them on.
inline const Surface &marked_surface(int y0, int y1)
{
    const Surface &s = surface();
    return s.mark(y0, y1) ? ctx->first_plane : s;
}

// Fills the page's planes that CPU writes reach with the colour's bits.
void fill_page(int page, int color)
{
    machine::Machine &m = machine::machine();
    if (is_ega()) m.ega.memory.fill_page(page, map_mask(), static_cast<unsigned>(color));
    else m.herc.memory.fill_page(page, 0x01, static_cast<unsigned>(color));
}

// Programs the adapter to scan out the page.
void show_page(int page)
{
    if (is_ega()) {
        const auto start = static_cast<std::uint16_t>(machine::ega_page_stride * static_cast<std::size_t>(page));
        machine::outportb(machine::crtc_index_port, machine::crtc_start_high);
        machine::outportb(machine::crtc_data_port, static_cast<std::uint8_t>(start >> 8));
        machine::outportb(machine::crtc_index_port, machine::crtc_start_low);
        machine::outportb(machine::crtc_data_port, static_cast<std::uint8_t>(start & 0xFF));
    } else {
        const std::uint8_t mode = machine::herc_mode_graphics | machine::herc_mode_video_on |
                                  (page ? machine::herc_mode_page1 : std::uint8_t{0});
        machine::outportb(machine::herc_mode_port, mode);
    }
}

// A run of pixels x0..x1 of line y, whole bytes at a time.
void draw_span(const Surface &s, int x0, int x1, int y)
{
    if (x0 > x1) std::swap(x0, x1);
    if (y < 0 || y >= s.height || x1 < 0 || x0 >= s.width) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, s.width - 1);
    const std::size_t first = s.byte_at(x0, y), last = s.byte_at(x1, y);
    const auto head = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - (x1 & 7)));
    for (int k = 0; k < s.plane_count; ++k) {
        std::uint8_t *line = s.planes[k];
        auto merge = [&](std::size_t at, std::uint8_t mask) {
            line[at] = static_cast<std::uint8_t>((line[at] & ~mask) | (s.fill[k] & mask));
        };
        if (first == last) {
            merge(first, static_cast<std::uint8_t>(head & tail));
            continue;
        }
        merge(first, head);
        if (last > first + 1) std::memset(line + first + 1, s.fill[k], last - first - 1);
        merge(last, tail);
    }
}

// A run of pixels y0..y1 of column x.
void draw_column(const Surface &s, int x, int y0, int y1)
{
    if (y0 > y1) std::swap(y0, y1);
    if (x < 0 || x >= s.width || y1 < 0 || y0 >= s.height) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, s.height - 1);
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
    const auto keep = static_cast<std::uint8_t>(~bit);
    for (int k = 0; k < s.plane_count; ++k) {
        std::uint8_t *plane = s.planes[k];
        const auto set = static_cast<std::uint8_t>(s.fill[k] & bit);
        if (s.hercules) {
            for (int y = y0; y <= y1; ++y) {
                std::uint8_t &byte = plane[s.byte_at(x, y)];
                byte = static_cast<std::uint8_t>((byte & keep) | set);
            }
            continue;
        }
        // EGA lines are evenly spaced: one line down is one stride on.
        std::uint8_t *byte = plane + s.byte_at(x, y0);
        for (int y = y0; y <= y1; ++y, byte += machine::ega_bytes_per_line)
            *byte = static_cast<std::uint8_t>((*byte & keep) | set);
    }
}

// One pixel on along a line, to the right (sx > 0) or to the left: the
// pixel's bit moves along its byte, and into the next byte at its end.
template <class Column>
inline void step_pixel(int sx, unsigned &bit, Column &column)
{
    if (sx > 0) {
        bit >>= 1;
        if (bit == 0) {
            bit = 0x80;
            ++column;
        }
    } else {
        bit <<= 1;
        if (bit > 0x80) {
            bit = 0x01;
            --column;
        }
    }
}

// Bresenham: both end points set, one pixel a step along the major axis; a
// minor step when twice the error has crossed the other difference.
// This one clips each pixel: for a line with an end off the screen.
void trace_clipped(const Surface &s, int x0, int y0, int x1, int y1)
{
    const long dx = std::labs(static_cast<long>(x1) - x0);
    const long dy = -std::labs(static_cast<long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        s.plot(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The same pixels for a line wholly on the screen, for one adapter: the
// plane count and the line layout are fixed at compile time so that the
// pixel loop is a handful of instructions. Along a mostly horizontal line
// the pixels that share a byte are written together.
// Solid: every written plane takes a 1, so pixels are only ORed in (the
// default drawing colour, and the common case by far). Planes 0: as many as
// the Map Mask enables, counted at run time.
template <int Planes, bool Hercules, bool Solid>
void trace_inside(const Surface &s, int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Local copies: stores through a byte pointer could alias the surface,
    // which would make every pixel reload them.
    const int count = Planes ? Planes : s.plane_count;
    std::uint8_t *planes[machine::ega_planes];
    std::uint8_t fill[machine::ega_planes];
    for (int k = 0; k < count; ++k) {
        planes[k] = s.planes[k];
        fill[k] = s.fill[k];
    }
    auto write = [&](std::size_t at, unsigned bits) {
        for (int k = 0; k < count; ++k) {
            if constexpr (Solid) planes[k][at] = static_cast<std::uint8_t>(planes[k][at] | bits);
            else planes[k][at] = static_cast<std::uint8_t>((planes[k][at] & ~bits) | (fill[k] & bits));
        }
    };
    // The pixel's byte within its line and its bit in that byte follow x;
    // the line's start follows y.
    auto line_start = [](int y) { return Hercules ? herc_lines[static_cast<std::size_t>(y)] : static_cast<std::size_t>(y) * machine::ega_bytes_per_line; };
    std::size_t column = static_cast<std::size_t>(x0 >> 3);
    unsigned bit = 0x80u >> (x0 & 7);
    auto step_x = [&] { step_pixel(sx, bit, column); };
    std::size_t line = line_start(y0);
    if (dx >= -dy) {
        // x steps every pixel; the bits gather until the line leaves the byte.
        unsigned bits = bit;
        for (int n = dx; n > 0; --n) {
            const int e2 = 2 * err;
            err += dy;
            const std::size_t before = column;
            step_x();
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
                write(line + before, bits);
                line = line_start(y0);
                bits = 0;
            } else if (column != before) {
                write(line + before, bits);
                bits = 0;
            }
            bits |= bit;
        }
        write(line + column, bits);
        return;
    }
    // y steps every pixel: each pixel is a byte of its own. The curve's
    // lines are a few pixels each, and whether x steps changes from pixel
    // to pixel in no pattern a processor can learn: the step is a select,
    // not a branch, and the byte and bit come from x itself.
    for (int n = -dy, x = x0;; --n) {
        write(line + static_cast<std::size_t>(x >> 3), 0x80u >> (x & 7));
        if (n == 0) break;
        const int e2 = 2 * err;
        err += dx;
        y0 += sy;
        const bool minor = e2 >= dy;
        err += minor ? dy : 0;
        x += minor ? sx : 0;
        line = line_start(y0);
    }
}

// The same pixels in one plane that takes a 1 wherever the line passes (the
// Hercules, or the EGA's first plane while the others follow it, in the
// drawing colour): the common case by far, and the curve's: lines of a few
// pixels each, so that what a pixel costs is most of what the frame costs.
// The error is kept doubled, and the byte and bit of the minor axis move
// only when it steps.
template <bool Hercules>
void trace_solid(const Surface &s, int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    if (dy > dx) {
        // y steps every pixel: each pixel is a byte of its own, one line on.
        // On the Hercules the next line's start is the next entry of the
        // table of line starts; on the EGA it is one line's bytes on.
        std::uint8_t *column = s.planes[0] + (x0 >> 3);
        unsigned bit = 0x80u >> (x0 & 7);
        const std::size_t *start = Hercules ? &herc_lines[static_cast<std::size_t>(y0)] : nullptr;
        std::size_t line = Hercules ? *start : static_cast<std::size_t>(y0) * machine::ega_bytes_per_line;
        // One EGA line down or up, in the unsigned arithmetic of offsets.
        const std::size_t line_step = static_cast<std::size_t>(sy * machine::ega_bytes_per_line);
        int error = 2 * (dx - dy);  // twice the error before the first step
        for (int n = dy;; --n) {
            column[line] = static_cast<std::uint8_t>(column[line] | bit);
            if (n == 0) break;
            if constexpr (Hercules) {
                start += sy;
                line = *start;
            } else {
                line += line_step;
            }
            if (error >= -dy) {
                error -= 2 * dy;
                step_pixel(sx, bit, column);
            }
            error += 2 * dx;
        }
        return;
    }
    trace_inside<1, Hercules, true>(s, x0, y0, x1, y1);
}

// A glyph turned a quarter turn counter-clockwise, as rows: glyph column gx
// becomes row gx counted upward from the cell's bottom, glyph row gy its
// pixel gy from the left. Made the first time a character is wanted.
const std::uint8_t *turned_glyph(unsigned char c)
{
    static std::uint8_t turned[256][font_cell];
    static bool made[256];
    if (!made[c]) {
        const std::uint8_t *glyph = font_glyph(c);
        for (int gx = 0; gx < font_cell; ++gx) {
            std::uint8_t bits = 0;
            for (int gy = 0; gy < font_cell; ++gy)
                if (glyph[gy] & (0x80u >> gx)) bits = static_cast<std::uint8_t>(bits | (0x80u >> gy));
            turned[c][gx] = bits;
        }
        made[c] = true;
    }
    return turned[c];
}

// A line on a surface whose lines y0..y1 are marked.
void draw_marked_line(const Surface &s, int x0, int y0, int x1, int y1)
{
    if (y0 == y1) return draw_span(s, x0, x1, y0);
    if (x0 == x1) return draw_column(s, x0, y0, y1);
    // A line whose ends are on the screen stays on it and needs no clipping.
    if (!s.on_screen(x0, y0) || !s.on_screen(x1, y1)) return trace_clipped(s, x0, y0, x1, y1);
    if (s.hercules) {
        if (s.solid) return trace_solid<true>(s, x0, y0, x1, y1);
        return trace_inside<1, true, false>(s, x0, y0, x1, y1);
    }
    if (s.plane_count == 1) {
        if (s.solid) return trace_solid<false>(s, x0, y0, x1, y1);
        return trace_inside<1, false, false>(s, x0, y0, x1, y1);
    }
    if (!s.all_planes) return trace_inside<0, false, false>(s, x0, y0, x1, y1);
    if (s.solid) return trace_inside<machine::ega_planes, false, true>(s, x0, y0, x1, y1);
    trace_inside<machine::ega_planes, false, false>(s, x0, y0, x1, y1);
}

void draw_line(int x0, int y0, int x1, int y1) { draw_marked_line(marked_surface(y0, y1), x0, y0, x1, y1); }

}  // namespace

int registerbgidriver(const void *driver)
{
    if (driver == EGAVGA_driver) {
        ega_registered = true;
        return EGA;
    }
    if (driver == Herc_driver) {
        herc_registered = true;
        return HERCMONO;
    }
    last_result = grInvalidDriver;
    return grInvalidDriver;
}

void initgraph(int *graphdriver, int *graphmode, const char * /*pathtodriver: both drivers are in memory*/)
{
    auto refuse = [&](int code) {
        last_result = code;
        *graphdriver = code;
    };
    if (ctx) return refuse(grError);
    int driver = *graphdriver;
    if (driver == DETECT) {
        driver = ega_registered ? EGA : HERCMONO;
        *graphmode = driver == EGA ? EGAHI : HERCMONOHI;
    }
    const ModeInfo *mode = nullptr;
    if (driver == EGA && ega_registered) mode = &ega_high;
    else if (driver == HERCMONO && herc_registered) mode = &herc_mono;
    if (!mode) return refuse(grInvalidDriver);
    if (*graphmode != mode->mode) return refuse(grInvalidMode);

    ctx.emplace();
    ctx->mode = *mode;
    ctx->color = mode->max_color;
    refresh_surface();
    *graphdriver = driver;
    if (is_ega()) {
        // CPU writes reach all four planes.
        machine::outportb(machine::seq_index_port, machine::seq_map_mask);
        machine::outportb(machine::seq_data_port, 0x0F);
    } else {
        // Map the upper 32 KiB so that page 1 exists.
        machine::outportb(machine::herc_config_port, 0x03);
    }
    // Setting the mode clears video memory.
    fill_page(0, 0);
    fill_page(1, 0);
    show_page(0);
    last_result = grOk;
    if (observer) observer->graphics_started(driver, mode->width, mode->height, mode->xasp, mode->yasp);
}

void closegraph()
{
    if (!need_graphics()) return;
    // The observer sees the screen's last picture while the mode is still
    // on: back in text mode the Hercules shows page 0 whatever was in view.
    if (observer) observer->graphics_ended();
    if (!is_ega()) machine::outportb(machine::herc_mode_port, 0);  // back to text
    ctx.reset();
}

int graphresult()
{
    const int code = last_result;
    last_result = grOk;
    return code;
}

const char *grapherrormsg(int errorcode)
{
    switch (errorcode) {
    case grOk: return "No error";
    case grNoInitGraph: return "Graphics not initialized (use initgraph)";
    case grNotDetected: return "No graphics hardware detected";
    case grFileNotFound: return "Device driver file not found";
    case grInvalidDriver: return "Invalid device driver";
    case grNoLoadMem: return "Not enough memory to load driver";
    case grNoScanMem: return "Out of memory in scan fill";
    case grNoFloodMem: return "Out of memory in flood fill";
    case grFontNotFound: return "Font file not found";
    case grNoFontMem: return "Not enough memory to load font";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    case grIOerror: return "Graphics input/output error";
    case grInvalidFont: return "Invalid font file";
    case grInvalidFontNum: return "Invalid font number";
    case grInvalidDeviceNum: return "Invalid device number";
    case grInvalidVersion: return "Invalid version number";
    default: return "Unknown graphics error";
    }
}

int getmaxx() { return need_graphics() ? ctx->mode.width - 1 : 0; }
int getmaxy() { return need_graphics() ? ctx->mode.height - 1 : 0; }
int getmaxcolor() { return need_graphics() ? ctx->mode.max_color : 0; }

void getaspectratio(int *xasp, int *yasp)
{
    if (!need_graphics()) return;
    *xasp = ctx->mode.xasp;
    *yasp = ctx->mode.yasp;
}

void setactivepage(int page)
{
    if (!need_graphics() || !valid_page(page)) return;
    ctx->active_page = page;
    refresh_surface();
}

void setvisualpage(int page)
{
    if (!need_graphics() || !valid_page(page)) return;
    ctx->visual_page = page;
    show_page(page);
    if (observer) observer->page_shown(page);
}

int getactivepage() { return need_graphics() ? ctx->active_page : 0; }
int getvisualpage() { return need_graphics() ? ctx->visual_page : 0; }

void cleardevice()
{
    if (!need_graphics()) return;
    fill_page(ctx->active_page, ctx->bkcolor);
    ctx->cur_x = 0;
    ctx->cur_y = 0;
    notify_drawn();
}

void moveto(int x, int y)
{
    if (!need_graphics()) return;
    ctx->cur_x = x;
    ctx->cur_y = y;
}

void lineto(int x, int y)
{
    if (!need_graphics()) return;
    draw_line(ctx->cur_x, ctx->cur_y, x, y);
    ctx->cur_x = x;
    ctx->cur_y = y;
    notify_drawn();
}

void polylineto(int count, const int *xs, const int *ys)
{
    if (!need_graphics() || count <= 0) return;
    // The lines a polyline passes are one run, from its top to its bottom
    // point: marked once, not a line at a time. An observer may look at the
    // page after each line, which can end the planes' following (see
    // VideoMemory); then the run is marked again before the next line.
    int top = ctx->cur_y, bottom = ctx->cur_y;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    const Surface *s = &marked_surface(top, bottom);
    int x0 = ctx->cur_x, y0 = ctx->cur_y;
    for (int i = 0; i < count; ++i) {
        const int x1 = xs[i], y1 = ys[i];
        draw_marked_line(*s, x0, y0, x1, y1);
        x0 = x1;
        y0 = y1;
        if (!observer) continue;
        ctx->cur_x = x0;
        ctx->cur_y = y0;
        observer->page_drawn(ctx->active_page);
        if (!ctx) return;  // the observer left graphics
        s = &marked_surface(top, bottom);
    }
    ctx->cur_x = x0;
    ctx->cur_y = y0;
}

int getx() { return need_graphics() ? ctx->cur_x : 0; }
int gety() { return need_graphics() ? ctx->cur_y : 0; }

unsigned getpixel(int x, int y)
{
    if (!need_graphics()) return 0;
    const machine::Machine &m = machine::machine();
    return is_ega() ? m.ega.pixel(ctx->active_page, x, y) : m.herc.pixel(ctx->active_page, x, y);
}

void putpixel(int x, int y, int color)
{
    if (!need_graphics()) return;
    const Surface s = make_surface(ctx->active_page, std::clamp(color, 0, ctx->mode.max_color));
    if (s.on_screen(x, y)) {
        if (s.mark(y, y)) s.first_plane().put(x, y);
        else s.put(x, y);
    }
    notify_drawn();
}

void setcolor(int color)
{
    if (!need_graphics()) return;
    ctx->color = std::clamp(color, 0, ctx->mode.max_color);
    refresh_surface();
}

int getcolor() { return need_graphics() ? ctx->color : 0; }

void settextjustify(int horiz, int vert)
{
    if (!need_graphics()) return;
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        last_result = grError;
        return;
    }
    ctx->text_horiz = horiz;
    ctx->text_vert = vert;
}

void settextstyle(int font, int direction, int charsize)
{
    if (!need_graphics()) return;
    if (font != DEFAULT_FONT) {
        // Only the built-in font exists; stroked fonts would come from files.
        last_result = grFontNotFound;
        return;
    }
    if (direction != HORIZ_DIR && direction != VERT_DIR) {
        last_result = grError;
        return;
    }
    ctx->text_direction = direction;
    ctx->text_size = std::clamp(charsize, 1, 10);
}

int textwidth(const char *textstring)
{
    if (!need_graphics()) return 0;
    return static_cast<int>(std::strlen(textstring)) * font_cell * ctx->text_size;
}

int textheight(const char *)
{
    if (!need_graphics()) return 0;
    return font_cell * ctx->text_size;
}

void outtextxy(int x, int y, const char *textstring)
{
    if (!need_graphics()) return;
    const Surface *target = &surface();
    const int size = ctx->text_size;
    const int cell = font_cell * size;
    const int length = static_cast<int>(std::strlen(textstring)) * cell;

    // Where a box of `extent` pixels starts for a horizontal justification.
    auto place = [](int anchor, int extent, int just) {
        if (just == LEFT_TEXT) return anchor;
        if (just == CENTER_TEXT) return anchor - extent / 2;
        return anchor - extent + 1;
    };
    if (ctx->text_direction == HORIZ_DIR) {
        const int left = place(x, length, ctx->text_horiz);
        // Vertical: top puts the box's top row on y, bottom its bottom row.
        const int top = ctx->text_vert == TOP_TEXT      ? y
                        : ctx->text_vert == BOTTOM_TEXT ? y - cell + 1
                                                        : y - cell / 2;
        if (length > 0) target = &marked_surface(top, top + cell - 1);
        const Surface &s = *target;
        // At size 1 a text wholly on the screen is a row of character cells
        // on the same eight lines, whose starts are looked up once.
        const bool inside = size == 1 && length > 0 && s.on_screen(left, top) &&
                            s.on_screen(left + length - 1, top + cell - 1);
        std::size_t line_starts[font_cell] = {};
        if (inside)
            for (int r = 0; r < font_cell; ++r) line_starts[r] = s.byte_at(0, top + r);
        for (int i = 0; textstring[i]; ++i) {
            const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(textstring[i]));
            if (inside) {
                s.put_cell(line_starts, left + i * cell, glyph);
                continue;
            }
            if (size == 1) {
                for (int gy = 0; gy < font_cell; ++gy) s.put_row(left + i * cell, top + gy, glyph[gy]);
                continue;
            }
            for (int gy = 0; gy < font_cell * size; ++gy)
                for (int gx = 0; gx < font_cell * size; ++gx)
                    if (glyph[gy / size] & (0x80u >> (gx / size))) s.plot(left + i * cell + gx, top + gy);
        }
    } else {
        // A quarter turn counter-clockwise: glyph tops face left, the text
        // reads upward from its bottom end.
        const int left = place(x, cell, ctx->text_horiz);
        const int bottom = ctx->text_vert == BOTTOM_TEXT ? y
                           : ctx->text_vert == TOP_TEXT ? y + length - 1
                                                        : y - length / 2 + length - 1;
        if (length > 0) target = &marked_surface(bottom - length + 1, bottom);
        const Surface &s = *target;
        const bool inside = size == 1 && length > 0 && s.on_screen(left, bottom - length + 1) &&
                            s.on_screen(left + cell - 1, bottom);
        for (int i = 0; textstring[i]; ++i) {
            const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(textstring[i]));
            const int cell_bottom = bottom - i * cell;
            if (inside) {
                std::size_t line_starts[font_cell];
                for (int r = 0; r < font_cell; ++r) line_starts[r] = s.byte_at(0, cell_bottom - r);
                s.put_cell(line_starts, left, turned_glyph(static_cast<unsigned char>(textstring[i])));
                continue;
            }
            if (size == 1) {
                const std::uint8_t *turned = turned_glyph(static_cast<unsigned char>(textstring[i]));
                for (int gx = 0; gx < font_cell; ++gx) s.put_row(left, cell_bottom - gx, turned[gx]);
                continue;
            }
            for (int gy = 0; gy < font_cell * size; ++gy)
                for (int gx = 0; gx < font_cell * size; ++gx)
                    if (glyph[gy / size] & (0x80u >> (gx / size))) s.plot(left + gy, cell_bottom - gx);
        }
    }
    notify_drawn();
}

void set_screen_observer(ScreenObserver *o) { observer = o; }
