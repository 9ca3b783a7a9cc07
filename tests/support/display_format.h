// display_format.h — what a display is opened with for a test's images of
// width x height pixels of aspect xasp : yasp: at the screen's shape, in the
// EGA's colours, as the live screen opens one.
#pragma once

#include "hardware.h"
#include "page_format.h"
#include "platform/display.h"

inline host::DisplayFormat ega_display_format(int width, int height, int xasp, int yasp)
{
    return {width, height, xasp, yasp, machine::shown_height(height, xasp, yasp), host::palette_of(machine::ega_palette)};
}
