// Descriptors 0-2 closed at start are opened on /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_streams.h"

namespace {

// In a child: closes the descriptors in `closed` (a bit each for 0-2), calls
// the helper, and exits with a bit set for each of 0-2 that is not /dev/null
// and was closed, or that changed though it was open.
int child_status(unsigned closed)
{
    const pid_t pid = fork();
    if (pid == 0) {
        struct stat null_info {};
        if (stat("/dev/null", &null_info) != 0) _exit(64);
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
        for (int fd = 0; fd <= 2; ++fd)
            if (closed & (1u << fd)) close(fd);
        host::open_standard_streams();
        int wrong = 0;
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            const bool open = fstat(fd, &now) == 0;
            const struct stat &want = (closed & (1u << fd)) ? null_info : before[fd];
            if (!open || now.st_rdev != want.st_rdev || now.st_ino != want.st_ino) wrong |= 1 << fd;
        }
        // A file opened now never takes a standard descriptor.
        if (open("/dev/null", O_RDONLY) <= 2) wrong |= 8;
        _exit(wrong);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(StandardStreams, EachClosedOneIsOpenedOnDevNullAndTheOthersStay)
{
    for (unsigned closed = 0; closed < 8; ++closed) EXPECT_EQ(child_status(closed), 0) << "closed mask " << closed;
}

}  // namespace
