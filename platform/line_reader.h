// line_reader.h — the console's words and lines (read_word() and
// read_line() of platform/console.h), read the same way on every host: the
// line editor's loop for a line typed at a terminal or a page, and the words
// and lines taken from what is left of the input. A host gives only the raw
// material: the next bytes of a stream, or, for a typed line, the next key,
// a paste's text and the echo.
//
// USAGE (a host's console)
//   console::InputText typed([](std::string &bytes) {
//       std::string line;
//       const console::Typed typed = console::type_line(my_keys, line);
//       if (typed == console::Typed::read) bytes += line + '\n';
//       return typed;
//   });
//   console::Typed read_word(std::string &word) { return typed.read_word(word); }
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/line_editor.h"

namespace console {

// What a host gives the line editor's loop.
class LineKeys {
public:
    // What next_key() hands over, instead of a key, when the line is to be
    // drawn again: the terminal's size changed (screen() tells the new
    // one), or the screen was another's a while (the program was stopped,
    // then continued in the foreground).
    static constexpr int resized = -2;
    static constexpr int given_back = -3;

    virtual ~LineKeys() = default;
    // The next key, decoded (platform/console.h); key_end_of_input once
    // there are none.
    virtual int next_key() = 0;
    // The text of a paste, once its begin mark (key_paste_begin) was the
    // last key: PastedText of line_editor.h.
    virtual std::string pasted_text() = 0;
    // Shows `bytes` where the line is typed: what TerminalEcho says.
    virtual void echo(const std::string &bytes) = 0;
    // Where the line is shown, asked when it begins and again each time it
    // is drawn again; and the widths of its characters there. A screen
    // whose size is not known: the line taken to fit on its row; no widths
    // (the page's text screen, a cell a character): each character one
    // column.
    virtual LineScreen screen() { return {}; }
    virtual CharacterWidth widths() { return nullptr; }
};

// One line typed with the line editor (line_editor.h), echoed as it
// changes: read, with the line without its line end; end_of_input for
// Ctrl-D, or the end of the input, on an empty line; too_long as soon as the
// line grows beyond longest_line bytes: nothing of that last change is
// echoed, and no more keys are read.
Typed type_line(LineKeys &keys, std::string &line);

// The words and lines of one input: the bytes read of it and not yet taken,
// and the host's way to read more.
class InputText {
public:
    // Appends the next of the input to `bytes`: the next bytes of a stream,
    // or a whole typed line with its line end. read once at least a byte
    // was added; end_of_input when there is no more; too_long for a typed
    // line that went on beyond longest_line bytes, which is refused whole.
    // It is asked again by the next read after either.
    using More = std::function<Typed(std::string &bytes)>;

    explicit InputText(More more) : more_(std::move(more)) {}

    // The next byte, or -1 at the end of the input: the keys of a stream
    // that is not typed at.
    int take_byte();

    // Blanks and line ends are passed over, then the word is taken up to
    // the next blank; the rest stays for the next word or line. too_long
    // for a word beyond longest_line bytes, of which no more is read.
    Typed read_word(std::string &word);

    // The input up to the next line end, handed out without it; a last line
    // without a line end is a line. too_long for a line beyond longest_line
    // bytes, of which no more is read.
    Typed read_line(std::string &line);

    // Forgets what was read and not taken.
    void drop_unread();

private:
    // The next byte without taking it, or -1 when there is none for this
    // read: the input ended, or refused a line (status_ says which).
    int peek();

    More more_;
    std::string bytes_;  // read and not yet taken from taken_ on
    std::size_t taken_ = 0;
    Typed status_ = Typed::read;  // what more_ last said, in this read
};

}  // namespace console
