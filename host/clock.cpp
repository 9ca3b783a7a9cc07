// clock.cpp — the host's clock (platform/clock.h) on a POSIX system: the
// steady clock, and a sleep of the thread that a signal does not cut short.
#include "platform/clock.h"

#include <thread>

namespace host {

ClockTime now() { return std::chrono::steady_clock::now(); }

void sleep_until(ClockTime when) { std::this_thread::sleep_until(when); }

}  // namespace host
