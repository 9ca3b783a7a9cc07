// live_screen.h — the screen of the machine, live: the visual page of the
// emulated adapter shown on this machine's display while a program draws.
// The one bridge between the graphics library and a host: it sees the
// adapter's memory, and of the host only its display and its clock
// (platform/), so that every host links it alike.
//
// USAGE (in main, before the run)
//   use_live_screen(last_frame_hold, host::open_display, host::clock());
//
// From then on initgraph opens a display from the opener and
// closegraph closes it, restoring the terminal, after the last state has
// stayed up for last_frame_hold. With a visible display every
// drawing call takes drawing_call_time, as on the old machines, so a frame
// of a few hundred calls takes about a second and drawing on the
// visual page can be watched; the display gets at most one update every
// update_interval, always the newest state, and always the state that a
// setvisualpage makes visible. With the none display nothing waits.
// Every wait and every time it looks at are the clock's: the host's clock
// may serve the host's events during a wait, and a test's clock lets no
// real time pass.
#pragma once

#include <chrono>
#include <memory>

#include "graphics.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace live_screen {

constexpr std::chrono::microseconds drawing_call_time{4250};
constexpr std::chrono::milliseconds update_interval{40};
// Time spent showing an update is taken from the calls that follow, up to
// this much; time the program spends between calls is its own.
constexpr std::chrono::milliseconds pacing_slack{20};

}  // namespace live_screen

// Installs the live screen as the graphics layer's screen observer, with
// displays from `opener` and time from `clock`: a host's own
// (host::open_display, host::clock()), or for tests that watch the live
// screen, a display and a clock of their own. The clock must outlast the
// use.
void use_live_screen(std::chrono::microseconds last_frame_hold, host::DisplayOpener opener, host::Clock &clock);
