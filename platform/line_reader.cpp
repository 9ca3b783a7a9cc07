// line_reader.cpp — the line editor's loop, and words and lines from what is
// left of the input.
#include "platform/line_reader.h"

#include <cctype>

namespace console {

// The line is copied out and measured after each change but before the echo, so a paste that
// overshoots longest_line is refused without being shown.
Typed type_line(LineKeys &keys, std::string &line)
{
    LineEditor editor(keys.widths());
    TerminalEcho echo(keys.screen());
    for (;;) {
        const int key = keys.next_key();
        if (key == key_extended) continue;  // its code is the next key
        if (key == LineKeys::resized) {
            keys.echo(echo.resize(editor, keys.screen()));
            continue;
        }
        if (key == LineKeys::given_back) {
            keys.echo(echo.draw_again(editor, keys.screen()));
            continue;
        }
        const LineEditor::Change change = key == key_paste_begin ? editor.paste(keys.pasted_text()) : editor.key(key);
        line = editor.line();
        if (line.size() > longest_line) {
            line.clear();
            return Typed::too_long;
        }
        keys.echo(echo.show(editor, change));
        if (change.done) return Typed::read;
        if (change.ended) return Typed::end_of_input;
    }
}

// Bytes are handed out from bytes_ at taken_, and more_ is asked only when they run out; callers
// advance taken_ themselves.
int InputText::peek()
{
    if (taken_ < bytes_.size()) return static_cast<unsigned char>(bytes_[taken_]);
    bytes_.clear();
    taken_ = 0;
    // Once the input ended or refused a line, the read that asked for more
    // asks no further.
    if (status_ != Typed::read) return -1;
    status_ = more_(bytes_);
    return bytes_.empty() ? -1 : static_cast<unsigned char>(bytes_[0]);
}

int InputText::take_byte()
{
    // Starting each read at Typed::read lets peek() ask more_ again after an earlier end or
    // refusal.
    status_ = Typed::read;
    const int c = peek();
    if (c >= 0) ++taken_;
    return c;
}

// From "ab cd\n" the first call gives "ab" and stops at the blank, the second gives "cd" and
// leaves the line end, so a read_line() after it gives an empty line.
Typed InputText::read_word(std::string &word)
{
    word.clear();
    status_ = Typed::read;
    int c = peek();
    for (; c >= 0 && std::isspace(c); c = peek()) ++taken_;
    for (; c >= 0 && !std::isspace(c); c = peek()) {
        if (word.size() == longest_line) return Typed::too_long;
        word.push_back(static_cast<char>(c));
        ++taken_;
    }
    // A word cut off by the end of the input still counts; status_ decides only when nothing but
    // blanks came.
    if (!word.empty()) return Typed::read;
    return status_ == Typed::too_long ? Typed::too_long : Typed::end_of_input;
}

Typed InputText::read_line(std::string &line)
{
    line.clear();
    status_ = Typed::read;
    for (int c; (c = peek()) >= 0;) {
        // The line end is taken before the length check, so a line of exactly longest_line bytes
        // is still read.
        ++taken_;
        if (c == '\n') return Typed::read;
        if (line.size() == longest_line) return Typed::too_long;
        line.push_back(static_cast<char>(c));
    }
    if (status_ == Typed::too_long) return Typed::too_long;
    return line.empty() ? Typed::end_of_input : Typed::read;
}

void InputText::drop_unread()
{
    bytes_.clear();
    taken_ = 0;
}

}  // namespace console
