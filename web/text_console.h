// text_console.h — what the page's text console (text_console.cpp) offers the
// session beyond the console's own interface.
#pragma once

namespace web {

// Forgets the rest of a typed line that the program did not read, as the
// input buffer of a process ends with it: the next program starts afresh.
void drop_unread_input();

}  // namespace web
