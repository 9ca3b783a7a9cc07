// display.h — what a host gives to show screen images: a display that shows
// finished images, and the way a program opens one.
//
// A display only looks at finished images that it is handed; it never draws.
// The live screen hands it the visual page of the emulated adapter; the
// viewer hands it the frames of a movie file. Each host has displays of its
// own (the POSIX host: none, terminal, window; see host/display.h for how it
// chooses) and hands out the opener that picks one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace host {

class PlayerControls;  // player_controls.h

// A colour, as red, green and blue of 0 to 255: a display's, a picture's.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};

// The colour written 0xRRGGBB.
constexpr Rgb rgb(std::uint32_t rrggbb)
{
    return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
            static_cast<std::uint8_t>(rrggbb)};
}

// The colour of each colour number 0-15 of an image.
using Palette = std::array<Rgb, 16>;

// The palette of sixteen colours written 0xRRGGBB.
constexpr Palette palette_of(const std::uint32_t (&rrggbb)[16])
{
    Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = rgb(rrggbb[i]);
    return palette;
}

// What a display is opened to show, as its caller knows it (the host knows
// nothing of the adapters): images of width x height colour numbers, each
// in its colour of `palette`. The screen that the images come from had
// pixels xasp / yasp as wide as they are high, so that at its shape, in
// square pixels, an image is `shown_height` rows high.
struct DisplayFormat {
    int width = 0;
    int height = 0;
    int xasp = 1;
    int yasp = 1;
    int shown_height = 0;
    Palette palette{};
};

// One image: width x height colour numbers (0-15, of the display's
// palette), row-major, top row first. 0 is the background; a monochrome
// page shows its lit pixels as 15.
struct DisplayImage {
    int width = 0;
    int height = 0;
    const std::uint8_t *pixels = nullptr;
};

class Display {
public:
    virtual ~Display() = default;
    // Which display it is: on POSIX "none", "terminal" or "window".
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
    // Once poll_key() has returned -1: sleeps until it may have something,
    // a key or an event to service (a window event, a resize, a return from
    // Ctrl-Z), or until timeout_ms milliseconds have passed (-1: no limit).
    // It may return early, on any signal too; nothing else wakes it, so a
    // paused player costs nothing. A display that can get no input (none, a
    // lost window) waits out the timeout; without one, until a signal.
    virtual void wait_for_input(int timeout_ms) = 0;
    // A line about what is showing (which file, which frame, how to quit):
    // the window's title, the terminal's free last row. Displays without a
    // place for it ignore it.
    virtual void set_caption(const char * /*text*/) {}
    // The controls beside the picture, other than the keys, that a player
    // is to tell and to ask (player_controls.h); nullptr for a display that
    // has none.
    virtual PlayerControls *controls() { return nullptr; }
};

// Where a program gets its display from: a host's chooser, or a test's own,
// for images of `format`. An opener never returns nullptr: a display that
// shows nothing is its last resort.
using DisplayOpener = std::function<std::unique_ptr<Display>(const DisplayFormat &format)>;

}  // namespace host
