// The viewer's command line: arguments split from the input at NUL bytes,
// through parse_options; every PNG pattern it accepts is then used to make
// names (a plain name only with --frame), and the first argument is tried
// as a pattern on its own.
#include "cli.h"
#include "encoders.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0')
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }

    kinevue::Options options;
    std::string error;
    const bool parsed = kinevue::parse_options(args, options, error);
    if (parsed == !error.empty()) __builtin_trap();
    if (parsed && !options.help && !options.version && options.files.empty()) __builtin_trap();
    if (parsed && options.png_pattern) {
        kinevue::NamePattern pattern;
        std::string reason;
        if (!pattern.parse(*options.png_pattern, reason)) __builtin_trap();
        // A plain name is taken only for one frame; numbered names hold the
        // frame's number.
        if (!pattern.numbered() && !options.frame) __builtin_trap();
        for (const int number : {0, 7, 12345, std::numeric_limits<int>::max()})
            if (pattern.numbered() && pattern.name(number).find(std::to_string(number)) == std::string::npos)
                __builtin_trap();
    }

    kinevue::NamePattern pattern;
    std::string reason;
    if (pattern.parse(args.front(), reason)) {
        (void)pattern.name(0);
        (void)pattern.name(std::numeric_limits<int>::max());
    } else if (reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
