// x_titles.h — the top-level windows on an X server, waited for by their
// titles. Apart from the tests, because Xlib's macros clash with the names of
// GoogleTest and of the display.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Waits until `done` holds for the titles of the top-level windows that are
// mapped (an untitled one counts as ""), for at most `limit`. The wait wakes
// on the server's events: a window created, mapped, unmapped or renamed.
// True when `done` held; the titles last seen are in *titles.
bool wait_for_windows(const std::string &display_name,
                      const std::function<bool(const std::vector<std::string> &)> &done,
                      std::chrono::milliseconds limit, std::vector<std::string> *titles = nullptr);

// Until at least one top-level window is mapped.
bool wait_for_a_mapped_window(const std::string &display_name, std::chrono::milliseconds limit);
