// sink_module.h — the C interface between the display chooser (display.cpp)
// and a display module (wm_display_terminal.so, wm_display_window.so).
//
// A module exports one function, wm_display_sink(), which returns its table.
// The table's functions are called from one thread only. A module never
// touches the terminal's modes and installs no signal handlers: the host
// (terminal.h) owns those, so that every way out can restore them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WM_SINK_ABI 1

// One image: width x height colour numbers 0-15, row-major, top row first.
struct wm_image {
    int width;
    int height;
    const uint8_t *pixels;
};

struct wm_sink;

struct wm_sink_api {
    int abi;  // WM_SINK_ABI
    // width x height pixels of aspect xasp:yasp (pixel width over height).
    // The terminal module writes to out_fd; the window module ignores it.
    // Returns NULL when the sink cannot work here (no display, no library).
    struct wm_sink *(*open)(int width, int height, int xasp, int yasp, int out_fd);
    // Shows the image; only what changed since the last call is sent.
    void (*show)(struct wm_sink *sink, const struct wm_image *image);
    // The screen was lost or resized: measure again and send the last image
    // whole.
    void (*redraw)(struct wm_sink *sink);
    // A key typed at the sink's own window, -1 when none. The terminal
    // module has none: the host reads the terminal's keys.
    int (*poll_key)(struct wm_sink *sink);
    void (*close)(struct wm_sink *sink);
};

typedef const struct wm_sink_api *(*wm_display_sink_fn)(void);

#ifdef __cplusplus
}
#endif
