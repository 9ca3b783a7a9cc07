// clock.h — the time of the host, for pacing and for deadlines. The
// programs read the time and sleep through a Clock only; a wait for input
// (Display::wait_for_input) lasts what the clock says is left.
//
// Each host gives its own (host::clock(): the POSIX host's in
// host/clock.cpp, the page's in web/clock.cpp). The live screen, the player
// and an export's progress take the clock they are handed, so that a test
// can hand them one whose time it moves itself, and nothing of theirs waits
// for real time.
//
// The time points are of the steady clock: they only ever go forward, and a
// change of the wall-clock time does not move them.
#pragma once

#include <chrono>

namespace host {

using ClockTime = std::chrono::steady_clock::time_point;

class Clock {
public:
    // Now.
    virtual ClockTime now() = 0;
    // Returns at `when` or a little after it, at once when it has passed. A
    // host may serve its own events meanwhile (the browser's page keeps
    // running); what the caller sees is only that the time has come.
    virtual void sleep_until(ClockTime when) = 0;

protected:
    // Never deleted through this interface: the host's clock lives as long
    // as the process, a test's as long as the test.
    ~Clock() = default;
};

// The host's clock: the steady clock, its sleeps in the kernel (on the page,
// yielding to the page).
Clock &clock();

}  // namespace host
