// line_editor.h — one typed line (a file name at a prompt) being edited:
// a state machine fed with the console's decoded keys and with pasted
// text, which tells after each what of the line is to be shown again. It
// reads nothing and shows nothing itself: each host reads the keys and
// shows the line its own way (a terminal: TerminalEcho below).
//
// USAGE
//   console::LineEditor editor(width);     // the terminal's widths, or nullptr
//   console::TerminalEcho echo({columns, rows, cursor_column});
//   for (;;) {
//       const int key = ...;               // a decoded key (platform/console.h)
//       const auto change = editor.key(key);   // or editor.paste(text)
//       write(echo.show(editor, change));
//       if (change.done) return editor.line();
//       if (change.ended) return nothing;
//   }
//
// KEYS
//   a printable character     goes in at the cursor
//   Left, Right, Home, End    move the cursor, a character at a time
//   Backspace (DEL or Ctrl-H) deletes the character before the cursor;
//   Delete                    the one at the cursor
//   Ctrl-U                    clears the line
//   Enter (CR or LF)          ends the line: done
//   Ctrl-D on an empty line,  end the input: ended (a last line that has
//   key_end_of_input          characters is done instead)
// Anything else (other control bytes, Escape, other extended keys, the
// paste marks) is dropped, never stored. key_extended itself is passed
// over: the extended key's code is the key that follows it.
// Pasted text goes in at the cursor, with its control characters (line
// ends and tabs too) dropped.
//
// CHARACTERS
//   A well-formed UTF-8 character (platform/utf8.h: no overlong form, no
//   surrogate, nothing beyond U+10FFFF) is one character; its bytes are held
//   back until it is whole, so that no half character is ever shown. Every
//   byte of bytes that make no character (one that starts none, a sequence
//   cut short or ill-formed) is a character of its own, a Latin-1 letter
//   say: of the overlong E0 80 80 the line keeps E0, as 80 is a C1 control.
//   C1 controls are control characters too: U+0080 to U+009F, and the raw
//   bytes 0x80 to 0x9F.
//
// WIDTHS
//   Without a CharacterWidth (the page's text screen) each character fills
//   one column and is shown as it is. With one (a UTF-8 terminal), each
//   takes the columns it says; a mark that takes none (a combining accent)
//   belongs to the character before it, so that the keys move over and
//   delete the two as one (at the line's start, with none before it, it is
//   a character of its own, shown on a space); a character of no known
//   width, and a byte of no character, are shown as U+FFFD, one column, as
//   the terminal could show them as nothing at all (the name keeps their
//   bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The columns a character takes on the terminal a line is typed at, as that
// terminal reckons them: 0 for a mark that combines with the character
// before it, -1 for one it has no width for.
using CharacterWidth = int (*)(char32_t code);

class LineEditor {
public:
    static constexpr std::size_t unchanged = static_cast<std::size_t>(-1);

    explicit LineEditor(CharacterWidth width = nullptr) : width_(width) {}

    // What a key or a paste did to the line.
    struct Change {
        // The characters from this one to the end of the line are new and
        // are to be shown again; `unchanged` when none are. The cursor's
        // place is cursor().
        std::size_t redraw_from = unchanged;
        // Characters went: the line may be shorter than it was shown.
        bool shorter = false;
        bool done = false;   // the line is complete: line() holds it
        bool ended = false;  // the input ended before a line
    };

    Change key(int key);
    Change paste(std::string_view text);

    // The line's bytes.
    std::string line() const;
    // Its length, and the cursor's place, in characters (a character with
    // the marks that belong to it).
    std::size_t size() const { return characters_.size(); }
    std::size_t cursor() const { return cursor_; }
    // The bytes of characters [from, to).
    std::string text(std::size_t from, std::size_t to) const;
    // The columns character i takes on the terminal, and the bytes that
    // show it there.
    int columns(std::size_t i) const { return characters_[i].columns; }
    const std::string &shown(std::size_t i) const { return characters_[i].shown; }

    // An empty line, for the next prompt.
    void clear();

private:
    struct Character {
        std::string bytes;
        std::string shown;
        int columns = 1;
    };

    // A character of the line, or a byte of none (raw).
    void insert(std::string character, bool raw);
    void take_byte(unsigned char byte);
    void take_raw_byte(unsigned char byte);
    void flush_pending();
    void mark(std::size_t from);

    CharacterWidth width_;
    std::vector<Character> characters_;
    std::size_t cursor_ = 0;
    // The bytes of a UTF-8 character so far, until it is whole.
    std::string pending_;
    Change change_;
};

// The text of a bracketed paste, taken a byte at a time after its begin
// mark (console::key_paste_begin) up to its end mark, ESC [ 201 ~. Beyond a
// line's room (longest_line) only the end mark is looked for: the text is
// then longer than any line.
class PastedText {
public:
    // True once the end mark is in: text() is then the whole paste.
    bool take(char byte);
    const std::string &text() const { return text_; }

private:
    std::string text_;
    std::string last_;  // the last bytes, as long as the end mark
};

// Where a typed line is shown on a terminal.
struct LineScreen {
    // The terminal's size in cells; columns 0 when it is not known: the line
    // is then taken to fit on its row.
    int columns = 0;
    int rows = 0;
    // The column the terminal's cursor stands at (0 the first), as the
    // terminal told; -1 when it did not. Where a line begins, the line
    // starts there, after its prompt.
    int cursor_column = -1;
};

// The bytes that keep a terminal showing a line as an editor changes it:
// the changed part of the line written again, the cursor moved (CSI n A, B,
// C, D; a carriage return), what is left beyond a line that got shorter
// erased, and a line end ("\r\n") once the line is done. Typed text at the
// end of the line is echoed as it is.
//
// A line longer than the row goes on onto the rows below by the
// terminal's own wrap at the last column (a character too wide for what is
// left of a row goes to the next, as the terminal puts it): no line end is
// ever written inside the line, so that the terminal takes its rows for
// one line. A line that the screen cannot hold shows the part of it around
// the cursor, on the whole screen (CSI row ; column H) from then on. Where
// the size is not known, the line is taken to fit on its row (cursor moves
// CSI n D and CSI n C only, an erase CSI K).
class TerminalEcho {
public:
    explicit TerminalEcho(LineScreen screen = {});

    // After `change` of the editor's line, or after its first key.
    std::string show(const LineEditor &editor, const LineEditor::Change &change);
    // The terminal's size changed to `screen`'s, which says where the cursor
    // stands now: the line is laid out again at the new width. A terminal
    // that joins and wraps its lines again at a new width (most do) keeps
    // the cursor on its character; one that does not leaves it where it was
    // and cuts what went beyond; the cursor's column tells the two apart.
    std::string resize(const LineEditor &editor, LineScreen screen);
    // The screen was another's for a while (the program stopped, and was
    // continued): the whole line is drawn again at the start of the row the
    // cursor is on, the cursor where it was in the line. `screen` is the
    // terminal's size now.
    std::string draw_again(const LineEditor &editor, LineScreen screen);

private:
    struct Place {
        int row = 0;  // from the first row of the line's area
        int column = 0;
        bool operator==(const Place &) const = default;
    };

    bool wraps() const { return screen_.columns > 0; }
    // Places of characters [first_, size] laid out from start_: the last is
    // where a character after the line would go before wrapping (its column
    // may be the row's width).
    std::vector<Place> layout(const LineEditor &editor, std::size_t first, Place start) const;
    // Where the cursor shows for a line laid out so.
    Place cursor_place(const LineEditor &editor, const std::vector<Place> &places, std::size_t first) const;
    // Whether the whole line and the cursor fit on the screen, laid out so.
    bool fits(const LineEditor &editor, std::size_t first, Place start) const;
    // The first character shown on the whole screen, so that the cursor is.
    std::size_t first_for_cursor(const LineEditor &editor) const;
    // From now on the line has the whole screen, shown from its top left
    // corner so that the cursor is on it.
    void take_whole_screen(const LineEditor &editor);
    void move_to(std::string &out, Place to);
    // Writes characters from `from` on, up to the line's end or the end of
    // the screen, erasing first what was there when `erase`.
    void write_from(std::string &out, const LineEditor &editor, const std::vector<Place> &places, std::size_t from,
                    bool erase);
    // Everything from the start of the line's area.
    void redraw(std::string &out, const LineEditor &editor);
    void place_cursor(std::string &out, const LineEditor &editor, const std::vector<Place> &places);
    std::string show_unwrapped(const LineEditor &editor, const LineEditor::Change &change);

    LineScreen screen_;
    // The line has the whole screen, its characters from first_ on shown
    // from the top left corner.
    bool whole_screen_ = false;
    std::size_t first_ = 0;
    Place start_;  // where character first_ goes
    // Where the terminal's cursor is; column == screen_.columns: it wrote
    // the last column, and the next character goes onto the next row.
    Place at_;
    int rows_made_ = 1;      // rows of the area that the screen has
    std::size_t drawn_ = 0;  // characters shown after the last change
};

}  // namespace console
