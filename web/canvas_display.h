// canvas_display.h — the page's display: its canvas (canvas_display.cpp).
#pragma once

#include <memory>

#include "platform/display.h"

namespace web {

// The canvas, showing width x height pixels at the screen's shape (a pixel
// xasp / yasp as wide as it is high), in place of the text screen until the
// display is destroyed. Its keys are those typed on the page.
std::unique_ptr<host::Display> open_canvas(int width, int height, int xasp, int yasp);

}  // namespace web
