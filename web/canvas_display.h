// canvas_display.h — the page's display: its canvas (canvas_display.cpp).
#pragma once

#include <memory>

#include "platform/display.h"

namespace web {

// The canvas, showing images of `format` at the screen's shape, in place of
// the text screen until the display is destroyed. Its keys are those typed
// on the page.
std::unique_ptr<host::Display> open_canvas(const host::DisplayFormat &format);

}  // namespace web
