// dialogue.h — kinevue started without a movie file: the dialogue that the
// movie maker's closing text describes.
//
//   1. A menu: 'r' or 'R' replays rasterized images; Escape or 'q' leaves
//      (status 0); any other key shows the menu again.
//   2. The files, one name a line ("First file: ", "Second file: ", ...),
//      until a line DONE in any case. A name that cannot be read as a movie
//      is told and asked again, and so is a file from another adapter than
//      the first one's.
//   3. "Save the movie?", one key, y or n. On yes, a file name: the frames
//      of all the files are written, in order, as one movie file.
//   4. Every frame of every file plays in order, over and over, until
//      Escape or q.
// Saving and playing are the command's own (execute() in cli.h), so they
// behave as `kinevue FILE... --save OUT` and `kinevue FILE...` do; with no
// display to play on, the dialogue can still save and playing fails.
//
// Keys and lines are read as the movie maker reads them (console.h): single
// keys on a terminal, a byte a key when piped; a name is a whole line, with
// the blanks around it taken off, and blank lines are passed over.
// The end of the input before the dialogue is through ends it with status 1,
// and so does a line longer than console::longest_line bytes, with a message.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "progress.h"

#include <iosfwd>
#include <string>

namespace kinevue {

// Where the dialogue's keys and lines come from.
class DialogueInput {
public:
    virtual ~DialogueInput() = default;
    // The next key, or console::key_end_of_input.
    virtual int read_key() = 0;
    // The next line, without its line end, as console::read_line() gives
    // it: read, the end of the input before a line, or a line too long.
    virtual console::Typed read_line(std::string &line) = 0;
};

// Standard input through the console, as the movie maker reads it.
DialogueInput &console_input();

// Runs the dialogue; returns the exit status. The movie plays on a display
// from `open`, paced by `clock`. A save tells on `err` what `telling` lets
// it (progress.h).
int run_dialogue(DialogueInput &input, std::ostream &out, std::ostream &err, const host::DisplayOpener &open,
                 host::Clock &clock, const Telling &telling = {});

// "first", "second", ... "tenth", then "11th", "12th", "21st" and so on.
std::string ordinal(int number);

}  // namespace kinevue
