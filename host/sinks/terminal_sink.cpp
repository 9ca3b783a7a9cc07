// terminal_sink.cpp — the terminal display module (wm_display_terminal.so):
// the page drawn with chafa, as pixel graphics where the terminal has them
// (kitty, sixel, iTerm2) and as braille symbols otherwise.
//
// The host has already entered the alternate screen; this module only
// writes images. Each update is one write wrapped in synchronized output
// (CSI ?2026h ... l), placed by absolute cursor positioning, so it never
// depends on output processing turning "\n" into CR LF and never scrolls:
// the bottom row of the terminal stays empty.
#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware.h"
#include "sink_module.h"

namespace {

// Without a pixel size from the terminal, the usual cell of 10 x 20 pixels.
constexpr int default_cell_width = 10;
constexpr int default_cell_height = 20;

ChafaPixelMode best_pixel_mode(const ChafaTermInfo *term)
{
    // chafa 1.12 prints nothing for a mode the detected terminal lacks, so
    // ask for a mode only where its opening sequence is known.
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return CHAFA_PIXEL_MODE_KITTY;
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return CHAFA_PIXEL_MODE_SIXELS;
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return CHAFA_PIXEL_MODE_ITERM2;
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode best_canvas_mode(const ChafaTermInfo *term, ChafaPixelMode pixel_mode)
{
    // The symbols show a 1-bit reduction of the page in the terminal's own
    // foreground on its background: no colour sequences, nothing to undo.
    if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) return CHAFA_CANVAS_MODE_FGBG;
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_240;
    if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_FGBG;
}

void append_position(std::string &out, int row, int col)
{
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
}

}  // namespace

struct wm_sink {
    int width = 0;
    int height = 0;
    int xasp = 1;
    int yasp = 1;
    int fd = -1;
    ChafaTermInfo *term = nullptr;
    ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaCanvasMode canvas_mode = CHAFA_CANVAS_MODE_FGBG;
    ChafaSymbolMap *symbols = nullptr;
    ChafaCanvas *canvas = nullptr;

    // Placement on the terminal, 1-based cells.
    int screen_cols = 0;
    int screen_rows = 0;
    int cols = 0;
    int rows = 0;
    int left = 1;
    int top = 1;
    int cell_width = default_cell_width;
    int cell_height = default_cell_height;

    bool clear_first = false;
    std::vector<std::string> rows_on_screen;  // symbols: what each row shows
    std::string image_on_screen;              // pixel modes: the last image
    std::vector<std::uint8_t> work;           // RGBA8 handed to chafa

    bool measure();
    void build_canvas();
    void fill_pixels(const wm_image &image);
    void write_out(const std::string &bytes) const;
    void show(const wm_image &image);
};

// Fits the image at its shown aspect into all but the last row of the
// terminal, centred. Returns whether the placement changed.
bool wm_sink::measure()
{
    winsize size{};
    int new_cols = 80, new_rows = 24, new_cell_width = default_cell_width, new_cell_height = default_cell_height;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        new_cols = size.ws_col;
        new_rows = size.ws_row;
        if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
            new_cell_width = std::max(1, size.ws_xpixel / size.ws_col);
            new_cell_height = std::max(1, size.ws_ypixel / size.ws_row);
        }
    }
    const int usable_rows = std::max(1, new_rows - 1);
    // A pixel is xasp/yasp as wide as it is high: the shown width in units
    // of the pixel's height.
    const int shown_width = std::max(1, static_cast<int>(static_cast<long long>(width) * xasp / yasp));
    int fit_cols = new_cols, fit_rows = usable_rows;
    chafa_calc_canvas_geometry(shown_width, height, &fit_cols, &fit_rows,
                               static_cast<gfloat>(new_cell_width) / static_cast<gfloat>(new_cell_height), TRUE, FALSE);
    fit_cols = std::clamp(fit_cols, 1, new_cols);
    fit_rows = std::clamp(fit_rows, 1, usable_rows);
    bool changed = new_cols != screen_cols || new_rows != screen_rows || fit_cols != cols || fit_rows != rows ||
                   new_cell_width != cell_width || new_cell_height != cell_height;
    screen_cols = new_cols;
    screen_rows = new_rows;
    cols = fit_cols;
    rows = fit_rows;
    cell_width = new_cell_width;
    cell_height = new_cell_height;
    left = (screen_cols - cols) / 2 + 1;
    top = (usable_rows - rows) / 2 + 1;
    return changed;
}

void wm_sink::build_canvas()
{
    if (canvas) chafa_canvas_unref(canvas);
    ChafaCanvasConfig *config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    chafa_canvas_config_set_pixel_mode(config, pixel_mode);
    chafa_canvas_config_set_canvas_mode(config, canvas_mode);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_fg_color(config, 0xFFFFFF);
    chafa_canvas_config_set_bg_color(config, 0x000000);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    rows_on_screen.assign(static_cast<std::size_t>(rows), std::string());
    image_on_screen.clear();
}

// Symbols: the page reduced to exactly the canvas's dot grid, 2 x 4 dots a
// cell, a dot lit when any pixel under it is lit. Box-filtering instead
// would thin a one-pixel line below the threshold and break it up.
// Pixel modes: the page in its colours, scaled by chafa.
void wm_sink::fill_pixels(const wm_image &image)
{
    if (pixel_mode != CHAFA_PIXEL_MODE_SYMBOLS) {
        work.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
        std::uint8_t *out = work.data();
        const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t rgb = hw::ega_palette[image.pixels[i] & 0x0F];
            *out++ = static_cast<std::uint8_t>(rgb >> 16);
            *out++ = static_cast<std::uint8_t>(rgb >> 8);
            *out++ = static_cast<std::uint8_t>(rgb);
            *out++ = 0xFF;
        }
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, work.data(), image.width, image.height,
                                     image.width * 4);
        return;
    }
    const int dots_wide = cols * 2;
    const int dots_high = rows * 4;
    // Pixel x belongs to dot floor(x * dots / pixels): dot d covers
    // [ceil(d * pixels / dots), ceil((d + 1) * pixels / dots)). Where the
    // grid is finer than the page, an empty span takes its nearest pixel.
    auto span = [](int dot, int dots, int pixels, int *first, int *end) {
        const long long d = dot, n = dots, p = pixels;
        *first = static_cast<int>((d * p + n - 1) / n);
        *end = static_cast<int>(((d + 1) * p + n - 1) / n);
        if (*end <= *first) {
            *first = static_cast<int>(d * p / n);
            *end = *first + 1;
        }
    };
    std::vector<std::uint8_t> column_lit(static_cast<std::size_t>(image.width));
    std::vector<std::uint8_t> lit_dots(static_cast<std::size_t>(dots_wide) * static_cast<std::size_t>(dots_high));
    for (int dy = 0; dy < dots_high; ++dy) {
        int y0, y1;
        span(dy, dots_high, image.height, &y0, &y1);
        std::fill(column_lit.begin(), column_lit.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t *row = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
            for (int x = 0; x < image.width; ++x) column_lit[static_cast<std::size_t>(x)] |= row[x];
        }
        for (int dx = 0; dx < dots_wide; ++dx) {
            int x0, x1;
            span(dx, dots_wide, image.width, &x0, &x1);
            std::uint8_t lit = 0;
            for (int x = x0; x < x1; ++x) lit |= column_lit[static_cast<std::size_t>(x)];
            lit_dots[static_cast<std::size_t>(dy) * static_cast<std::size_t>(dots_wide) + static_cast<std::size_t>(dx)] = lit;
        }
    }
    // chafa matches symbols on 8 x 8 pixels a cell. Handing it exactly that
    // grid, each dot a 4 x 2 block, leaves its scaler nothing to blur: at the
    // canvas edges a scaled grid lost single dots.
    const int wide = cols * 8, high = rows * 8;
    work.resize(static_cast<std::size_t>(wide) * static_cast<std::size_t>(high) * 4);
    for (int y = 0; y < high; ++y) {
        const std::uint8_t *dots = lit_dots.data() + static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(dots_wide);
        std::uint8_t *out = work.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(wide) * 4;
        for (int x = 0; x < wide; ++x) {
            const std::uint8_t level = dots[x / 4] ? 0xFF : 0x00;
            out[0] = out[1] = out[2] = level;
            out[3] = 0xFF;
            out += 4;
        }
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, work.data(), wide, high, wide * 4);
}

void wm_sink::write_out(const std::string &bytes) const
{
    const char *data = bytes.data();
    std::size_t count = bytes.size();
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void wm_sink::show(const wm_image &image)
{
    if (!canvas) build_canvas();
    fill_pixels(image);
    GString *printed = chafa_canvas_print(canvas, term);
    std::string text(printed->str, printed->len);
    g_string_free(printed, TRUE);

    std::string update = "\x1b[?2026h";
    if (clear_first) update += "\x1b[0m\x1b[2J";
    bool changed = clear_first;
    clear_first = false;
    if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
        // One row per line of chafa's output; resend only the rows that
        // differ from what the terminal shows.
        std::size_t start = 0;
        for (int row = 0; row < rows; ++row) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            std::string &shown = rows_on_screen[static_cast<std::size_t>(row)];
            if (line == shown) continue;
            append_position(update, top + row, left);
            update += line;
            shown = std::move(line);
            changed = true;
        }
        update += "\x1b[0m";
    } else if (text != image_on_screen) {
        // kitty keeps every image it is sent: free the last one first.
        if (pixel_mode == CHAFA_PIXEL_MODE_KITTY) update += "\x1b_Ga=d,d=A\x1b\\";
        append_position(update, top, left);
        update += text;
        image_on_screen = std::move(text);
        changed = true;
    }
    update += "\x1b[?2026l";
    if (changed) write_out(update);
}

namespace {

wm_sink *sink_open(int width, int height, int xasp, int yasp, int out_fd)
{
    if (width <= 0 || height <= 0 || xasp <= 0 || yasp <= 0 || out_fd < 0) return nullptr;
    auto *sink = new wm_sink;
    sink->width = width;
    sink->height = height;
    sink->xasp = xasp;
    sink->yasp = yasp;
    sink->fd = out_fd;
    gchar **environment = g_get_environ();
    sink->term = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    g_strfreev(environment);
    sink->pixel_mode = best_pixel_mode(sink->term);
    sink->canvas_mode = best_canvas_mode(sink->term, sink->pixel_mode);
    sink->symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(sink->symbols,
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BRAILLE | CHAFA_SYMBOL_TAG_SPACE));
    sink->measure();
    return sink;
}

void sink_show(wm_sink *sink, const wm_image *image) { sink->show(*image); }

void sink_redraw(wm_sink *sink)
{
    if (sink->measure() && sink->canvas) sink->build_canvas();
    // Whatever the terminal shows now is unknown: clear once and send all.
    sink->rows_on_screen.assign(static_cast<std::size_t>(sink->rows), std::string());
    sink->image_on_screen.clear();
    sink->clear_first = true;
}

int sink_poll_key(wm_sink *) { return -1; }

void sink_close(wm_sink *sink)
{
    if (sink->canvas) chafa_canvas_unref(sink->canvas);
    if (sink->symbols) chafa_symbol_map_unref(sink->symbols);
    if (sink->term) chafa_term_info_unref(sink->term);
    delete sink;
}

constexpr wm_sink_api api = {WM_SINK_ABI, sink_open, sink_show, sink_redraw, sink_poll_key, sink_close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const wm_sink_api *wm_display_sink(void) { return &api; }
