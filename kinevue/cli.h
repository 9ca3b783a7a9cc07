// cli.h — the kinevue command: its options, its messages and exit statuses.
//
//   kinevue [OPTION]... FILE...
//
// Exit status 0 on success, 1 on failure (a file that cannot be read or
// written, a movie that cannot be made sense of), 2 for a usage error.
// Messages go to `err` only; `out` carries --help and --version.
#pragma once

#include "platform/clock.h"
#include "platform/display.h"

#include <iosfwd>
#include <string>
#include <vector>

#include "command.h"

namespace kinevue {

// Options from the arguments after the program name. False, with the reason
// in `error`, for a usage error.
bool parse_options(const std::vector<std::string> &args, Options &options, std::string &error);

// The whole command; returns its exit status. A movie plays on a display
// from `open`, paced by `clock`.
int run_kinevue(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
               const host::DisplayOpener &open, host::Clock &clock, const Telling &telling = {});

}  // namespace kinevue
