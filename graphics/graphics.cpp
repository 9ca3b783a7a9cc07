// TEAM: before you go on, read /tmp/team_rules.md (the lead's rules for this tree; this line goes away).
#include "graphics.h"

#include <algorithm>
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

constexpr ModeInfo ega_high{EGA, EGAHI, hw::ega_width, hw::ega_height, 15, 7750, 10000};
constexpr ModeInfo herc_mono{HERCMONO, HERCMONOHI, hw::herc_width, hw::herc_height, 1, 7500, 10000};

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

// The one place where pixels reach video memory. Off-screen pixels are
// dropped: a page is never written outside its own bytes.
void plot(int x, int y, int color)
{
    if (x < 0 || y < 0 || x >= ctx->mode.width || y >= ctx->mode.height) return;
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
    hw::Machine &m = hw::machine();
    if (is_ega()) {
        // Write mode 0 with all planes enabled: plane k takes bit k of the colour.
        const std::size_t at = static_cast<std::size_t>(y * hw::ega_bytes_per_line + (x >> 3));
        for (int k = 0; k < hw::ega_planes; ++k) {
            std::uint8_t &byte = m.ega.page_plane(ctx->active_page, k)[at];
            byte = (color >> k & 1) ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
        }
    } else {
        std::uint8_t &byte = m.herc.page_memory(ctx->active_page)[hw::herc_line_offset(y) + static_cast<std::size_t>(x >> 3)];
        byte = (color & 1) ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
    }
}

void fill_page(int page, int color)
{
    hw::Machine &m = hw::machine();
    if (is_ega()) {
        for (int k = 0; k < hw::ega_planes; ++k)
            std::memset(m.ega.page_plane(page, k), (color >> k & 1) ? 0xFF : 0x00, hw::ega_page_bytes);
    } else {
        std::memset(m.herc.page_memory(page), (color & 1) ? 0xFF : 0x00, hw::herc_page_bytes);
    }
}

// Programs the adapter to scan out the page.
void show_page(int page)
{
    if (is_ega()) {
        const auto start = static_cast<std::uint16_t>(hw::ega_page_stride * static_cast<std::size_t>(page));
        hw::outportb(hw::crtc_index_port, hw::crtc_start_high);
        hw::outportb(hw::crtc_data_port, static_cast<std::uint8_t>(start >> 8));
        hw::outportb(hw::crtc_index_port, hw::crtc_start_low);
        hw::outportb(hw::crtc_data_port, static_cast<std::uint8_t>(start & 0xFF));
    } else {
        const std::uint8_t mode = hw::herc_mode_graphics | hw::herc_mode_video_on |
                                  (page ? hw::herc_mode_page1 : std::uint8_t{0});
        hw::outportb(hw::herc_mode_port, mode);
    }
}

void draw_line(int x0, int y0, int x1, int y1, int color)
{
    // Bresenham: both end points set, one pixel a step along the major axis.
    const long dx = std::labs(static_cast<long>(x1) - x0);
    const long dy = -std::labs(static_cast<long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        plot(x0, y0, color);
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
    auto fail = [&](int code) {
        last_result = code;
        *graphdriver = code;
    };
    if (ctx) return fail(grError);
    int driver = *graphdriver;
    if (driver == DETECT) {
        driver = ega_registered ? EGA : HERCMONO;
        *graphmode = driver == EGA ? EGAHI : HERCMONOHI;
    }
    const ModeInfo *mode = nullptr;
    if (driver == EGA && ega_registered) mode = &ega_high;
    else if (driver == HERCMONO && herc_registered) mode = &herc_mono;
    if (!mode) return fail(grInvalidDriver);
    if (*graphmode != mode->mode) return fail(grInvalidMode);

    ctx.emplace();
    ctx->mode = *mode;
    ctx->color = mode->max_color;
    *graphdriver = driver;
    if (!is_ega()) {
        // Map the upper 32 KiB so that page 1 exists.
        hw::outportb(hw::herc_config_port, 0x03);
    }
    // Setting the mode clears video memory.
    fill_page(0, 0);
    fill_page(1, 0);
    show_page(0);
    last_result = grOk;
    if (observer) observer->graphics_started(mode->width, mode->height, mode->xasp, mode->yasp);
}

void closegraph()
{
    if (!need_graphics()) return;
    if (!is_ega()) hw::outportb(hw::herc_mode_port, 0);  // back to text
    ctx.reset();
    if (observer) observer->graphics_ended();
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
    if (!need_graphics()) return;
    if (page != 0 && page != 1) {
        last_result = grError;
        return;
    }
    ctx->active_page = page;
}

void setvisualpage(int page)
{
    if (!need_graphics()) return;
    if (page != 0 && page != 1) {
        last_result = grError;
        return;
    }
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
    draw_line(ctx->cur_x, ctx->cur_y, x, y, ctx->color);
    ctx->cur_x = x;
    ctx->cur_y = y;
    notify_drawn();
}

int getx() { return need_graphics() ? ctx->cur_x : 0; }
int gety() { return need_graphics() ? ctx->cur_y : 0; }

unsigned getpixel(int x, int y)
{
    if (!need_graphics()) return 0;
    const hw::Machine &m = hw::machine();
    return is_ega() ? m.ega.pixel(ctx->active_page, x, y) : m.herc.pixel(ctx->active_page, x, y);
}

void putpixel(int x, int y, int color)
{
    if (!need_graphics()) return;
    plot(x, y, color);
    notify_drawn();
}

void setcolor(int color)
{
    if (!need_graphics()) return;
    ctx->color = std::clamp(color, 0, ctx->mode.max_color);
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
        for (int i = 0; textstring[i]; ++i) {
            const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(textstring[i]));
            for (int gy = 0; gy < font_cell * size; ++gy)
                for (int gx = 0; gx < font_cell * size; ++gx)
                    if (glyph[gy / size] & (0x80u >> (gx / size))) plot(left + i * cell + gx, top + gy, ctx->color);
        }
    } else {
        // A quarter turn counter-clockwise: glyph tops face left, the text
        // reads upward from its bottom end.
        const int left = place(x, cell, ctx->text_horiz);
        const int bottom = ctx->text_vert == BOTTOM_TEXT ? y
                           : ctx->text_vert == TOP_TEXT ? y + length - 1
                                                        : y - length / 2 + length - 1;
        for (int i = 0; textstring[i]; ++i) {
            const std::uint8_t *glyph = font_glyph(static_cast<unsigned char>(textstring[i]));
            const int cell_bottom = bottom - i * cell;
            for (int gy = 0; gy < font_cell * size; ++gy)
                for (int gx = 0; gx < font_cell * size; ++gx)
                    if (glyph[gy / size] & (0x80u >> (gx / size))) plot(left + gy, cell_bottom - gx, ctx->color);
        }
    }
    notify_drawn();
}

void set_screen_observer(ScreenObserver *o) { observer = o; }
ScreenObserver *screen_observer() { return observer; }
