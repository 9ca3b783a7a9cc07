// telling.cpp — the telling of progress.h for this process's standard
// error: whether it is a terminal, its characters and its width. Native
// only: the page's messages go to its text screen, which is told nothing.
#include "progress.h"

#include "platform/file_io.h"

namespace kinevue {

Telling telling_on_stderr()
{
    Telling telling;
    telling.on_terminal = host::is_terminal(host::Stream::error);
    if (!telling.on_terminal) return telling;
    telling.utf8 = host::locale_is_utf8();
    if (const int columns = host::terminal_columns(host::Stream::error); columns > 0) telling.columns = columns;
    return telling;
}

}  // namespace kinevue
