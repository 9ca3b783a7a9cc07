// fd_io.h — a whole buffer to a descriptor, retried after signals and short
// writes. Only write(2) is called, so a signal handler may use it too.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace host {

// True when all `count` bytes went out; false when the descriptor failed,
// with errno saying why (EIO for a write that took nothing).
inline bool write_all(int fd, const void *data, std::size_t count)
{
    const char *bytes = static_cast<const char *>(data);
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace host
