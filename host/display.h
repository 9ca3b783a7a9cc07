// display.h — showing a screen image on this machine: in the terminal, in a
// window, or nowhere.
//
// A display only looks at finished images that it is handed; it never draws.
// The graphics layer hands it the visual page; the viewer hands it the
// frames of a movie file.
//
// Choice of display (open_display):
//   WAVEMOVIE_DISPLAY=none|terminal|window forces one, and
//   WAVEMOVIE_DISPLAY=symbols|sixel|kitty|iterm forces the terminal with that
//   picture type (a forced terminal still needs stdout to be a terminal; a
//   forced window that cannot open falls back as below). Any other value is
//   reported once on stderr, with the valid ones, and the choice goes on as
//   if it were unset.
//   Otherwise: none when stdout is not a terminal or TERM is unset or dumb
//   (pipes, tests, CI), even on a desktop; the window on a local desktop
//   (DISPLAY or WAYLAND_DISPLAY set, not over SSH); the terminal otherwise.
//   A window that cannot be opened falls back to the terminal. The terminal
//   and window displays are shared modules loaded on demand
//   (<program dir>/../lib/wavemovie/wm_display_*.so), so a run with no
//   display loads neither library; a module that cannot be loaded is
//   reported once on stderr, with its path and the loader's reason (for a
//   window module that is not installed, the package it comes in).
//
// The terminal display asks the terminal what it can draw right after
// entering graphics mode, before the first picture (terminal_query.h): at
// most 200 ms when nothing answers. Keys typed meanwhile are kept. Its keys
// come from stdin when that is the terminal, else from the controlling
// terminal (/dev/tty) when stdout is that terminal.
//
// A window whose X server goes away is dropped: the loss is reported once on
// stderr, and from then on the display is not visible and shows nothing.
//
// Lifetime: the terminal display enters graphics mode (alternate screen, no
// cursor, no echo) when it is opened and leaves it when it is destroyed, and
// also on every signal that ends the program, on exit(), and on Ctrl-Z (see
// terminal.h). The window opens and closes with the object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

// One image: width x height colour numbers (0-15, the EGA palette),
// row-major, top row first. 0 is the background; a monochrome page shows its
// lit pixels as 15.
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
    // Shows the image now; only what changed reaches the screen. The image
    // is copied: the caller may reuse its memory at once.
    virtual void show(const DisplayImage &image) = 0;
    // A key typed at the display, or -1 when none is waiting. Never blocks.
    // Also services the display: window events, and the terminal's resizes
    // and returns from Ctrl-Z (the newest image is drawn again). Call it
    // often, at least between shows. Closing the window reads as Escape
    // (console::key_escape).
    virtual int poll_key() = 0;
    // A line about what is showing (which file, which frame, how to quit):
    // the window's title, the terminal's free last row. Displays without a
    // place for it ignore it.
    virtual void set_caption(const char * /*text*/) {}
};

// width x height pixels whose aspect ratio (width of a pixel over its height)
// is xasp / yasp. Never returns nullptr: the none display is the last resort.
std::unique_ptr<Display> open_display(int width, int height, int xasp, int yasp);

// Where a program gets its display from: open_display, or a test's own.
using DisplayOpener = std::function<std::unique_ptr<Display>(int width, int height, int xasp, int yasp)>;

}  // namespace host
