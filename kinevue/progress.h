// progress.h — what an export tells its user on a terminal: while a long
// one runs, a bar on standard error that erases itself when it ends; then a
// line of what was written:
//
//   told.gif: 10 frames, 640×452, 12 345 bytes
//
// Nothing of the kind when standard error is not a terminal: a script's log
// gets the errors and warnings only.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/clock.h"

namespace kinevue {

// Where the messages go, and what it shows.
struct Telling {
    bool on_terminal = false;  // standard error is a terminal: tell progress and results
    bool utf8 = false;         // its characters are UTF-8 (× in a size, else x)
    int columns = 80;          // its width
    // An export shows its bar once it has run this long.
    std::chrono::milliseconds bar_after{500};
};

// The telling for this process's standard error.
Telling telling_on_stderr();

// The progress of one export of `steps` steps (frames), told on `err`; how
// long it has run is `clock`'s.
class ExportProgress {
public:
    ExportProgress(std::ostream &err, const Telling &telling, host::Clock &clock, std::string what, int steps);
    ~ExportProgress() { finish(); }
    ExportProgress(const ExportProgress &) = delete;
    ExportProgress &operator=(const ExportProgress &) = delete;

    // One more step done.
    void advance();
    // The bar, if it was shown, is erased: the export ended, well or not.
    void finish();

private:
    void draw();

    std::ostream &err_;
    Telling telling_;
    host::Clock &clock_;
    std::string what_;
    int steps_;
    int done_ = 0;
    int shown_percent_ = -1;  // -1 while no bar is on the terminal
    host::ClockTime start_;
};

// "told.gif: 10 frames, 640×452, 12 345 bytes" for what was written;
// `name` as the user named it ("-" is standard output), shown as on a
// terminal (platform/terminal_text.h), as are the names on the bar.
std::string export_summary(const std::string &name, int frames, int width, int height, std::uint64_t bytes,
                           bool utf8);

}  // namespace kinevue
