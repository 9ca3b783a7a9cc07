// line_editor.cpp — the editing of a typed line, and its echo on a terminal.
#include "line_editor.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "platform/utf8.h"

namespace console {

namespace {

constexpr int key_backspace = 0x7F;  // what a terminal's Backspace key sends
constexpr int key_ctrl_h = 0x08;
constexpr int key_ctrl_u = 0x15;
constexpr int key_ctrl_d = 0x04;

}  // namespace

void LineEditor::mark(std::size_t from) { change_.redraw_from = std::min(change_.redraw_from, from); }

void LineEditor::insert(std::string character)
{
    characters_.insert(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_), std::move(character));
    mark(cursor_);
    ++cursor_;
}

// A byte that belongs to no UTF-8 character: a character of its own, unless
// it is a C1 control.
void LineEditor::take_raw_byte(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) return;
    insert(std::string(1, static_cast<char>(byte)));
}

// The bytes of a character cut short are characters of their own.
void LineEditor::flush_pending()
{
    const std::string bytes = std::exchange(pending_, {});
    for (const char byte : bytes) take_raw_byte(static_cast<unsigned char>(byte));
}

// A printable byte (0x20 and up, not DEL) of typed or pasted text. The
// bytes of a character are held back until it is whole; bytes that can no
// longer make one are characters of their own.
void LineEditor::take_byte(unsigned char byte)
{
    pending_.push_back(static_cast<char>(byte));
    while (!pending_.empty()) {
        const host::Utf8Character character = host::read_utf8(pending_);
        if (character.cut_short) return;  // the rest of it is to come
        if (character.length == 0) {
            take_raw_byte(static_cast<unsigned char>(pending_[0]));
            pending_.erase(0, 1);
            continue;
        }
        // C1 controls as characters (U+0080 to U+009F) are control
        // characters too.
        if (character.code < 0x80 || character.code > 0x9F) insert(pending_.substr(0, character.length));
        pending_.erase(0, character.length);
    }
}

LineEditor::Change LineEditor::key(int key)
{
    change_ = {};
    if (key >= 0x20 && key <= 0xFF && key != key_backspace) {
        take_byte(static_cast<unsigned char>(key));
        return change_;
    }
    // Any other key ends a character in the making.
    flush_pending();
    switch (key) {
    case key_backspace:
    case key_ctrl_h:
        if (cursor_ > 0) {
            --cursor_;
            characters_.erase(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_));
            mark(cursor_);
            change_.shorter = true;
        }
        break;
    case key_delete:
        if (cursor_ < characters_.size()) {
            characters_.erase(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_));
            mark(cursor_);
            change_.shorter = true;
        }
        break;
    case key_left:
        if (cursor_ > 0) --cursor_;
        break;
    case key_right:
        if (cursor_ < characters_.size()) ++cursor_;
        break;
    case key_home: cursor_ = 0; break;
    case key_end: cursor_ = characters_.size(); break;
    case key_ctrl_u:
        if (!characters_.empty()) {
            characters_.clear();
            cursor_ = 0;
            mark(0);
            change_.shorter = true;
        }
        break;
    case '\r':
    case '\n': change_.done = true; break;
    case key_ctrl_d:
        change_.ended = characters_.empty();
        break;
    case key_end_of_input:
        change_.done = !characters_.empty();
        change_.ended = characters_.empty();
        break;
    default: break;  // dropped
    }
    return change_;
}

LineEditor::Change LineEditor::paste(std::string_view text)
{
    change_ = {};
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            flush_pending();
            continue;
        }
        take_byte(byte);
    }
    flush_pending();
    return change_;
}

std::string LineEditor::line() const { return text(0, characters_.size()); }

std::string LineEditor::text(std::size_t from, std::size_t to) const
{
    std::string bytes;
    for (std::size_t i = from; i < to && i < characters_.size(); ++i) bytes += characters_[i];
    return bytes;
}

void LineEditor::clear()
{
    characters_.clear();
    cursor_ = 0;
    pending_.clear();
}

std::string echo_on_terminal(const LineEditor &editor, const LineEditor::Change &change, std::size_t &shown_cursor)
{
    std::string out;
    const auto move_to = [&](std::size_t column) {
        if (column < shown_cursor) out += "\x1b[" + std::to_string(shown_cursor - column) + "D";
        if (column > shown_cursor) out += "\x1b[" + std::to_string(column - shown_cursor) + "C";
        shown_cursor = column;
    };
    if (change.redraw_from != LineEditor::unchanged) {
        move_to(change.redraw_from);
        out += editor.text(change.redraw_from, editor.size());
        if (change.shorter) out += "\x1b[K";
        shown_cursor = editor.size();
    }
    if (change.done) {
        move_to(editor.size());
        out += "\r\n";
        shown_cursor = 0;
        return out;
    }
    move_to(editor.cursor());
    return out;
}

bool PastedText::take(char byte)
{
    static constexpr std::string_view end_mark = "\x1b[201~";
    if (text_.size() <= longest_line + end_mark.size()) text_.push_back(byte);
    last_.push_back(byte);
    if (last_.size() > end_mark.size()) last_.erase(0, 1);
    if (last_ != end_mark) return false;
    if (text_.ends_with(end_mark)) text_.resize(text_.size() - end_mark.size());
    return true;
}

}  // namespace console
