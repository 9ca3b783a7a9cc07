#include "cli.h"

#include <iostream>

#include "standard_streams.h"

int main(int argc, char **argv)
{
    host::open_standard_streams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kinevue::run_kinevue(args, std::cout, std::cerr, open_display);
}
