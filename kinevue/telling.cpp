// telling.cpp — the telling of progress.h for this process's standard
// error: whether it is a terminal, its characters and its width. Native
// only: the page's messages go to its text screen, which is told nothing.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "user_locale.h"

namespace kinevue {

Telling telling_on_stderr()
{
    Telling telling;
    telling.on_terminal = isatty(STDERR_FILENO) == 1;
    if (!telling.on_terminal) return telling;
    telling.utf8 = host::locale_is_utf8();
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) telling.columns = size.ws_col;
    return telling;
}

}  // namespace kinevue
