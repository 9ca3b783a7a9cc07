#include "cli.h"

#include <iostream>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kinevue::run_kinevue(args, std::cout, std::cerr, open_display);
}
