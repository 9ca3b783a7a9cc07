// clock.h — the time of the host, for pacing: each host defines these two
// functions (the POSIX host in host/clock.cpp).
//
// The time points are of the steady clock: they only ever go forward, and a
// change of the wall-clock time does not move them.
#pragma once

#include <chrono>

namespace host {

using ClockTime = std::chrono::steady_clock::time_point;

// Now.
ClockTime now();

// Returns at `when` or a little after it, at once when it has passed. A
// host may serve its own events meanwhile (the browser's page keeps
// running); what the caller sees is only that the time has come.
void sleep_until(ClockTime when);

}  // namespace host
