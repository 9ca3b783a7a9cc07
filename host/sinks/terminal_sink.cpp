// terminal_sink.cpp — the terminal display module (wm_display_terminal.so):
// the page as text cells (braille, or ASCII where the locale is not UTF-8),
// or as a picture in the protocol the host chose: sixel (drawn by chafa),
// kitty or iTerm2 (a PNG the terminal scales into the cells).
//
// The host has already entered the alternate screen; this module only
// writes images and the caption. Each update is one write wrapped in
// synchronized output (CSI ?2026h ... l), placed by absolute cursor
// positioning, so it never depends on output processing turning "\n" into
// CR LF and never scrolls: the bottom row of the terminal is kept for the
// caption.
#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character_width.h"
#include "fd_io.h"
#include "png_writer.h"
#include "platform/utf8.h"
#include "sink_module.h"

namespace {

// Without a pixel size from the terminal, the usual cell of 10 x 20 pixels.
constexpr int default_cell_width = 10;
constexpr int default_cell_height = 20;
// A kitty graphics command carries at most this much base64 payload.
constexpr std::size_t kitty_chunk = 4096;

void append_position(std::string &out, int row, int col)
{
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
}

void append_utf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Braille dot bits of a cell: bit k lights dot k+1 of the pattern; dots 1-3
// and 7 form the left column top to bottom, 4-6 and 8 the right one.
constexpr std::array<std::array<std::uint8_t, 2>, 4> braille_bit = {{{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}}};

// The ASCII cell nearest to a braille dot pattern.
char ascii_cell(unsigned bits)
{
    if (bits == 0) return ' ';
    const bool left = bits & 0x47, right = bits & 0xB8;
    const bool top = bits & 0x1B, bottom = bits & 0xE4;  // rows 0-1, rows 2-3
    const bool middle_only = !(bits & 0xC9);             // rows 1-2 only
    if (left != right && top && bottom) return '|';
    if (left && right && middle_only) return '-';
    if ((bits & 0x18) && (bits & 0x44) && !(bits & 0x03) && !(bits & 0xA0)) return '/';
    if ((bits & 0x03) && (bits & 0xA0) && !(bits & 0x18) && !(bits & 0x44)) return '\\';
    if (!bottom) return '\'';
    if (!top) return '.';
    return ':';
}

// The image as a paletted PNG of only the colours in use: 1 bit a pixel for
// the usual two, 4 bits for more; the rows unfiltered. Empty on failure.
std::string encode_png(const wm_image &image, const host::Rgb (&colours)[16])
{
    std::array<int, 16> slot{};
    slot.fill(-1);
    std::vector<host::Rgb> palette;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto colour = static_cast<std::size_t>(image.pixels[i] & 0x0F);
        if (slot[colour] < 0) {
            slot[colour] = static_cast<int>(palette.size());
            palette.push_back(colours[colour]);
        }
        indices[i] = static_cast<std::uint8_t>(slot[colour]);
    }
    const png_writer::PaletteImage in{image.width, image.height, palette.size() <= 2 ? 1 : 4, palette, indices.data()};
    std::string bytes;
    const bool ok = png_writer::write_palette_png(in, png_writer::Filter::none, [&bytes](const std::uint8_t *data, std::size_t size) {
        bytes.append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    return ok ? bytes : std::string();
}

std::string base64(const std::string &bytes)
{
    gchar *text = g_base64_encode(reinterpret_cast<const guchar *>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

// Which of the cells' pixels a page pixel lands in, for a grid of `dots`
// over `pixels`: dot d covers [ceil(d * pixels / dots), ceil((d + 1) *
// pixels / dots)). Where the grid is finer than the page, an empty span
// takes its nearest pixel.
void span(int dot, int dots, int pixels, int *first, int *end)
{
    const long long d = dot, n = dots, p = pixels;
    *first = static_cast<int>((d * p + n - 1) / n);
    *end = static_cast<int>(((d + 1) * p + n - 1) / n);
    if (*end <= *first) {
        *first = static_cast<int>(d * p / n);
        *end = *first + 1;
    }
}

// A sixel colour register: #n;2;r;g;b in percent.
void append_sixel_colour(std::string &out, int slot, host::Rgb colour)
{
    auto percent = [](unsigned v) { return std::to_string((v * 100 + 127) / 255); };
    out += '#' + std::to_string(slot) + ";2;" + percent(colour.r) + ';' + percent(colour.g) + ';' + percent(colour.b);
}

// One band's row of sixels in one colour, run-length coded (!n).
void append_sixel_runs(std::string &out, const std::uint8_t *sixels, int count)
{
    for (int x = 0; x < count;) {
        int run = 1;
        while (x + run < count && sixels[x + run] == sixels[x]) ++run;
        const char c = static_cast<char>(63 + sixels[x]);
        if (run > 3)
            out += '!' + std::to_string(run) + c;
        else
            out.append(static_cast<std::size_t>(run), c);
        x += run;
    }
}

}  // namespace

struct wm_sink {
    int width = 0;
    int height = 0;
    int xasp = 1;
    int yasp = 1;
    host::Rgb palette[16] = {};
    int fd = -1;
    int picture = WM_PICTURE_SYMBOLS;
    bool ascii_only = false;
    int told_cell_width = 0;  // from the terminal's reply, 0 when none
    int told_cell_height = 0;

    // Sixel only: chafa, and its full-colour canvas for the pages of more
    // than two colours.
    ChafaTermInfo *term = nullptr;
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
    std::string image_on_screen;              // pictures: the last one sent
    std::string caption;                      // as given
    bool caption_on_screen = false;
    std::vector<std::uint8_t> work;           // scratch

    bool measure();
    void forget_screen();
    void symbol_rows(const wm_image &image, std::vector<std::string> &out);
    std::string sixel(const wm_image &image);
    std::string two_colour_sixel(const wm_image &image, int low, int high);
    std::string png_picture(const wm_image &image);
    void append_caption(std::string &update);
    void write_out(const std::string &bytes) const;
    void show(const wm_image &image);
};

// Fits the image at its shown aspect into all but the last row of the
// terminal, centred. Returns whether the placement changed.
bool wm_sink::measure()
{
    winsize size{};
    int new_cols = 80, new_rows = 24;
    int new_cell_width = told_cell_width > 0 ? told_cell_width : default_cell_width;
    int new_cell_height = told_cell_height > 0 ? told_cell_height : default_cell_height;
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

void wm_sink::forget_screen()
{
    rows_on_screen.assign(static_cast<std::size_t>(rows), std::string());
    image_on_screen.clear();
    caption_on_screen = false;
    if (canvas) chafa_canvas_unref(canvas);
    canvas = nullptr;
}

// Symbols: the page reduced to exactly the dot grid, 2 x 4 dots a cell, a
// dot lit when any pixel under it is lit (box-filtering instead would thin
// a one-pixel line below a threshold and break it up). Each cell is
// U+2800 plus its dot bits, or its nearest ASCII character.
void wm_sink::symbol_rows(const wm_image &image, std::vector<std::string> &out)
{
    const int dots_wide = cols * 2;
    const int dots_high = rows * 4;
    // The column span of each dot column, worked out once.
    std::vector<int> column_first(static_cast<std::size_t>(dots_wide)), column_end(static_cast<std::size_t>(dots_wide));
    for (int dx = 0; dx < dots_wide; ++dx) span(dx, dots_wide, image.width, &column_first[static_cast<std::size_t>(dx)], &column_end[static_cast<std::size_t>(dx)]);
    work.assign(static_cast<std::size_t>(image.width), 0);  // the OR of a dot row's pixel rows
    std::vector<std::uint8_t> cell_bits(static_cast<std::size_t>(cols));
    out.assign(static_cast<std::size_t>(rows), std::string());
    for (int row = 0; row < rows; ++row) {
        std::fill(cell_bits.begin(), cell_bits.end(), 0);
        for (int sub = 0; sub < 4; ++sub) {
            int y0, y1;
            span(row * 4 + sub, dots_high, image.height, &y0, &y1);
            std::fill(work.begin(), work.end(), 0);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t *line = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
                for (int x = 0; x < image.width; ++x) work[static_cast<std::size_t>(x)] |= line[x];
            }
            for (int dx = 0; dx < dots_wide; ++dx) {
                std::uint8_t lit = 0;
                for (int x = column_first[static_cast<std::size_t>(dx)]; x < column_end[static_cast<std::size_t>(dx)]; ++x)
                    lit |= work[static_cast<std::size_t>(x)];
                if (lit) cell_bits[static_cast<std::size_t>(dx / 2)] |= braille_bit[static_cast<std::size_t>(sub)][static_cast<std::size_t>(dx % 2)];
            }
        }
        std::string &text = out[static_cast<std::size_t>(row)];
        for (const std::uint8_t bits : cell_bits) {
            if (ascii_only)
                text += ascii_cell(bits);
            else if (bits == 0)
                text += ' ';
            else
                append_utf8(text, 0x2800 + bits);
        }
    }
}

// Sixel. The movie's pages use two colours: they are drawn here at the
// cells' full pixel size, a pixel lit when any page pixel under it is (so
// one-pixel lines never break up), in those two colours only, run-length
// coded: a few KB an image, in about a millisecond. A page of more colours
// goes through chafa in full colour.
std::string wm_sink::two_colour_sixel(const wm_image &image, int low, int high)
{
    const int out_width = cols * cell_width, out_height = rows * cell_height;
    std::vector<int> first(static_cast<std::size_t>(out_width)), end(static_cast<std::size_t>(out_width));
    for (int x = 0; x < out_width; ++x) span(x, out_width, image.width, &first[static_cast<std::size_t>(x)], &end[static_cast<std::size_t>(x)]);
    std::vector<std::uint8_t> lit_row(static_cast<std::size_t>(image.width));
    std::vector<std::uint8_t> lit_sixels(static_cast<std::size_t>(out_width)), dark_sixels(static_cast<std::size_t>(out_width));
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(out_width) + ';' + std::to_string(out_height);
    append_sixel_colour(out, 0, palette[low]);
    append_sixel_colour(out, 1, palette[high]);
    for (int band = 0; band * 6 < out_height; ++band) {
        std::fill(lit_sixels.begin(), lit_sixels.end(), 0);
        const int band_rows = std::min(6, out_height - band * 6);
        for (int k = 0; k < band_rows; ++k) {
            int y0, y1;
            span(band * 6 + k, out_height, image.height, &y0, &y1);
            std::fill(lit_row.begin(), lit_row.end(), 0);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t *line = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
                for (int x = 0; x < image.width; ++x) lit_row[static_cast<std::size_t>(x)] |= (line[x] & 0x0F) != low;
            }
            for (int x = 0; x < out_width; ++x) {
                std::uint8_t lit = 0;
                for (int px = first[static_cast<std::size_t>(x)]; px < end[static_cast<std::size_t>(x)]; ++px) lit |= lit_row[static_cast<std::size_t>(px)];
                lit_sixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(lit_sixels[static_cast<std::size_t>(x)] | lit << k);
            }
        }
        const std::uint8_t all = static_cast<std::uint8_t>((1 << band_rows) - 1);
        for (int x = 0; x < out_width; ++x)
            dark_sixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(all & ~lit_sixels[static_cast<std::size_t>(x)]);
        if (band > 0) out += '-';
        out += "#0";
        append_sixel_runs(out, dark_sixels.data(), out_width);
        if (std::any_of(lit_sixels.begin(), lit_sixels.end(), [](std::uint8_t v) { return v != 0; })) {
            out += "$#1";
            append_sixel_runs(out, lit_sixels.data(), out_width);
        }
    }
    out += "\x1b\\";
    return out;
}

std::string wm_sink::sixel(const wm_image &image)
{
    std::array<bool, 16> used{};
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    int distinct = 0, low = -1, high = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const int colour = image.pixels[i] & 0x0F;
        if (used[static_cast<std::size_t>(colour)]) continue;
        used[static_cast<std::size_t>(colour)] = true;
        ++distinct;
    }
    for (int c = 0; c < 16; ++c)
        if (used[static_cast<std::size_t>(c)]) {
            if (low < 0) low = c;
            high = c;
        }
    if (distinct == 1) high = low == 0 ? 15 : low;
    if (distinct <= 2) return two_colour_sixel(image, low, high);
    if (!canvas) {
        ChafaCanvasConfig *config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, cols, rows);
        chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
    }
    work.resize(count * 4);
    std::uint8_t *out = work.data();
    for (std::size_t i = 0; i < count; ++i) {
        const host::Rgb colour = palette[image.pixels[i] & 0x0F];
        *out++ = colour.r;
        *out++ = colour.g;
        *out++ = colour.b;
        *out++ = 0xFF;
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, work.data(), image.width, image.height,
                                 image.width * 4);
    GString *printed = chafa_canvas_print(canvas, term);
    std::string text(printed->str, printed->len);
    g_string_free(printed, TRUE);
    return text;
}

// kitty and iTerm2: the page itself as a PNG; the terminal scales it into
// the cells. kitty answers no command (q=2), so nothing it says can reach
// the keys.
std::string wm_sink::png_picture(const wm_image &image)
{
    const std::string png = encode_png(image, palette);
    if (png.empty()) return {};
    const std::string payload = base64(png);
    std::string out;
    if (picture == WM_PICTURE_ITERM) {
        out = "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + std::to_string(cols) +
              ";height=" + std::to_string(rows) + ";preserveAspectRatio=0:" + payload + "\x07";
        return out;
    }
    for (std::size_t at = 0; at < payload.size() || at == 0; at += kitty_chunk) {
        const bool more = at + kitty_chunk < payload.size();
        out += "\x1b_G";
        if (at == 0) out += "a=T,f=100,i=1,q=2,C=1,c=" + std::to_string(cols) + ",r=" + std::to_string(rows) + ",";
        out += more ? "m=1;" : "m=0;";
        out.append(payload, at, kitty_chunk);
        out += "\x1b\\";
        if (payload.empty()) break;
    }
    return out;
}

// The caption on the terminal's last row, cut to its width in columns, as
// the terminal reckons them (character_width.h), never into the last
// column, which would wrap and scroll the screen; marks that take no column
// go with the character before them. Control bytes, bytes of no UTF-8
// character (platform/utf8.h), characters of no known width and, without
// UTF-8, every byte beyond ASCII show as '?'.
void wm_sink::append_caption(std::string &update)
{
    append_position(update, screen_rows, 1);
    update += "\x1b[0m\x1b[2K";
    int shown = 0;
    for (std::size_t i = 0; i < caption.size();) {
        const auto byte = static_cast<unsigned char>(caption[i]);
        host::Utf8Character character{1, byte, false};
        if (byte >= 0x80) character = ascii_only ? host::Utf8Character{} : host::read_utf8(std::string_view(caption).substr(i));
        int columns = byte >= 0x80 && character.length > 0 ? host::character_width(character.code) : 1;
        const bool printable = byte >= 0x20 && byte != 0x7F && character.length > 0 && columns >= 0;
        if (!printable) columns = 1;
        if (shown + columns > screen_cols - 1) break;
        if (printable) {
            update.append(caption, i, character.length);
        } else {
            update += '?';
        }
        i += std::max<std::size_t>(character.length, 1);
        shown += columns;
    }
    caption_on_screen = true;
}

void wm_sink::write_out(const std::string &bytes) const { host::write_all(fd, bytes.data(), bytes.size()); }

void wm_sink::show(const wm_image &image)
{
    std::string update = "\x1b[?2026h";
    if (clear_first) update += "\x1b[0m\x1b[2J";
    bool changed = clear_first;
    clear_first = false;
    if (picture == WM_PICTURE_SYMBOLS) {
        // Resend only the rows that differ from what the terminal shows.
        std::vector<std::string> lines;
        symbol_rows(image, lines);
        for (int row = 0; row < rows; ++row) {
            std::string &shown = rows_on_screen[static_cast<std::size_t>(row)];
            std::string &line = lines[static_cast<std::size_t>(row)];
            if (line == shown) continue;
            append_position(update, top + row, left);
            update += line;
            shown = std::move(line);
            changed = true;
        }
    } else {
        std::string text = picture == WM_PICTURE_SIXEL ? sixel(image) : png_picture(image);
        if (text != image_on_screen) {
            // kitty keeps every image it is sent: free the last one first.
            if (picture == WM_PICTURE_KITTY) update += "\x1b_Ga=d,d=A,q=2\x1b\\";
            append_position(update, top, left);
            update += text;
            image_on_screen = std::move(text);
            changed = true;
        }
    }
    if (!caption.empty() && !caption_on_screen) {
        append_caption(update);
        changed = true;
    }
    update += "\x1b[0m\x1b[?2026l";
    if (changed) write_out(update);
}

namespace {

wm_sink *sink_open(int width, int height, int xasp, int yasp, const wm_sink_options *options)
{
    if (width <= 0 || height <= 0 || xasp <= 0 || yasp <= 0 || !options || options->out_fd < 0) return nullptr;
    if (options->picture < WM_PICTURE_SYMBOLS || options->picture > WM_PICTURE_ITERM) return nullptr;
    auto *sink = new wm_sink;
    sink->width = width;
    sink->height = height;
    sink->xasp = xasp;
    sink->yasp = yasp;
    std::copy(std::begin(options->palette), std::end(options->palette), sink->palette);
    sink->fd = options->out_fd;
    sink->picture = options->picture;
    sink->ascii_only = options->ascii_only != 0;
    sink->told_cell_width = std::max(0, options->cell_width);
    sink->told_cell_height = std::max(0, options->cell_height);
    if (sink->picture == WM_PICTURE_SIXEL) {
        // chafa's thread pool costs more than it saves on an image this
        // small, and wakes every core on a busy machine.
        chafa_set_n_threads(1);
        // The host chose sixel, whatever the environment says: chafa prints
        // a picture only for a terminal it believes has the sequences, so
        // its fallback description fills in what detection left out.
        gchar **environment = g_get_environ();
        ChafaTermDb *db = chafa_term_db_get_default();
        sink->term = chafa_term_db_detect(db, environment);
        g_strfreev(environment);
        if (!chafa_term_info_have_seq(sink->term, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
            chafa_term_info_unref(sink->term);
            sink->term = chafa_term_db_get_fallback_info(db);
        }
    }
    sink->measure();
    sink->forget_screen();
    return sink;
}

void sink_show(wm_sink *sink, const wm_image *image) { sink->show(*image); }

void sink_redraw(wm_sink *sink)
{
    sink->measure();
    // Whatever the terminal shows now is unknown: clear once and send all.
    sink->forget_screen();
    sink->clear_first = true;
}

int sink_poll_key(wm_sink *) { return -1; }

void sink_wait(wm_sink *, int) {}

void sink_set_caption(wm_sink *sink, const char *text)
{
    const std::string caption = text ? text : "";
    if (caption == sink->caption) return;
    sink->caption = caption;
    std::string update = "\x1b[?2026h";
    sink->append_caption(update);
    update += "\x1b[0m\x1b[?2026l";
    sink->write_out(update);
}

int sink_lost(wm_sink *) { return 0; }

void sink_close(wm_sink *sink)
{
    if (sink->canvas) chafa_canvas_unref(sink->canvas);
    if (sink->term) chafa_term_info_unref(sink->term);
    delete sink;
}

constexpr wm_sink_api api = {WM_SINK_ABI, sink_open,        sink_show, sink_redraw, sink_poll_key,
                             sink_wait,   sink_set_caption, sink_lost, sink_close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const wm_sink_api *wm_display_sink(void) { return &api; }
