// power_on.h — a test's machine, just switched on, in the mode the test names.
#pragma once

#include "graphics.h"
#include "hardware.h"

// Clears the adapters, registers both driver images and enters the mode.
// Returns what graphresult() says of it: grOk, or the failure.
inline int power_on(int driver, int mode)
{
    machine::reset_machine();
    registerbgidriver(EGAVGA_driver);
    registerbgidriver(Herc_driver);
    initgraph(&driver, &mode, "");
    return graphresult();
}
