// x_titles.h — the top-level windows on an X server by their names: the
// names, where the mapped ones are, and a key typed at one of them. Apart from the tests, because
// Xlib's macros clash with the names of GoogleTest and of the display.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> window_titles(const std::string &display_name);

// A named top-level window that is mapped: its name and its place on the
// root window.
struct MappedWindow {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<MappedWindow> mapped_windows(const std::string &display_name);

// Sends the key named `keysym` ("q", "space") to the top-level window whose
// name is `title`, as pressed and released there; false when there is no
// such window.
bool type_at_window(const std::string &display_name, const std::string &title, const char *keysym);
