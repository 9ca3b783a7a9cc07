// file_io.cpp — the file interface (platform/file_io.h) on a POSIX system:
// the standard streams, a file written as it comes, and files read by
// records at offsets, with standard input kept in an unnamed file when it
// is a pipe. Outputs written whole are output_file.cpp's.
#include "platform/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fd_io.h"

namespace host {

namespace {

int descriptor_of(Stream stream) { return static_cast<int>(stream); }

// An open file and where reading starts in it.
class DescriptorReader final : public FileReader {
public:
    DescriptorReader(int fd, off_t base) : fd_(fd), base_(base) {}
    ~DescriptorReader() override { ::close(fd_); }
    DescriptorReader(const DescriptorReader &) = delete;
    DescriptorReader &operator=(const DescriptorReader &) = delete;

    int read_at(std::uint64_t offset, std::uint8_t *to, std::size_t size) const override
    {
        const off_t at = base_ + static_cast<off_t>(offset);
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::pread(fd_, to + done, size - done, at + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return errno;
            if (got == 0) return file_ended;
            done += static_cast<std::size_t>(got);
        }
        return 0;
    }

    std::optional<std::uint64_t> size_now() const override
    {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return std::nullopt;
        return info.st_size > base_ ? static_cast<std::uint64_t>(info.st_size - base_) : 0;
    }

private:
    int fd_;
    off_t base_;
};

// The `size` bytes of `fd` from `base`; the descriptor is the reader's.
InputFile readable(int fd, off_t base, std::uint64_t size, std::optional<FileIdentity> identity)
{
    InputFile input;
    input.reader = std::make_unique<DescriptorReader>(fd, base);
    input.size = size;
    input.identity = identity;
    return input;
}

InputFile unreadable(Unreadable why, int error = 0, std::string kept_in = {})
{
    InputFile input;
    input.unreadable = why;
    input.error = error;
    input.kept_in = std::move(kept_in);
    return input;
}

// How many more bytes the file system of `fd` takes before it would have
// less free than a tenth of its size or 1 GB, whichever is less; nothing
// when it does not say how big it is.
std::optional<std::uint64_t> room_left(int fd)
{
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0 || info.f_blocks == 0) return std::nullopt;
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    const std::uint64_t kept_free = std::min<std::uint64_t>(info.f_blocks * unit / 10, std::uint64_t{1} << 30);
    const std::uint64_t free = info.f_bavail * unit;
    return free > kept_free ? free - kept_free : 0;
}

// Standard input that is not a regular file, copied to an unnamed file in
// the temporary directory as it comes, while its file system has room.
InputFile keep_standard_input()
{
    const char *env = std::getenv("TMPDIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = dir + "/kinevue-input-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) return unreadable(Unreadable::not_kept, errno, dir);
    std::vector<char> buffer(1 << 16);
    std::uint64_t size = 0;
    // The room is looked at again once the bytes it allowed are taken, and
    // after every 16 MB, as others may write there too.
    std::optional<std::uint64_t> room = room_left(fd);
    std::uint64_t since_looked = 0;
    const auto fits = [&](std::uint64_t count) {
        if (room && (count > *room || since_looked >= (16u << 20))) {
            room = room_left(fd);
            since_looked = 0;
        }
        if (!room) return true;
        if (count > *room) return false;
        *room -= count;
        since_looked += count;
        return true;
    };
    for (;;) {
        const ssize_t got = read_within(STDIN_FILENO, buffer.data(), buffer.size(), std::nullopt);
        if (got == 0) return readable(fd, 0, size, std::nullopt);
        if (got > 0 && !fits(static_cast<std::uint64_t>(got))) {
            ::close(fd);
            return unreadable(Unreadable::too_large, 0, dir);
        }
        if (got < 0 || !write_all(fd, buffer.data(), static_cast<std::size_t>(got))) {
            const int error = errno;
            ::close(fd);
            return got < 0 ? unreadable(Unreadable::failed, error) : unreadable(Unreadable::not_kept, error, dir);
        }
        size += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

ssize_t read_within(int fd, void *to, std::size_t size, std::optional<ClockTime> deadline)
{
    for (;;) {
        int timeout_ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock().now()).count();
            timeout_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd ready{fd, POLLIN, 0};
        const int count = ::poll(&ready, 1, timeout_ms);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) return 0;
        if (ready.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        if (!(ready.revents & (POLLIN | POLLERR))) return 0;  // hung up, nothing left
        const ssize_t got = ::read(fd, to, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

bool is_terminal(Stream stream) { return ::isatty(descriptor_of(stream)) == 1; }

int terminal_columns(Stream stream)
{
    winsize size{};
    if (::ioctl(descriptor_of(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int create_file(const std::string &name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

void close_file(int file) { ::close(file); }

InputFile open_input_file(const std::string &path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return unreadable(Unreadable::failed, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadable(Unreadable::failed, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return unreadable(S_ISDIR(info.st_mode) ? Unreadable::directory : Unreadable::not_regular);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return readable(fd, 0, static_cast<std::uint64_t>(info.st_size), identity_of(info));
}

InputFile open_standard_input()
{
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0) return unreadable(Unreadable::failed, errno);
    if (S_ISREG(info.st_mode)) {
        // A redirected file: read in place, from where standard input stands.
        off_t base = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (base < 0 || base > info.st_size) base = 0;
        const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return unreadable(Unreadable::failed, errno);
        return readable(fd, base, static_cast<std::uint64_t>(info.st_size - base), identity_of(info));
    }
    if (S_ISDIR(info.st_mode)) return unreadable(Unreadable::directory);
    if (::isatty(STDIN_FILENO) == 1) return unreadable(Unreadable::terminal);
    return keep_standard_input();
}

}  // namespace host
