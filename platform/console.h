// console.h — the text console the dialogues run on, as every host gives it:
// text goes out on stdout, keys, words and lines come in. The POSIX host
// reads them from standard input (host/console.h says how a terminal and a
// pipe differ); the browser host from the keys typed on the page (web/).
//
//   - read_key() takes one key as it is pressed: no echo, no Enter. The
//     prompt waiting in stdout is shown before the console waits. Keys that
//     a terminal sends as escape sequences (arrows, function keys) arrive as
//     two keys, key_extended and then a code above 0xFF, the way an extended
//     key does on the console this program was written for (decode_key()).
//   - read_word() skips blanks and line ends, then takes one word; the rest
//     of the line stays for the next word or line. Where it is typed, the
//     word is typed as a line, echoed and edited (line_reader.h, over
//     line_editor.h, on every host).
//   - read_line() takes the input up to and with the next line end, typed
//     as for read_word(), and hands it out without the line end, every other
//     byte as it came. What read_word() left of its line comes first.
// A program's dialogues read their input through this interface only, so
// that no key or line is taken by one reader from another.
#pragma once

#include <cstddef>
#include <string>

namespace console {

constexpr int key_escape = 27;
constexpr int key_extended = 0;
constexpr int key_end_of_input = -1;

// The second code of some extended keys (after key_extended): the final byte
// of the terminal's sequence plus 0x100. Home and End also come as
// ESC [ 1 ~ and ESC [ 4 ~ (and 7 ~, 8 ~), which read as these codes too.
constexpr int key_up = 0x100 + 'A';
constexpr int key_down = 0x100 + 'B';
constexpr int key_right = 0x100 + 'C';
constexpr int key_left = 0x100 + 'D';
constexpr int key_home = 0x100 + 'H';
constexpr int key_end = 0x100 + 'F';
// Keys a terminal sends as ESC [ n ~: 0x200 + n.
constexpr int key_delete = 0x200 + 3;
// The marks around text pasted at a terminal that was asked for them
// (bracketed paste): ESC [ 200 ~ before the text, ESC [ 201 ~ after it.
constexpr int key_paste_begin = 0x200 + 200;
constexpr int key_paste_end = 0x200 + 201;

// Clears the text screen and homes the cursor where there is a screen to
// clear (not for a stdout that is a file or a pipe).
void clear_text_screen();

// The next key, or key_end_of_input when the input has ended.
int read_key();

// For a program in graphics mode: a key typed, or -1 when none is waiting.
// It waits only for the rest of an escape sequence, which arrives as
// key_extended and a code, like read_key(). -1 too where keys are not typed
// (a POSIX stdin that is not a terminal).
int poll_key();

// A word or a line is at most this many bytes, more than any path: what is
// typed beyond it is refused, not kept, so that no input can fill memory.
constexpr std::size_t longest_line = 4096;

enum class Typed {
    read,          // the word or line is there
    end_of_input,  // the input ended before it
    too_long,      // it goes on beyond longest_line bytes; no more of it is read
};

// The next whitespace-delimited word.
Typed read_word(std::string &word);

// The next line, without its line end; end_of_input before a byte of it, and
// a last line without a line end is a line.
Typed read_line(std::string &line);

// The decoder behind read_key() and poll_key(), over the bytes that a
// terminal sends for keys, read as platform/escape_sequences.h reads them;
// the reading code owns the waiting. `bytes` starts at a key's first byte.
// `more_may_come` is true while the reader may still wait for the rest of an
// escape sequence, false once the wait after the last byte has run out (or
// the reader knows that the key's bytes are all there), so that a sequence
// cut short is decoded as it stands:
//   - a byte other than ESC is that key;
//   - ESC alone is key_escape, and so is an ESC that another ESC follows;
//   - ESC [ params final (final '@'..'~') is an extended key whose code is
//     0x100 + final; ESC [ 1 ~ and ESC [ 7 ~ are key_home, ESC [ 4 ~ and
//     ESC [ 8 ~ key_end, ESC [ 3 ~ key_delete, ESC [ 200 ~ and ESC [ 201 ~
//     key_paste_begin and key_paste_end. Cut short (by the end of the bytes,
//     or by a byte that belongs to no such sequence, which starts the next
//     key), it is 0x100 + '['. After longest_key_sequence bytes with no
//     final byte the sequence ends there, its code 0x100 + the last;
//   - ESC O x is 0x100 + x (cut short: 0x100 + 'O');
//   - ESC x (Alt+key) is 0x100 + x.
// A terminal's reply to a question a display asked it is no key, whenever
// it comes: a complete reply is dropped, count 0:
//   - ESC [ ? n ; ... c, the device attributes, and ESC [ 4 ; h ; w t and
//     ESC [ 6 ; h ; w t, the text area's and a cell's size in pixels
//     (parameters of digits and ';' only);
//   - ESC [ row ; column R, where the cursor is, which the line editor
//     asks (a function key with Shift or Ctrl that some terminals send so
//     is dropped too);
//   - ESC _ ... ESC \ (or BEL), a string such as the kitty graphics reply;
//     cut short it is dropped too, up to an ESC that starts the next
//     sequence, and ESC _ with nothing after it is Alt+_. Beyond
//     longest_key_sequence bytes it is dropped there, and what follows is
//     read afresh.
// The decoder may have to see a byte or two beyond what it takes (the end
// of a string cut short by the next sequence): those bytes start the next
// key.
struct DecodedKey {
    // Bytes that make the key(s). 0: more bytes are needed (there are none,
    // or a sequence has begun and more_may_come).
    std::size_t used = 0;
    // 1, or 2 for an extended key: key_extended, then its code; 0 for a
    // terminal's reply, dropped.
    int count = 0;
    int keys[2] = {};
};
DecodedKey decode_key(const unsigned char *bytes, std::size_t size, bool more_may_come);

// The longest sequence decode_key() takes, as long as a terminal's replies
// may be.
constexpr std::size_t longest_key_sequence = 128;

}  // namespace console
