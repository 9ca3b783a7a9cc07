/*
 * Runs the dialogue on console streams, passing the canvas opener uncalled.
 */
#include "page_main.h"

#include "dialogue.h"

#include <iostream>

#include "display.h"

int kinevue::page_main()
{
    return run_dialogue(console_input(), std::cout, std::cerr, web::open_canvas, host::clock());
}
