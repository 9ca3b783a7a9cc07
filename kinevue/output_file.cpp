#include "output_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "ending_signals.h"
#include "fd_io.h"

namespace kinevue {

namespace {

// Temporary files being written, for the cleanup on a signal that ends the
// process to remove. A slot's path is filled in before it is marked active,
// so the cleanup only ever sees whole paths; unlink is async-signal-safe.
struct Pending {
    volatile std::sig_atomic_t active = 0;
    char path[PATH_MAX + 64] = {};
};
std::array<Pending, 4> pending;

void remove_pending()
{
    for (Pending &slot : pending)
        if (slot.active) {
            ::unlink(slot.path);
            slot.active = 0;
        }
}

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool on_proc(const std::string &path)
{
    struct statfs info {};
    return ::statfs(directory_of(path).c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The folder of file `name` as a user is told it: the current folder by its
// whole path, which a bare name does not show; errno is kept.
std::string shown_folder(const std::string &name)
{
    const int saved = errno;
    std::string folder = directory_of(name);
    if (folder == ".") {
        std::vector<char> here(PATH_MAX);
        if (::getcwd(here.data(), here.size()) != nullptr) folder = here.data();
    }
    errno = saved;
    return folder;
}

// Where `path` leads through symbolic links: the name of the file to replace
// (which may not exist yet). Empty for a link in /proc, such as
// /proc/self/fd/1, which leads to an open descriptor rather than a name.
bool final_name(const std::string &path, std::string &name)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            name = current;
            return true;
        }
        if (on_proc(current)) {
            name.clear();
            return true;
        }
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) == target.size()) {  // the link changed under us
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string link(target.data(), static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : directory_of(current) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// One output being written: a temporary file to rename, or a descriptor
// written directly.
class Output {
public:
    ~Output() { abandon(); }

    bool open(const std::string &path)
    {
        if (path == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        std::string name;
        if (!final_name(path, name)) return false;
        struct stat info {};
        const bool exists = !name.empty() && ::stat(name.c_str(), &info) == 0;
        if (name.empty() || (exists && !S_ISREG(info.st_mode))) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            close_fd_ = fd_ >= 0;
            return fd_ >= 0;
        }

        // A new file gets the mode that creating it would give; a replaced
        // one keeps its own.
        mode_t mode = info.st_mode & 07777;
        if (!exists) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        const auto slash = name.rfind('/');
        std::string temporary = slash == std::string::npos ? "." + name + ".XXXXXX"
                                                            : name.substr(0, slash + 1) + "." + name.substr(slash + 1) + ".XXXXXX";
        Pending *slot = nullptr;
        for (Pending &candidate : pending)
            if (!candidate.active) {
                slot = &candidate;
                break;
            }
        if (slot == nullptr || temporary.size() >= sizeof slot->path) {
            errno = slot == nullptr ? EMFILE : ENAMETOOLONG;
            return false;
        }
        ending_signals::add_cleanup(remove_pending);
        {
            // A temporary file cannot be made and then missed by the cleanup.
            const ending_signals::Held held;
            fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
            if (fd_ < 0) {
                uncreated_in_ = shown_folder(name);
                return false;
            }
            std::memcpy(slot->path, temporary.c_str(), temporary.size() + 1);
            slot->active = 1;
        }
        slot_ = slot;
        close_fd_ = true;
        temporary_ = temporary;
        target_ = name;
        if (::fchmod(fd_, mode) != 0) return fail();
        return true;
    }

    bool write(const std::uint8_t *data, std::size_t size)
    {
        if (error_ != 0) return false;
        if (buffer_.size() + size > buffer_capacity && !flush()) return false;
        if (size >= buffer_capacity) return put(data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }

    bool commit()
    {
        if (!flush()) return fail();
        if (temporary_.empty()) {
            if (close_fd_) {
                const int fd = std::exchange(fd_, -1);
                if (::close(fd) != 0 && errno != EINTR) return fail();
            }
            return true;
        }
        if (::fsync(fd_) != 0) return fail();
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) return fail();
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
        release_slot();
        temporary_.clear();
        return true;
    }

    // Gives up: the temporary file goes; errno is kept.
    void abandon()
    {
        const int saved = errno;
        if (fd_ >= 0 && close_fd_) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
        release_slot();
        errno = saved;
    }

    int error() const { return error_; }
    // The folder that the output could not be created in, if that failed.
    const std::string &uncreated_in() const { return uncreated_in_; }

private:
    static constexpr std::size_t buffer_capacity = 1 << 16;

    bool fail()
    {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
        abandon();
        errno = error_;
        return false;
    }

    void release_slot()
    {
        if (slot_ != nullptr) slot_->active = 0;
        slot_ = nullptr;
    }

    bool put(const std::uint8_t *data, std::size_t size)
    {
        if (host::write_all(fd_, data, size)) return true;
        error_ = errno;
        return false;
    }

    bool flush()
    {
        if (error_ != 0) return false;
        const bool ok = put(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

    int fd_ = -1;
    bool close_fd_ = false;
    std::string temporary_;
    std::string target_;
    Pending *slot_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    int error_ = 0;
    std::string uncreated_in_;
};

}  // namespace

bool write_output(const std::string &path, const std::function<bool(const ByteSink &)> &produce, std::string *folder)
{
    Output output;
    if (folder != nullptr) folder->clear();
    if (!output.open(path)) {
        const int saved = errno;
        output.abandon();
        if (folder != nullptr) *folder = output.uncreated_in();
        errno = saved;
        return false;
    }
    const bool produced = produce([&output](const std::uint8_t *data, std::size_t size) { return output.write(data, size); });
    if (!produced) {
        const int saved = output.error() != 0 ? output.error() : EIO;
        output.abandon();
        errno = saved;
        return false;
    }
    if (!output.commit()) {
        errno = output.error();
        return false;
    }
    return true;
}

std::optional<FileIdentity> output_identity(const std::string &path)
{
    struct stat info {};
    if (path == "-" ? ::fstat(STDOUT_FILENO, &info) != 0 : ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace kinevue
