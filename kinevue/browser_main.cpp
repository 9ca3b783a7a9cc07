/*
 * Runs the dialogue on console input, standard streams and page canvas.
 */
#include "browser_main.h"

#include "dialogue.h"

#include <iostream>

#include "canvas_display.h"

int kinevue::browser_main()
{
    return run_dialogue(console_input(), std::cout, std::cerr, web::open_canvas, host::clock());
}
