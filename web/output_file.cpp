// output_file.cpp — outputs written whole or not at all (platform/file_io.h)
// on the page.
//
// An output is written to a temporary file in the same folder and renamed
// over its name only once it is whole, so a failed write leaves nothing of
// it; the finished file is then handed to the browser as a download at
// once: that is the user's copy of it. It stays among the page's files too,
// for a later program to read.
#include "platform/file_io.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include "downloads.h"

namespace host {

bool write_output(const std::string &path, const std::function<bool(const ByteSink &)> &produce, OutputFailure *failure,
                  std::uint64_t size)
{
    if (failure != nullptr) *failure = {};
    std::string *folder = failure != nullptr ? &failure->folder : nullptr;
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string temporary = directory + ".kinevue-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        // The folder it was to be made in, as the user is told it.
        if (folder != nullptr) {
            const int error = errno;
            char here[4096];
            *folder = !directory.empty() ? directory.substr(0, directory.size() > 1 ? directory.size() - 1 : 1)
                      : ::getcwd(here, sizeof here) ? here
                                                   : ".";
            errno = error;
        }
        return false;
    }
    // The page's file is an array in the browser's memory that is copied
    // into one an eighth larger each time it outgrows it: made its size
    // at once, it is filled in place, and the copies left behind (some
    // browsers hold them until long after) never come to many times the
    // file.
    int error = size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0 ? errno : 0;
    std::uint64_t written = 0;
    const bool produced = error == 0 && produce([&](const std::uint8_t *data, std::size_t count) {
        if (error == 0 && !write_all(fd, data, count)) error = errno;
        written += count;
        return error == 0;
    });
    if (produced && error == 0 && written != size && ::ftruncate(fd, static_cast<off_t>(written)) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (produced && error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (!produced || error != 0) {
        ::unlink(temporary.c_str());
        errno = error != 0 ? error : EIO;
        return false;
    }
    web::download_file(path);
    return true;
}

std::optional<FileIdentity> output_identity(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The page's files belong to the page alone: no user is kept from one, and
// none has other hard links.
OutputRefusal output_refusal(const std::string &) { return OutputRefusal::no; }

// The page's files are never a terminal.
bool output_is_terminal(const std::string &) { return false; }

// Each of the page's files is held whole in the browser's memory, and a
// download is made of it a piece at a time (web/session_page.js): a file of
// this size saves whole in each browser that the page is tested in, with
// the file it was joined from (bench/page_saves.py).
constexpr std::uint64_t page_file_bytes = 1000000000;

std::optional<std::uint64_t> largest_file() { return page_file_bytes; }

}  // namespace host

// For the page's script, which gives the page the user's files
// (web/given_files.js): the same bound, in bytes.
extern "C" EMSCRIPTEN_KEEPALIVE double web_largest_file() { return static_cast<double>(host::page_file_bytes); }
