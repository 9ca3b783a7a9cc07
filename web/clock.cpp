// clock.cpp — the host's clock (platform/clock.h) on the page. A wait yields
// to the page, so that it draws the canvas and takes keys meanwhile.
//
// The browser's timers fire no sooner than about 4 ms after they are set, so
// a wait of less than that would be a wait of 4 ms: the pacing of many short
// drawing calls would stretch. A deadline less than 4 ms away therefore
// returns at once; the caller's next deadline builds on this one, so the
// schedule is kept over the calls that follow.
#include "platform/clock.h"

#include <emscripten.h>

namespace host {

namespace {

constexpr double shortest_wait_ms = 4.0;

class PageClock final : public Clock {
public:
    ClockTime now() override { return std::chrono::steady_clock::now(); }

    void sleep_until(ClockTime when) override
    {
        const double ahead_ms = std::chrono::duration<double, std::milli>(when - now()).count();
        if (ahead_ms >= shortest_wait_ms) emscripten_sleep(static_cast<unsigned>(ahead_ms));
    }
};

constinit PageClock page_clock;

}  // namespace

Clock &clock() { return page_clock; }

}  // namespace host
