// line_editor.h — one typed line (a file name at a prompt) being edited:
// a state machine fed with the console's decoded keys and with pasted
// text, which tells after each what of the line is to be shown again. It
// reads nothing and shows nothing itself: each host reads the keys and
// shows the line its own way (a terminal: echo_on_terminal below).
//
// USAGE
//   console::LineEditor editor;
//   std::size_t shown = 0;                 // where the terminal's cursor is, in the line
//   for (;;) {
//       const int key = ...;               // a decoded key (platform/console.h)
//       const auto change = editor.key(key);   // or editor.paste(text)
//       write(echo_on_terminal(editor, change, shown));
//       if (change.done) return editor.line();
//       if (change.ended) return nothing;
//   }
//
// KEYS
//   a printable character     goes in at the cursor
//   Left, Right, Home, End    move the cursor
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
//   bytes 0x80 to 0x9F. Each character is taken to fill one column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class LineEditor {
public:
    static constexpr std::size_t unchanged = static_cast<std::size_t>(-1);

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
    // Its length, and the cursor's place, in characters.
    std::size_t size() const { return characters_.size(); }
    std::size_t cursor() const { return cursor_; }
    // The bytes of characters [from, to).
    std::string text(std::size_t from, std::size_t to) const;

    // An empty line, for the next prompt.
    void clear();

private:
    void insert(std::string character);
    void take_byte(unsigned char byte);
    void take_raw_byte(unsigned char byte);
    void flush_pending();
    void mark(std::size_t from);

    std::vector<std::string> characters_;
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

// The bytes that bring a terminal's line up to date after `change`: cursor
// moves (CSI n D, CSI n C), the changed end of the line, and, when the line
// got shorter, an erase of what is left beyond it (CSI K); a line end
// ("\r\n") once the line is done. Typed text at the end of the line is
// echoed as it is. `shown_cursor` is where the terminal's cursor is in the line (in
// characters, 0 at the line's start) and is moved along. The line is taken
// to fit on the terminal's row.
std::string echo_on_terminal(const LineEditor &editor, const LineEditor::Change &change, std::size_t &shown_cursor);

}  // namespace console
