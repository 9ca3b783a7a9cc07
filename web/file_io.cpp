// file_io.cpp — the file interface (platform/file_io.h) on the page: its
// standard streams, and a file written as it comes. The page's files are
// held in memory for as long as the page is open (web/downloads.h); an
// output written whole is output_file.cpp's, a file read by records
// input_file.cpp's. The page's standard streams are its text screen and
// its keys, which read as a terminal's.
#include "platform/file_io.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

// The text screen is as wide as the old console's.
constexpr int screen_columns = 80;

int descriptor_of(Stream stream) { return static_cast<int>(stream); }

}  // namespace

bool is_terminal(Stream stream) { return ::isatty(descriptor_of(stream)) == 1; }

int terminal_columns(Stream stream) { return is_terminal(stream) ? screen_columns : 0; }

// The page's text screen shows UTF-8.
bool locale_is_utf8() { return true; }

int create_file(const std::string &name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

// The page's files take each write whole, or fail: they are the page's
// memory (or, under node, the disc's files).
bool write_all(int file, const void *data, std::size_t count)
{
    const ssize_t written = ::write(file, data, count);
    if (written == static_cast<ssize_t>(count)) return true;
    if (written >= 0) errno = EIO;
    return false;
}

void close_file(int file) { ::close(file); }

}  // namespace host
