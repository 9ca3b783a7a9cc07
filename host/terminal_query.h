// terminal_query.h — asking a terminal what it can draw, and reading its
// replies. Pure: no descriptors here; the display writes the request, feeds
// what the terminal sends back into a ReplyParser, and stops waiting when the
// parser is done or a deadline passes.
//
// The request asks, in this order:
//   - the kitty graphics query for a 1 x 1 image (answered with "OK" by a
//     terminal that has that protocol, ignored by the others);
//   - optionally, the text area's and one cell's size in pixels (CSI 14 t,
//     CSI 16 t), for terminals whose TIOCGWINSZ has no pixel size;
//   - primary device attributes (CSI c) last: every terminal answers it, so
//     its reply ends the wait. Attribute 4 means sixel.
//
// The bytes are read a sequence at a time as the key decoder reads them
// (platform/escape_sequences.h). Replies are input from outside and are
// parsed strictly: numbers as whole numbers of at most nine digits, every
// buffer bounded. A reply-shaped sequence that breaks these rules is
// dropped. Every byte that is not part of a reply (a key typed during the
// wait, an arrow key's sequence) is kept, in order, in typed().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace terminal_query {

// The bytes to write to the terminal.
std::string request(bool ask_pixel_sizes);

struct Replies {
    bool device_attributes = false;  // the CSI ? ... c reply came
    bool sixel = false;              // ... and it has attribute 4
    bool kitty_answered = false;     // a reply to the kitty query came
    bool kitty = false;              // ... and it said OK
    int text_width = 0;              // CSI 4 ; height ; width t, pixels
    int text_height = 0;
    int cell_width = 0;              // CSI 6 ; height ; width t, pixels
    int cell_height = 0;
};

class ReplyParser {
public:
    // At most this many typed bytes are kept; more in one wait are dropped.
    static constexpr std::size_t max_typed = 256;

    void feed(std::string_view bytes);
    // The wait is over: a sequence cut short is handed on as typed bytes
    // (a lone ESC is the Escape key), except a kitty reply cut short.
    void finish();

    // True once the device attributes came: nothing more to wait for.
    bool done() const { return replies_.device_attributes; }
    const Replies &replies() const { return replies_; }
    const std::string &typed() const { return typed_; }

private:
    // Takes the sequences that the bytes so far hold whole.
    void take(bool more_may_come);
    void type(std::string_view bytes);
    // A control sequence: ESC [ params final.
    void control_sequence(std::string_view sequence);
    // The body of a string: ESC _ body ESC \ (or BEL).
    void application_string(std::string_view body);

    std::string unread_;  // the bytes of a sequence not yet whole
    Replies replies_;
    std::string typed_;
};

// The picture types a terminal display can draw.
enum class Picture { symbols, sixel, kitty, iterm };

// The environment's hints, each nullptr when unset.
struct Environment {
    const char *term = nullptr;
    const char *term_program = nullptr;
    const char *kitty_window_id = nullptr;
};

// What to draw with: the terminal's own replies first (kitty, then sixel),
// then the environment's hints; symbols when nothing says more. Inside tmux
// or screen only a sixel reply from the multiplexer itself counts.
Picture choose_picture(const Replies &replies, const Environment &environment);

}  // namespace terminal_query
