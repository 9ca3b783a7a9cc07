/*
 * Walks descriptors 0 to 2 upwards, filling each closed one from /dev/null, and ends the process
 * when that fails.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fd_io.h"

namespace host {

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so open() returns fd itself.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened == fd) continue;
        // Another number came back: dup2 puts the file on fd, and the spare descriptor is closed.
        if (opened >= 0 && dup2(opened, fd) == fd) {
            close(opened);
            continue;
        }
        if (fd != 2) {
            static const char message[] = "cannot open /dev/null for a closed standard stream\n";
            write_all(2, message, sizeof message - 1);
        }
        _exit(1);
    }
}

}  // namespace host
