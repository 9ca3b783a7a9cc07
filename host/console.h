// console.h — the text console of platform/console.h on a POSIX system, and
// what the terminal display adds to it.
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
//     ESC with nothing after it for about 50 ms is key_escape
//     (platform/key_reader.h: while a line is typed, the start of a paste's
//     begin mark waits up to a second a byte).
//   - When stdin is not a terminal, a key is the next byte of stdin, so the
//     whole dialogue can be scripted: printf 'y\nwave.mov\n' | movie.
//     Stdout is flushed before the byte is read, so that a program driving
//     this one through pipes sees each question before it answers.
//   - read_word() skips blanks and line ends, then takes one word; the rest
//     of the line stays for the next word or line. On a terminal the words
//     are those of the edited lines (below): read_key() after a word waits
//     for a fresh key.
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
//     The echo follows the terminal's size and, in a UTF-8 locale, the
//     widths of the characters there (character_width.h); the terminal is
//     asked where the line starts (ESC [ 6 n, at most a second, not again
//     once unanswered), and the line is drawn again as soon as the terminal
//     is resized or the program is back from Ctrl-Z.
// The words and lines are read by platform/line_reader.h, over the bytes
// of a piped stdin or the lines typed at the terminal. The dialogues of
// both programs read standard input through this module only, so that no
// key or line is taken by one reader from the other.
#pragma once

#include <string>

#include "platform/console.h"

namespace console {

// poll_key() for graphics mode on terminal fd, which need not be stdin (the
// controlling terminal, when stdin is a file or a pipe). Bytes in `early` were
// read from that terminal before and are keys (typed while it was being asked
// what it can draw): they are taken first, from the front, then fd is read.
// Decoded like read_key(); -1 when no key is waiting.
int poll_key_from(int fd, std::string &early);

}  // namespace console
