// sink_module.h — the C interface between the display chooser (display.cpp)
// and a display module (wm_display_terminal.so, wm_display_window.so): C
// functions and plain structures, so that no C++ library's object crosses it.
//
// A module exports one function, wm_display_sink(), which returns its table.
// The table's functions are called from one thread only. A module never
// touches the terminal's modes and installs no signal handlers: the host
// (terminal.h) owns those, so that every way out can restore them.
#pragma once

#include <stdint.h>

#include "platform/display.h"

extern "C" {

#define WM_SINK_ABI 4

// One image: width x height colour numbers 0-15, row-major, top row first.
struct wm_image {
    int width;
    int height;
    const uint8_t *pixels;
};

// The picture types of the terminal module.
enum wm_picture {
    WM_PICTURE_SYMBOLS = 0,  // text cells: braille, or ASCII
    WM_PICTURE_SIXEL = 1,
    WM_PICTURE_KITTY = 2,
    WM_PICTURE_ITERM = 3,
};

// What the host knows about where the sink shows.
struct wm_sink_options {
    // Terminal: where pictures are written. Window: -1.
    int out_fd;
    // Terminal: a wm_picture, chosen by the host (forced, or from the
    // terminal's replies and the environment).
    int picture;
    // Terminal: one cell in pixels when the terminal told it, else 0 (the
    // module then asks TIOCGWINSZ, and assumes 10 x 20 without an answer).
    int cell_width;
    int cell_height;
    // Terminal: nonzero when the locale's character set is not UTF-8, so
    // symbols are drawn from ASCII only.
    int ascii_only;
    // Both: the rows an image has at the screen's shape, in square pixels
    // (the window's height), and the colour of each colour number.
    int shown_height;
    host::Rgb palette[16];
};

struct wm_sink;

struct wm_sink_api {
    int abi;  // WM_SINK_ABI
    // width x height pixels of aspect xasp:yasp (pixel width over height).
    // Returns NULL when the sink cannot work here (no display, no library).
    struct wm_sink *(*open)(int width, int height, int xasp, int yasp, const struct wm_sink_options *options);
    // Shows the image; only what changed since the last call is sent.
    void (*show)(struct wm_sink *sink, const struct wm_image *image);
    // The screen was lost or resized: measure again and send the last image
    // whole.
    void (*redraw)(struct wm_sink *sink);
    // A key typed at the sink's own window, -1 when none. The terminal
    // module has none: the host reads the terminal's keys.
    int (*poll_key)(struct wm_sink *sink);
    // After poll_key() gave -1: sleeps until the sink's own window has an
    // event for poll_key() (or its screen is lost), for at most timeout_ms
    // milliseconds (-1: no limit). The terminal module returns at once: the
    // host waits for the terminal's keys itself.
    void (*wait)(struct wm_sink *sink, int timeout_ms);
    // One line about what is showing: the window's title, or the terminal's
    // free last row (cut to its width, control bytes shown as '?').
    void (*set_caption)(struct wm_sink *sink, const char *text);
    // Nonzero once the sink's screen is gone for good (the window's X server
    // went away). The host then stops calling it, close included: its
    // library's state may be unusable.
    int (*lost)(struct wm_sink *sink);
    void (*close)(struct wm_sink *sink);
};

typedef const struct wm_sink_api *(*wm_display_sink_fn)(void);

}
