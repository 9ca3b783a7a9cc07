// x_titles.h — the top-level windows on an X server by their names: the
// names, where the mapped ones are, waiting for a window to be mapped or
// named, and a key typed at one of them. Apart from the tests, because Xlib's macros clash with the names
// of GoogleTest and of the display.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

std::vector<std::string> window_titles(const std::string &display_name);

// A top-level window that is mapped: its name ("" for none) and its place
// on the root window.
struct MappedWindow {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<MappedWindow> mapped_windows(const std::string &display_name);

// Waits until `done` holds for the titles of the top-level windows that are
// mapped (an untitled one counts as ""), for at most `limit`. The wait wakes
// on the server's events: a window created, mapped, unmapped or renamed.
// True when `done` held; the titles last seen are in *titles.
bool wait_for_windows(const std::string &display_name,
                      const std::function<bool(const std::vector<std::string> &)> &done,
                      std::chrono::milliseconds limit, std::vector<std::string> *titles = nullptr);

// Until at least one top-level window is mapped.
bool wait_for_a_mapped_window(const std::string &display_name, std::chrono::milliseconds limit);

// Until a mapped top-level window has the title `title`.
bool wait_for_title(const std::string &display_name, const std::string &title, std::chrono::milliseconds limit);

// Sends the key named `keysym` ("q", "space") to the top-level window whose
// name is `title`, as pressed and released there; false when there is no
// such window.
bool type_at_window(const std::string &display_name, const std::string &title, const char *keysym);
