// output_file.cpp — outputs written whole or not at all (write_output() of
// platform/file_io.h) on a POSIX system.
//
// An output named by a regular file, or by a name that does not exist yet,
// is written to an unnamed file (O_TMPFILE) in the same directory (for a
// symbolic link: the directory of the file the link leads to, so the link
// stays a link), and named only once every byte is written and on disc. A
// new output is linked under its name directly; an existing one is replaced
// by linking the file under a short name of our own and renaming that over
// it, so that the second name lives only between the two calls. Nothing of
// an output is left behind by a failed write, by a signal, nor by SIGKILL
// or a power cut, but in that one instant.
//
// Where the file system makes no unnamed files, the output is written to a
// temporary file of our own short name and renamed over the name when
// complete. A failed write, or a signal that ends the process during it
// (SIGINT, SIGTERM, SIGHUP... : ending_signals.h), removes it; SIGKILL and
// a power cut leave it behind. Either way a file that was there before is
// left as it was until it is replaced whole, and the temporary names never
// grow with the output's own, so any name the file system takes can be
// written.
//
// A file that is there is replaced only where writing it with the shell's
// `>` would be allowed: the user may write it (with the effective ids), and
// the system follows the symbolic links that lead to it (its own checks, as
// fs.protected_symlinks, applying: our reading of the links only finds the
// folder where the new file is made). A file with other hard links is never
// replaced, as they would keep the old bytes, and it is never written over
// in place either. The new file gets the old one's owner and group before
// anything is written to it, and its mode once it is whole (a write by a
// user other than root clears the set-ID bits); an owner that cannot be
// given refuses the output, a mode that the file system cannot set (FAT
// through FUSE: ENOSYS) does not. ACLs and extended attributes are not
// kept.
//
// An output that is not a regular file (a pipe, /dev/full, or /dev/stdout
// and /dev/fd/N, which lead to an open descriptor) is written directly, and
// "-" is standard output: no rename is possible there, and a write error is
// still reported. A terminal is never an output: the viewer asks
// output_is_terminal() of each name before it writes anything.
#include "platform/file_io.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "ending_signals.h"
#include "fd_io.h"

namespace host {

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

// A name of our own in `directory`, short whatever the output's name is:
// a dot (hidden), the program's name and six random letters.
std::string own_name(const std::string &directory)
{
    static std::minstd_rand random(std::random_device{}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = directory + "/.kinevue-";
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Where the descriptor's file can be reached by name, to give an unnamed
// file a name with linkat().
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What an output's name leads to: a file to replace, a name with no file
// yet, or something written directly (not a regular file).
struct Target {
    enum class Kind { direct, new_file, file };
    Kind kind = Kind::new_file;
    std::string name;     // new_file, file: the name the new file gets, links followed
    struct stat info {};  // file: the file there
};

// The target of `path`, its symbolic links followed by the system as
// opening it would follow them; our own reading of them only finds the
// name. False, errno set, where the system would not follow them
// (fs.protected_symlinks, a loop), or they kept changing while they were
// followed (EAGAIN).
bool find_target(const std::string &path, Target &target)
{
    // Followed again when the file was replaced meanwhile (by another save).
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!final_name(path, target.name)) return false;
        if (target.name.empty()) {
            target.kind = Target::Kind::direct;
            return true;
        }
        const bool through_link = target.name != path;
        if (::stat(path.c_str(), &target.info) != 0) {
            target.kind = Target::Kind::new_file;
            if (!through_link) return true;
            // A link to a name with no file yet: the system followed it (or
            // says why not), and it is still the link that was read.
            if (errno != ENOENT) return false;
            std::string again;
            if (!final_name(path, again)) return false;
            if (again == target.name) return true;
            continue;
        }
        if (!S_ISREG(target.info.st_mode)) {
            target.kind = Target::Kind::direct;
            return true;
        }
        // The file that the system reached is the one by the name found.
        target.kind = Target::Kind::file;
        struct stat named {};
        if (!through_link ||
            (::stat(target.name.c_str(), &named) == 0 && identity_of(named) == identity_of(target.info)))
            return true;
    }
    errno = EAGAIN;
    return false;
}

// Why the file `info` that `path` leads to is not replaced: the shell's `>`
// could not write it (errno says why), or it has other hard links.
OutputRefusal refusal_of(const std::string &path, const struct stat &info)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return OutputRefusal::unwritable;
    if (info.st_nlink > 1) {
        errno = EMLINK;
        return OutputRefusal::linked;
    }
    return OutputRefusal::no;
}

// One output being written: an unnamed file that gets its name once it is
// complete, a named temporary file of our own to rename where the file
// system makes no unnamed files, or a descriptor written directly.
class Output {
public:
    ~Output() { abandon(); }

    bool open(const std::string &path)
    {
        if (path == "-") {
            fd_ = STDOUT_FILENO;
            return true;
        }
        Target target;
        if (!find_target(path, target)) return refuse(OutputRefusal::unwritable);
        if (target.kind == Target::Kind::direct) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            close_fd_ = fd_ >= 0;
            return fd_ >= 0;
        }
        const bool replacing = target.kind == Target::Kind::file;
        if (replacing)
            if (const OutputRefusal why = refusal_of(path, target.info); why != OutputRefusal::no) return refuse(why);

        // A new file gets the mode that creating it would give; a replaced
        // one keeps its own.
        mode_ = target.info.st_mode & 07777;
        if (!replacing) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode_ = 0666 & ~mask;
        }
        target_ = target.name;
        directory_ = directory_of(target_);
        close_fd_ = true;
        // An unnamed file in the target's folder: until it is linked under
        // the name, nothing of it is there to be left behind, whatever ends
        // the process (SIGKILL, a power cut).
        fd_ = ::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
        if (fd_ >= 0 && ::access(descriptor_path(fd_).c_str(), F_OK) != 0) {
            ::close(fd_);  // no /proc to link it through
            fd_ = -1;
            errno = EOPNOTSUPP;
        }
        if (fd_ < 0) {
            // Only a file system without unnamed files (EOPNOTSUPP, or
            // EISDIR from a kernel that does not know them) falls back to a
            // named temporary file; any other error is the folder's own.
            if (errno != EOPNOTSUPP && errno != EISDIR) return uncreated();
            if (!create_named_temporary()) return uncreated();
        }
        if (replacing && !give_owner(target.info)) return refuse(OutputRefusal::owner);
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
        if (target_.empty()) {
            if (close_fd_) {
                const int fd = std::exchange(fd_, -1);
                if (::close(fd) != 0 && errno != EINTR) return fail();
            }
            return true;
        }
        if (!give_mode() || ::fsync(fd_) != 0) return fail();
        if (temporary_.empty()) {
            // A new file gets its name at once; a file that is there is
            // replaced by a second name of our own renamed over it.
            const std::string unnamed = descriptor_path(fd_);
            if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                ::close(std::exchange(fd_, -1));
                target_.clear();
                return true;
            }
            if (errno != EEXIST || !link_temporary(unnamed)) return fail();
        }
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) return fail();
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
        release_slot();
        temporary_.clear();
        target_.clear();
        return true;
    }

    // Gives up: an unnamed file goes with its descriptor, a temporary name
    // is removed; errno is kept.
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
    // Why the file there was not replaced, if it was not.
    OutputRefusal refused() const { return refused_; }

private:
    static constexpr std::size_t buffer_capacity = 1 << 16;
    // Names of our own tried before giving up, should each be taken.
    static constexpr int name_attempts = 100;

    // A slot for a temporary name, for the cleanup on a signal to remove.
    Pending *free_slot(const std::string &name)
    {
        if (name.size() >= sizeof pending[0].path) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        for (Pending &candidate : pending)
            if (!candidate.active) {
                ending_signals::add_cleanup(remove_pending);
                return &candidate;
            }
        errno = EMFILE;
        return nullptr;
    }

    // Marks the slot's name as one to remove; with the signals held, so a
    // name cannot be made and then missed by the cleanup.
    void hold_name(Pending *slot, const std::string &name)
    {
        std::memcpy(slot->path, name.c_str(), name.size() + 1);
        slot->active = 1;
        slot_ = slot;
        temporary_ = name;
    }

    // The fallback: a file of our own name, renamed over the target when
    // complete.
    bool create_named_temporary()
    {
        std::string name = directory_ + "/.kinevue-XXXXXX";
        Pending *slot = free_slot(name);
        if (slot == nullptr) return false;
        const ending_signals::Held held;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        hold_name(slot, name);
        return true;
    }

    // The complete unnamed file under a second name of our own, to be
    // renamed over the target: that name lives only between the two calls.
    bool link_temporary(const std::string &unnamed)
    {
        for (int attempt = 0; attempt < name_attempts; ++attempt) {
            const std::string name = own_name(directory_);
            Pending *slot = free_slot(name);
            if (slot == nullptr) return false;
            const ending_signals::Held held;
            if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                hold_name(slot, name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // The new file with the owner and group of the file it replaces, `old`;
    // false, errno set, when it cannot have them.
    bool give_owner(const struct stat &old)
    {
        struct stat made {};
        if (::fstat(fd_, &made) != 0) return false;
        if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
        return ::fchown(fd_, old.st_uid, old.st_gid) == 0;
    }

    // The complete file with its mode; a file system that has no modes to
    // set (FAT through FUSE) is written as the shell writes it there.
    bool give_mode()
    {
        struct stat made {};
        if (::fstat(fd_, &made) != 0) return false;
        if ((made.st_mode & 07777) == mode_ || ::fchmod(fd_, mode_) == 0) return true;
        return errno == ENOSYS || errno == EOPNOTSUPP;
    }

    // The file there is not replaced, for `why`; errno is kept.
    bool refuse(OutputRefusal why)
    {
        refused_ = why;
        return fail();
    }

    // The output could not be made in its folder; errno is kept.
    bool uncreated()
    {
        uncreated_in_ = shown_folder(target_);
        return false;
    }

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
        if (write_all(fd_, data, size)) return true;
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
    std::string target_;     // the name that the file gets, when it is a file of its own
    std::string directory_;  // the folder of target_
    std::string temporary_;  // a name of our own that the file has, to be renamed over target_
    Pending *slot_ = nullptr;
    mode_t mode_ = 0;        // of the file once it is whole
    std::vector<std::uint8_t> buffer_;
    int error_ = 0;
    std::string uncreated_in_;
    OutputRefusal refused_ = OutputRefusal::no;
};

}  // namespace

// A file on disc makes its room as it grows: the size known before is not
// needed.
bool write_output(const std::string &path, const std::function<bool(const ByteSink &)> &produce, OutputFailure *failure,
                  std::uint64_t)
{
    Output output;
    if (failure != nullptr) *failure = {};
    if (!output.open(path)) {
        const int saved = errno;
        output.abandon();
        if (failure != nullptr) {
            failure->folder = output.uncreated_in();
            failure->refused = output.refused();
        }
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

OutputRefusal output_refusal(const std::string &path)
{
    if (path == "-") return OutputRefusal::no;
    Target target;
    if (!find_target(path, target)) return OutputRefusal::unwritable;
    return target.kind == Target::Kind::file ? refusal_of(path, target.info) : OutputRefusal::no;
}

std::optional<FileIdentity> output_identity(const std::string &path)
{
    struct stat info {};
    if (path == "-" ? ::fstat(STDOUT_FILENO, &info) != 0 : ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identity_of(info);
}

bool output_is_terminal(const std::string &path)
{
    if (path == "-") return ::isatty(STDOUT_FILENO) == 1;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;  // writing it fails too, and says why
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

// Only the file system bounds a file here.
std::optional<std::uint64_t> largest_file() { return std::nullopt; }

}  // namespace host
