// fd_io.cpp — a whole buffer to a descriptor (platform/file_io.h), retried
// after signals and short writes. Only write(2) is called, so a signal
// handler may use it too. Nothing else is here: the display modules build
// this file in.
#include "fd_io.h"

#include <cerrno>

namespace host {

bool write_all(int file, const void *data, std::size_t count)
{
    const char *bytes = static_cast<const char *>(data);
    while (count > 0) {
        const ssize_t n = ::write(file, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing and reports nothing: the one error
            // told for it, wherever it happens.
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace host
