// keys.h — the keys that a console hands out, as codes: what the programs'
// dialogues, the player and the line editor act on, from whichever host.
//
// A key is a byte (0 to 0xFF) as typed, or an extended key: key_extended
// and then a code above 0xFF, the way an extended key comes on the console
// the programs were written for. A terminal's escape sequences (arrows,
// function keys, Home, End, Delete) are decoded to these codes by the
// POSIX console (host/console.h); other hosts hand out the same codes.
#pragma once

namespace host {

constexpr int key_escape = 27;
constexpr int key_extended = 0;
constexpr int key_end_of_input = -1;

// The second code of an extended key, after key_extended: for most, the
// final byte of the terminal's sequence plus 0x100.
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

}  // namespace host
