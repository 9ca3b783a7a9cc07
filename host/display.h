// display.h — showing a screen image on this machine: in the terminal, in a
// window, or nowhere. The display itself is the host's interface in
// platform/display.h; here is how this host chooses one.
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
//   A window that cannot be opened falls back to the terminal.
//
// For a program whose pictures are what its user came for (the viewer:
// open_display_for_viewing), the choice follows where the user looks, not
// where stdout goes: the window on a local desktop, whatever stdout and
// TERM are; else the terminal, which is stdout when that is a terminal and
// otherwise the controlling terminal (stdout is a log or a pipe), when TERM
// is usable; none when there is neither. A forced terminal is that terminal. The terminal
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
// terminal (/dev/tty) when the terminal drawn on is that one.
//
// A window whose X server goes away is dropped: the loss is reported once on
// stderr, and from then on the display is not visible and shows nothing.
//
// Lifetime: the terminal display enters graphics mode (alternate screen, no
// cursor, no echo) when it is opened and leaves it when it is destroyed, and
// also on every signal that ends the program, on exit(), and on Ctrl-Z (see
// terminal.h). The window opens and closes with the object.
#pragma once

#include <memory>

#include "platform/display.h"

namespace host {

// A display of images of `format`, chosen as above: this host's
// DisplayOpener. Never returns nullptr: the none display is the last
// resort.
std::unique_ptr<Display> open_display(const DisplayFormat &format);

// The same, chosen where the user looks (see above): the viewer's opener.
std::unique_ptr<Display> open_display_for_viewing(const DisplayFormat &format);

}  // namespace host
