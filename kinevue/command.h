// command.h — what the viewer does with its movie files once it knows what
// is asked: read and join them, then play them or write its outputs. The
// command line (cli.h) and the dialogue (dialogue.h) both end here.
//
// Portable: it builds for the page too. Its outputs are written through the
// file interface (platform/file_io.h), whole or not at all: natively the
// file on disc, on the page the page's file and its download. The movie
// saved as movie bytes is the only output made here; the pictures and the
// page (GIF, PNG, --html) come from the exports that the native command
// line hands in, as only it links their encoders.
#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_io.h"
#include "platform/terminal_text.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "movie_reader.h"
#include "player.h"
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
    std::optional<std::string> html_path;
    std::optional<int> frame;
    bool exact_pixels = false;
    bool help = false;
    bool version = false;
};

// The movie that a command's files make, as the outputs see it.
struct CommandMovie {
    const Movie &movie;
    const std::vector<PlayedFile> &files;  // where its frames came from, in order
    int first = 0;  // the frames in use: all, or the one of --frame
    int count = 0;
};

// What a command writes, checked whole before anything is written, then
// written file by file in order: one file named `path`, or one file a frame
// of those in use, named `numbered(frame)` (the PNG pictures). `what` names
// it in the messages; on a terminal, what was written is told with its
// pictures' size, width x height (progress.h). `produce` hands the bytes of
// the file of `frame` (any frame, for a one-file output) to a sink in
// order, calls `step` after each frame it has put in a one-file output, and
// returns false to give up. `bytes`: the size of a one-file output where it
// is known before it is written (the saved movie's), else 0.
struct Output {
    std::string what;
    std::string path;
    std::function<std::string(int frame)> numbered;
    int width = 0;
    int height = 0;
    std::function<bool(int frame, const ByteSink &sink, const std::function<void()> &step)> produce;
    std::uint64_t bytes = 0;
};

// An output's name as the messages show it: "standard output" for -.
host::Shown output_name(const std::string &path);

// Adds the outputs other than the saved movie that the options ask for;
// false, once `err` says why, when one of them cannot be made at all. The
// outputs may refer to the options and the movie: they are written before
// execute() returns.
using Exports = std::function<bool(const Options &, const CommandMovie &, std::vector<Output> &, std::ostream &err)>;

// What the options ask for, once they are known to be well formed (by
// parse_options or by the dialogue); returns the exit status. A movie plays
// on a display from `open`, paced by `clock`, which also times the outputs'
// progress. `telling` says whether `err` is a terminal, where outputs tell
// their progress and what they wrote (progress.h). Options that ask for
// exports need `exports`.
int execute(const Options &options, std::ostream &out, std::ostream &err, const host::DisplayOpener &open,
            host::Clock &clock, const Telling &telling = {}, const Exports &exports = {});

}  // namespace kinevue
