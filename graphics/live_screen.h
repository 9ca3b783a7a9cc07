// live_screen.h — the screen of the machine, live: the visual page of the
// emulated adapter shown on this machine's display while a program draws.
//
// USAGE (in main, before the run)
//   use_live_screen(last_frame_hold);
//
// From then on initgraph opens a display (open_display in display.h) and
// closegraph closes it, restoring the terminal, after the last state has
// stayed up for last_frame_hold. With a visible display every
// drawing call takes drawing_call_time, as on the old machines, so a frame
// of a few hundred calls takes about a second and drawing on the
// visual page can be watched; the display gets at most one update every
// update_interval, always the newest state, and always the state that a
// setvisualpage makes visible. With the none display nothing waits.
#pragma once

#include <chrono>
#include <memory>

#include "display.h"
#include "graphics.h"

namespace live_screen {

constexpr std::chrono::microseconds drawing_call_time{4250};
constexpr std::chrono::milliseconds update_interval{40};
// Time spent showing an update is taken from the calls that follow, up to
// this much; time the program spends between calls is its own.
constexpr std::chrono::milliseconds pacing_slack{20};

}  // namespace live_screen

// Installs the live screen as the graphics layer's screen observer.
void use_live_screen(std::chrono::microseconds last_frame_hold);

// The same with displays from `opener` instead of open_display: for tests
// that watch the live screen through a display of their own.
void use_live_screen(std::chrono::microseconds last_frame_hold, host::DisplayOpener opener);
