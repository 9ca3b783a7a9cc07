// fd_io.h — this host's descriptors, as its modules and its side of the
// file interface use them: a whole buffer written (write_all() of
// platform/file_io.h, in fd_io.cpp, which the display modules build in
// too), a read that waits no longer than a deadline, a file's identity, and
// whether two descriptors are one terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/file_io.h"

namespace host {

// What `fd` has to read, at most `size` bytes, waited for until `deadline`
// (nothing: as long as it takes) and retried after signals; bytes there at
// the deadline are still read. The bytes read; 0 at the end of the input,
// when the descriptor can give no more (hung up), or when the deadline
// passed with nothing; -1 with errno set when a read failed.
ssize_t read_within(int fd, void *to, std::size_t size, std::optional<ClockTime> deadline);

// The identity of the file that `info` is of.
inline FileIdentity identity_of(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Whether descriptors a and b are both terminals, and the same one.
inline bool same_terminal(int a, int b)
{
    struct stat sa {}, sb {};
    return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace host
