// console.h — the text console the dialogue runs on.
//
// Keys, words and lines come from one input stream (standard input):
//   - When stdin is a terminal, read_key() reads one key raw: no echo, no
//     Enter. Echo goes off before stdout is flushed, so a prompt held in a
//     fully buffered stdout appears only once its key is read raw. The
//     terminal's modes are restored right after the key, and on every way
//     out while it waits (exit, signals, Ctrl-Z: see terminal.h). Keys that
//     the terminal sends as escape sequences (arrows, function keys) arrive
//     as two keys, key_extended and then a code above 0xFF, the way an
//     extended key does on the console this program was written for. A lone
//     ESC with nothing after it for about 50 ms is key_escape.
//   - When stdin is not a terminal, a key is the next byte of stdin, so the
//     whole dialogue can be scripted: printf 'y\nwave.mov\n' | movie.
//     Stdout is flushed before the byte is read, so that a program driving
//     this one through pipes sees each question before it answers.
//   - read_word() skips blanks and line ends, then takes one word; piped,
//     the rest of the line stays unread. On a terminal it takes the first
//     word of the first edited line (below) that has one; the rest of that
//     line goes, and read_key() after it waits for a fresh key.
//   - read_line() takes the stream up to and with the next line end ('\n');
//     the line is handed out without it, every other byte as it came ('\r'
//     too). What read_word() left of its line comes first. Piped, the bytes
//     are those that read_key() would have given, a byte a key.
//   - On a terminal a line (of read_word or read_line) is edited by the
//     program as platform/line_editor.h says: keys raw, printable
//     characters in at the cursor, Left, Right, Home, End, Backspace,
//     Delete, Ctrl-U, Enter; every other key and escape sequence dropped,
//     never stored. While it is edited the terminal marks pasted text
//     (bracketed paste), which goes in whole, without its control bytes;
//     every path that restores the terminal turns that off again
//     (terminal.h). The line is echoed on the terminal it is typed at, and
//     read a key at a time, so that nothing after its line end is taken
//     from the keys that follow. Ctrl-D on an empty line ends the input.
// The dialogues of both programs read standard input through this module
// only, so that no key or line is taken by one reader from the other.
#pragma once

#include <cstddef>
#include <string>

#include "platform/keys.h"

namespace console {

// The keys' codes (platform/keys.h). Home and End also come as ESC [ 1 ~
// and ESC [ 4 ~ (and 7 ~, 8 ~), which read as their codes too.
using host::key_delete;
using host::key_down;
using host::key_end;
using host::key_end_of_input;
using host::key_escape;
using host::key_extended;
using host::key_home;
using host::key_left;
using host::key_paste_begin;
using host::key_paste_end;
using host::key_right;
using host::key_up;

// Clears the text screen and homes the cursor, only when stdout is a terminal.
// A stdout that is not a terminal gets no control sequences.
void clear_text_screen();

// The next key, or key_end_of_input when the input has ended.
int read_key();

// For a program that already keeps the terminal without echo and line
// editing (graphics mode): a key typed at the terminal, or -1 when none is
// waiting. It waits only for the rest of an escape sequence, which arrives
// as key_extended and a code, like read_key(). -1 too when stdin is not a
// terminal.
int poll_key();

// The next whitespace-delimited word. False at end of input before a word.
bool read_word(std::string &word);

// The next line, without its line end. False at end of input before a byte
// of it; a last line without a line end is a line.
bool read_line(std::string &line);

// The decoder behind read_key() and poll_key(), over bytes already read from
// the terminal; the reading code owns the waiting. `bytes` starts at a key's
// first byte. `more_may_come` is true while the reader may still wait for
// the rest of an escape sequence, false once the wait after the last byte
// has run out, so that a sequence cut short is decoded as it stands:
//   - a byte other than ESC is that key;
//   - ESC alone is key_escape;
//   - ESC [ params final (final '@'..'~') is an extended key whose code is
//     0x100 + final; ESC [ 1 ~ and ESC [ 7 ~ are key_home, ESC [ 4 ~ and
//     ESC [ 8 ~ key_end, ESC [ 3 ~ key_delete, ESC [ 200 ~ and ESC [ 201 ~
//     key_paste_begin and key_paste_end. Cut short, it is 0x100 + '['.
//     After 32 bytes with no final byte the sequence ends there, its code
//     0x100 + the 32nd;
//   - ESC O x is 0x100 + x (cut short: 0x100 + 'O');
//   - ESC x (Alt+key) is 0x100 + x.
struct DecodedKey {
    // Bytes that make the key(s). 0: more bytes are needed (there are none,
    // or a sequence has begun and more_may_come).
    std::size_t used = 0;
    int count = 0;  // 1, or 2 for an extended key: key_extended, then its code
    int keys[2] = {};
};
DecodedKey decode_key(const unsigned char *bytes, std::size_t size, bool more_may_come);

// The longest sequence decode_key() takes: ESC [ and 32 bytes.
constexpr std::size_t longest_key_sequence = 34;

// poll_key() for graphics mode on terminal fd, which need not be stdin (the
// controlling terminal, when stdin is a file or a pipe). Bytes in `early` were
// read from that terminal before and are keys (typed while it was being asked
// what it can draw): they are taken first, from the front, then fd is read.
// Decoded like read_key(); -1 when no key is waiting.
int poll_key_from(int fd, std::string &early);

}  // namespace console
