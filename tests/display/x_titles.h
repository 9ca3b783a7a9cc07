// x_titles.h — the names of the top-level windows on an X server. Apart from
// the tests, because Xlib's macros clash with the names of GoogleTest and of
// the display.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> window_titles(const std::string &display_name);
