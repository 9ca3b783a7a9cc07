// cli.h — the kinevue command: its options, its messages and exit statuses.
//
//   kinevue [OPTION]... FILE...
//
// Exit status 0 on success, 1 on failure (a file that cannot be read or
// written, a movie that cannot be made sense of), 2 for a usage error.
// Messages go to `err` only; `out` carries --help and --version.
#pragma once

#include "display.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movie_reader.h"
#include "progress.h"

namespace kinevue {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

struct Options {
    std::vector<std::string> files;  // played or exported as one movie, in order
    std::optional<std::string> save_path;  // --save: the joined movie
    FormatChoice format;
    int fps = 10;
    std::optional<std::string> gif_path;
    std::optional<std::string> png_pattern;
    std::optional<int> frame;
    bool exact_pixels = false;
    bool help = false;
    bool version = false;
};

// Options from the arguments after the program name. False, with the reason
// in `error`, for a usage error.
bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error);

// What the options ask for, once they are known to be well formed (by
// parse_options or by the dialogue); returns the exit status. `telling`
// says whether `err` is a terminal, where exports tell their progress and
// what they wrote (progress.h).
int execute(const Options &options, std::ostream &out, std::ostream &err, const host::DisplayOpener &open,
            const Telling &telling = {});

// The whole command; returns its exit status.
int run_kinevue(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
               const host::DisplayOpener &open, const Telling &telling = {});

}  // namespace kinevue
