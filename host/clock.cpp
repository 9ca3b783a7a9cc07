// clock.cpp — the host's clock (platform/clock.h) on a POSIX system: the
// steady clock, and a sleep of the thread in the kernel that a signal does
// not cut short.
#include "platform/clock.h"

#include <thread>

namespace host {

namespace {

class SteadyClock final : public Clock {
public:
    ClockTime now() override { return std::chrono::steady_clock::now(); }
    void sleep_until(ClockTime when) override { std::this_thread::sleep_until(when); }
};

// Never destroyed, so that it serves to the end of the process.
constinit SteadyClock steady;

}  // namespace

Clock &clock() { return steady; }

}  // namespace host
