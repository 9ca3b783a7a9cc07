// keys.h — the keys typed on the page, as the console and the canvas take
// them: the page turns each key pressed into the bytes a terminal sends for
// it (page.js), and these decode them with the console's key decoder, so a
// program reads the same keys on the page as on a terminal.
#pragma once

#include <string>

namespace web {

// The next key, waiting for one by yielding to the page; an extended key
// comes as console::key_extended, then its code.
int wait_key();

// The next key, or -1 when none has been typed. Never waits.
int poll_key();

// Yields to the page until a key has been typed or timeout_ms milliseconds
// have passed (-1: no limit). At once when a key is waiting.
void wait_for_key(int timeout_ms);

// The text of a paste whose begin mark (console::key_paste_begin) has been
// read: the bytes up to its end mark (console::PastedText).
std::string read_paste();

}  // namespace web
