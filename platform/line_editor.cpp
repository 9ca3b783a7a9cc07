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

// What a terminal is shown for a character it has no width for.
constexpr std::string_view replacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace

// `unchanged` is the largest size_t, so the first mark replaces it, and later marks can only move
// the start of the redraw to the left.
void LineEditor::mark(std::size_t from) { change_.redraw_from = std::min(change_.redraw_from, from); }

void LineEditor::insert(std::string character, bool raw)
{
    Character added{character, character, 1};
    if (width_) {
        int columns = raw ? -1 : width_(host::read_utf8(character).code);
        if (columns == 0 && cursor_ > 0) {
            // A mark: it belongs to the character before it.
            Character &before = characters_[cursor_ - 1];
            before.bytes += character;
            before.shown += character;
            mark(cursor_ - 1);
            return;
        }
        if (columns == 0) {
            // A mark with no character before it is shown on a space of its
            // own, or it would join whatever is before the line.
            added.shown = " " + character;
            columns = 1;
        }
        if (columns < 0) added.shown = replacement;
        added.columns = columns < 0 ? 1 : columns;
    }
    characters_.insert(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_), std::move(added));
    mark(cursor_);
    ++cursor_;
}

// A byte that belongs to no UTF-8 character: a character of its own, unless
// it is a C1 control.
void LineEditor::take_raw_byte(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) return;
    insert(std::string(1, static_cast<char>(byte)), true);
}

// The bytes of a character cut short are characters of their own.
void LineEditor::flush_pending()
{
    // pending_ is emptied before its bytes are taken one by one. With E2 82 held, E2 becomes a
    // character and 82, in the C1 range, is dropped.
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
        if (character.code < 0x80 || character.code > 0x9F) insert(pending_.substr(0, character.length), false);
        pending_.erase(0, character.length);
    }
}

LineEditor::Change LineEditor::key(int key)
{
    // The helpers report through this member, so it starts clean for each key; otherwise an
    // earlier redraw would be reported again.
    change_ = {};
    if (key >= 0x20 && key <= 0xFF && key != key_backspace) {
        take_byte(static_cast<unsigned char>(key));
        return change_;
    }
    // Any other key ends a character in the making.
    flush_pending();
    // The flush may already have inserted and marked characters, and the key acts on that result:
    // Backspace after a lone C3 deletes the C3 just put in.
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
        // A held lead byte has become a character by now, so input that stops in mid-character
        // still yields a last line.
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
            // The control byte is dropped but still separates: bytes on either side of it are not
            // joined into one character.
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
    for (std::size_t i = from; i < to && i < characters_.size(); ++i) bytes += characters_[i].bytes;
    return bytes;
}

void LineEditor::clear()
{
    characters_.clear();
    cursor_ = 0;
    pending_.clear();
}

namespace {

// CSI n, final: a cursor move of n cells or rows.
std::string moved(int count, char final) { return "\x1b[" + std::to_string(count) + final; }

constexpr std::string_view erase_below = "\x1b[J";

}  // namespace

TerminalEcho::TerminalEcho(LineScreen screen) : screen_(screen)
{
    if (wraps()) start_.column = std::clamp(screen.cursor_column, 0, screen.columns - 1);
    at_ = start_;
}

std::vector<TerminalEcho::Place> TerminalEcho::layout(const LineEditor &editor, std::size_t first, Place start) const
{
    std::vector<Place> places;
    places.reserve(editor.size() - first + 1);
    Place at = start;
    for (std::size_t i = first; i < editor.size(); ++i) {
        const int columns = editor.columns(i);
        // What does not fit on the row goes onto the next, as the terminal
        // puts it.
        if (wraps() && columns > 0 && at.column > 0 && at.column + columns > screen_.columns) at = {at.row + 1, 0};
        places.push_back(at);
        at.column += columns;
    }
    places.push_back(at);
    return places;
}

TerminalEcho::Place TerminalEcho::cursor_place(const LineEditor &editor, const std::vector<Place> &places,
                                               std::size_t first) const
{
    const Place at = places[editor.cursor() - first];
    // After a character in the last column, the cursor shows on the next row.
    if (wraps() && at.column >= screen_.columns) return {at.row + 1, 0};
    return at;
}

bool TerminalEcho::fits(const LineEditor &editor, std::size_t first, Place start) const
{
    if (screen_.rows <= 0) return true;
    const std::vector<Place> places = layout(editor, first, start);
    const int last = editor.size() > first ? places[editor.size() - 1 - first].row : start.row;
    return std::max(last, cursor_place(editor, places, first).row) < screen_.rows;
}

void TerminalEcho::take_whole_screen(const LineEditor &editor)
{
    whole_screen_ = true;
    start_ = {};
    rows_made_ = screen_.rows;
    first_ = first_for_cursor(editor);
}

std::size_t TerminalEcho::first_for_cursor(const LineEditor &editor) const
{
    if (fits(editor, 0, {})) return 0;
    // The part shown stays where it is while the cursor is in it; before
    // it, the cursor's character comes first; beyond it, the part moves on
    // a row at a time.
    std::size_t first = std::min(first_, editor.cursor());
    for (;;) {
        const std::vector<Place> places = layout(editor, first, {});
        if (cursor_place(editor, places, first).row < screen_.rows) return first;
        std::size_t next = first + 1;
        while (next < editor.size() && places[next - first].row == 0) ++next;
        first = next;
    }
}

void TerminalEcho::move_to(std::string &out, Place to)
{
    const bool past_last_column = wraps() && at_.column >= screen_.columns;
    if (to == at_ && !past_last_column) return;
    if (whole_screen_) {
        out += "\x1b[" + std::to_string(to.row + 1) + ';' + std::to_string(to.column + 1) + 'H';
    } else {
        if (to.row < at_.row) out += moved(at_.row - to.row, 'A');
        if (to.row > at_.row) out += moved(to.row - at_.row, 'B');
        if (to.row != at_.row || past_last_column) {
            out += '\r';
            if (to.column > 0) out += moved(to.column, 'C');
        } else if (to.column < at_.column) {
            out += moved(at_.column - to.column, 'D');
        } else {
            out += moved(to.column - at_.column, 'C');
        }
    }
    at_ = to;
}

void TerminalEcho::write_from(std::string &out, const LineEditor &editor, const std::vector<Place> &places,
                              std::size_t from, bool erase)
{
    // A row that the screen does not have yet, and the place after the last
    // column, are reached by writing the character before them again: the
    // terminal wraps onto that row itself.
    const Place place = places[from - first_];
    if (from > first_ && (place.row >= rows_made_ || place.column >= screen_.columns)) --from;
    move_to(out, places[from - first_]);
    if (erase) out += erase_below;
    for (std::size_t i = from; i < editor.size(); ++i) {
        const Place place = places[i - first_];
        if (whole_screen_ && place.row >= screen_.rows) break;
        out += editor.shown(i);
        at_ = {place.row, place.column + editor.columns(i)};
        rows_made_ = std::max(rows_made_, place.row + 1);
    }
}

void TerminalEcho::place_cursor(std::string &out, const LineEditor &editor, const std::vector<Place> &places)
{
    const Place to = cursor_place(editor, places, first_);
    if (to.row < rows_made_) {
        move_to(out, to);
        return;
    }
    // The end of a line that fills its last row: the cursor goes onto the
    // next row, which the terminal makes when the last character is
    // followed by a space, carried back.
    const std::size_t last = editor.size() - 1;
    if (at_ != places.back()) {
        move_to(out, places[last - first_]);
        out += editor.shown(last);
    }
    out += " \r";
    at_ = to;
    rows_made_ = to.row + 1;
}

void TerminalEcho::redraw(std::string &out, const LineEditor &editor)
{
    drawn_ = editor.size();
    if (whole_screen_) {
        out += "\x1b[H";
        at_ = {};
    }
    const std::vector<Place> places = layout(editor, first_, start_);
    write_from(out, editor, places, first_, true);
    place_cursor(out, editor, places);
}

std::string TerminalEcho::show_unwrapped(const LineEditor &editor, const LineEditor::Change &change)
{
    std::string out;
    const auto column_of = [&](std::size_t end) {
        int column = 0;
        for (std::size_t i = 0; i < end; ++i) column += editor.columns(i);
        return column;
    };
    const auto move_to_column = [&](int column) {
        if (column < at_.column) out += moved(at_.column - column, 'D');
        if (column > at_.column) out += moved(column - at_.column, 'C');
        at_.column = column;
    };
    if (change.redraw_from != LineEditor::unchanged) {
        move_to_column(column_of(change.redraw_from));
        for (std::size_t i = change.redraw_from; i < editor.size(); ++i) out += editor.shown(i);
        if (change.shorter) out += "\x1b[K";
        at_.column = column_of(editor.size());
    }
    if (change.done) {
        move_to_column(column_of(editor.size()));
        out += "\r\n";
        at_.column = 0;
        return out;
    }
    move_to_column(column_of(editor.cursor()));
    return out;
}

std::string TerminalEcho::show(const LineEditor &editor, const LineEditor::Change &change)
{
    if (!wraps()) return show_unwrapped(editor, change);
    std::string out;
    bool whole = false;
    if (!whole_screen_ && !fits(editor, 0, start_)) {
        take_whole_screen(editor);
        whole = true;
    } else if (whole_screen_) {
        const std::size_t first = first_for_cursor(editor);
        whole = first != first_;
        first_ = first;
    }
    const std::vector<Place> places = layout(editor, first_, start_);
    if (whole) {
        out += "\x1b[H";
        at_ = {};
        write_from(out, editor, places, first_, true);
    } else if (change.redraw_from != LineEditor::unchanged) {
        // Typed at the end, the text goes out as it is: nothing beyond it is
        // on the screen.
        const bool appended = change.redraw_from == drawn_ && !change.shorter;
        write_from(out, editor, places, std::max(change.redraw_from, first_), !appended);
    }
    drawn_ = editor.size();
    if (!change.done) {
        place_cursor(out, editor, places);
        return out;
    }
    // A line end after the line's last row.
    int last = editor.size() > first_ ? places[editor.size() - 1 - first_].row : start_.row;
    if (whole_screen_) last = std::min(last, screen_.rows - 1);
    if (last < at_.row) out += moved(at_.row - last, 'A');
    if (last > at_.row) out += moved(last - at_.row, 'B');
    out += "\r\n";
    return out;
}

std::string TerminalEcho::resize(const LineEditor &editor, LineScreen screen)
{
    if (!wraps() || screen.columns <= 0) return {};
    std::string out;
    if (!whole_screen_) {
        // Where the cursor's row is in the line, as it was, and as a
        // terminal that wraps its lines again has put it.
        const Place was = cursor_place(editor, layout(editor, 0, start_), 0);
        screen_ = screen;
        const Place start{0, start_.column % screen_.columns};
        const Place now = cursor_place(editor, layout(editor, 0, start), 0);
        const bool wrapped_again = screen.cursor_column < 0 || screen.cursor_column == now.column;
        const int up = wrapped_again ? now.row : was.row;
        if (up > 0) out += moved(up, 'A');
        out += '\r';
        at_ = {};
        start_ = start;
        rows_made_ = up + 1;
        if (fits(editor, 0, start_)) {
            redraw(out, editor);
            return out;
        }
    }
    screen_ = screen;
    take_whole_screen(editor);
    redraw(out, editor);
    return out;
}

std::string TerminalEcho::draw_again(const LineEditor &editor, LineScreen screen)
{
    if (!wraps() || screen.columns <= 0) {
        at_ = {};
        LineEditor::Change all;
        all.redraw_from = 0;
        all.shorter = true;
        std::string out = "\r";
        out += show_unwrapped(editor, all);
        return out;
    }
    screen_ = screen;
    whole_screen_ = false;
    first_ = 0;
    start_ = {};
    at_ = {};
    rows_made_ = 1;
    std::string out = "\r";
    if (!fits(editor, 0, start_)) take_whole_screen(editor);
    redraw(out, editor);
    return out;
}

bool PastedText::take(char byte)
{
    static constexpr std::string_view end_mark = "\x1b[201~";
    // text_ stops growing at 4103 bytes, one more than longest_line and the six-byte mark, so an
    // overlong paste stays longer than longest_line even once the mark is cut off.
    if (text_.size() <= longest_line + end_mark.size()) text_.push_back(byte);
    last_.push_back(byte);
    // A sliding window of six bytes, kept apart from text_ so that the end mark is still found
    // after text_ is full.
    if (last_.size() > end_mark.size()) last_.erase(0, 1);
    if (last_ != end_mark) return false;
    if (text_.ends_with(end_mark)) text_.resize(text_.size() - end_mark.size());
    return true;
}

}  // namespace console
