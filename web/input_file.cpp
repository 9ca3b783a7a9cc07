// input_file.cpp — files read by records at offsets (platform/file_io.h) on
// the page, with the C library's streams.
#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace host {

namespace {

// Owns the stream and closes it when destroyed, hence no copies: a second owner would close it
// twice. The calls share one file position, so each seeks first.
class StreamReader final : public FileReader {
public:
    explicit StreamReader(std::FILE *file) : file_(file) {}
    ~StreamReader() override { std::fclose(file_); }
    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;

    int read_at(std::uint64_t offset, std::uint8_t *to, std::size_t size) const override
    {
        // Cleared so that an error left by an earlier call is not reported as this one's; EIO
        // stands in when the library sets none.
        errno = 0;
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return errno != 0 ? errno : EIO;
        if (std::fread(to, 1, size, file_) == size) return 0;
        // Short without an error means the end: 16 bytes asked at offset 90 of a 100-byte file put
        // 10 in `to` and return file_ended.
        if (!std::ferror(file_)) return file_ended;
        // The error mark outlasts a seek; left set, it would make a later read past the end look
        // like a failure.
        std::clearerr(file_);
        return errno != 0 ? errno : EIO;
    }

    std::optional<std::uint64_t> size_now() const override
    {
        if (std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
        const long size = std::ftell(file_);
        if (size < 0) return std::nullopt;
        return static_cast<std::uint64_t>(size);
    }

private:
    std::FILE *file_;
};

// The same pair as output_identity() gives, so an input and an output can be compared whatever
// their paths.
FileIdentity identity_of(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

InputFile unreadable(Unreadable why, int error = 0)
{
    InputFile input;
    input.unreadable = why;
    input.error = error;
    return input;
}

}  // namespace

InputFile open_input_file(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return unreadable(Unreadable::failed, errno);
    // Judged before fopen(), which can succeed on a directory and can block on a pipe.
    if (S_ISDIR(info.st_mode)) return unreadable(Unreadable::directory);
    if (!S_ISREG(info.st_mode)) return unreadable(Unreadable::not_regular);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return unreadable(Unreadable::failed, errno);
    InputFile input;
    input.reader = std::make_unique<StreamReader>(file);
    input.size = static_cast<std::uint64_t>(info.st_size);
    input.identity = identity_of(info);
    return input;
}

// The page's input is its keys, typed as at a terminal.
InputFile open_standard_input() { return unreadable(Unreadable::terminal); }

}  // namespace host
