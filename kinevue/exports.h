// exports.h — the outputs of the command line beyond the saved movie: the
// animated GIF (--gif), the PNG pictures (--png) and the page that plays the
// movie in a browser (--html). Native only: they link the encoders.
#pragma once

#include "command.h"

namespace kinevue {

// The Exports of command.h for the options' --gif, --png and --html.
bool add_exports(const Options &options, const CommandMovie &movie, std::vector<Output> &outputs, std::ostream &err);

}  // namespace kinevue
