// fake_clock.h — a clock for tests (platform/clock.h) whose time moves only
// when it is told to: a sleep ends at once, at its deadline, and advance()
// lets time pass as a wait would. Nothing that runs by it waits for real
// time, so a test of pacing neither sleeps nor depends on how busy the
// machine is.
//
// USAGE
//   test_clock::FakeClock clock;
//   use_live_screen(hold, opener, clock);      // or play_movie(..., clock, ...)
//   clock.sleeps                                // every sleep asked for, in order
//   clock.on_sleep = [&](const Sleep &s) {...}; // called as a sleep begins
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace test_clock {

using namespace std::chrono_literals;

// One sleep: asked for at `from`, until `until` (which may have passed).
struct Sleep {
    host::ClockTime from;
    host::ClockTime until;
};

class FakeClock final : public host::Clock {
public:
    host::ClockTime now() override { return now_; }

    void sleep_until(host::ClockTime when) override
    {
        sleeps.push_back({now_, when});
        if (on_sleep) on_sleep(sleeps.back());
        now_ = std::max(now_, when);
    }

    // Time passes, as in a wait for something that did not come.
    void advance(host::ClockTime::duration by) { now_ += by; }

    // Where the clock started: an hour into the steady clock, as in a
    // machine that has been up a while.
    static constexpr host::ClockTime start = host::ClockTime{} + 1h;

    std::vector<Sleep> sleeps;
    // Called with each sleep when it begins, before the time moves: what
    // the sleeper shows meanwhile is there to be looked at.
    std::function<void(const Sleep &)> on_sleep;

private:
    host::ClockTime now_ = start;
};

}  // namespace test_clock
