// display.h — showing a screen image on this machine: in the terminal, in a
// window, or nowhere.
//
// A display only looks at finished images that it is handed; it never draws.
// The graphics layer hands it the visual page; the replay tool hands it the
// frames of a movie file.
//
// Choice of display (open_display):
//   WAVEMOVIE_DISPLAY=none|terminal|window forces one.
//   Otherwise: the window on a local desktop (DISPLAY or WAYLAND_DISPLAY set,
//   not over SSH), the terminal when stdout is a terminal and TERM is not
//   dumb, else none. A window that cannot be opened falls back to the
//   terminal. The terminal and window displays are shared modules loaded on
//   demand, so a run with no display loads neither library.
#pragma once

#include <cstdint>
#include <memory>

// One image: width x height colour numbers (0-15), row-major, top row first.
// 0 is the background.
struct DisplayImage {
    int width = 0;
    int height = 0;
    const std::uint8_t *pixels = nullptr;
};

class Display {
public:
    virtual ~Display() = default;
    // "none", "terminal" or "window".
    virtual const char *name() const = 0;
    // False for the display that shows nothing: callers skip pacing then.
    virtual bool visible() const = 0;
    // Shows the image now.
    virtual void show(const DisplayImage &image) = 0;
    // A key typed at the display, or -1 when none is waiting. Never blocks.
    virtual int poll_key() = 0;
};

// width x height pixels whose aspect ratio (width of a pixel over its height)
// is xasp / yasp. Never returns nullptr: the none display is the last resort.
std::unique_ptr<Display> open_display(int width, int height, int xasp, int yasp);
